#pragma once

// A TCP forward from an address of the IPv6 loopback to a port of the IPv4
// one, so that a server listening on 127.0.0.1 only can be reached as [::1].
// Runs on threads of its own until it goes away.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <list>
#include <thread>

namespace kestrune::testing {

class LoopbackForward {
 public:
  explicit LoopbackForward(std::uint16_t target_port) : m_target_port(target_port) {
    m_listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin6_port);
    m_accepting = std::thread([this] { accept_all(); });
  }
  ~LoopbackForward() {
    const std::uint64_t one = 1;
    (void)::write(m_stop, &one, sizeof one);
    if (m_accepting.joinable()) m_accepting.join();
    for (std::thread& relay : m_relays) relay.join();
    if (m_listener >= 0) ::close(m_listener);
    ::close(m_stop);
  }
  LoopbackForward(const LoopbackForward&) = delete;
  LoopbackForward& operator=(const LoopbackForward&) = delete;

  // The port on [::1]; 0 when the forward could not be set up.
  std::uint16_t port() const { return m_port; }

 private:
  // Waits for `fd` or the stop request; false on the stop request.
  bool wait_for(int fd) const {
    std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {m_stop, POLLIN, 0}}};
    return ::poll(fds.data(), fds.size(), -1) > 0 && fds[1].revents == 0;
  }

  void accept_all() {
    while (wait_for(m_listener)) {
      const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      m_relays.emplace_back([this, client] { relay(client); });
    }
  }

  void relay(int client) const {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_target_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server >= 0 &&
        ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      std::array<pollfd, 3> fds{{{client, POLLIN, 0}, {server, POLLIN, 0}, {m_stop, POLLIN, 0}}};
      std::array<char, 65536> buffer;
      for (bool open = true;
           open && ::poll(fds.data(), fds.size(), -1) > 0 && fds[2].revents == 0;) {
        for (int side = 0; side < 2 && open; ++side) {
          if (fds[side].revents == 0) continue;
          const ssize_t got = ::read(fds[side].fd, buffer.data(), buffer.size());
          open = got > 0 && ::send(fds[1 - side].fd, buffer.data(), static_cast<std::size_t>(got),
                                   MSG_NOSIGNAL) == got;
        }
      }
    }
    if (server >= 0) ::close(server);
    ::close(client);
  }

  std::uint16_t m_target_port;
  int m_listener = -1;
  int m_stop = ::eventfd(0, EFD_CLOEXEC);
  std::uint16_t m_port = 0;
  std::thread m_accepting;
  std::list<std::thread> m_relays;
};

}  // namespace kestrune::testing
