/*
 * Prepares the standard descriptors and SIGPIPE handling when the process starts.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/process_start.hpp"

namespace kestrune::platform {

bool standard_output_writable() {
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  // O_ACCMODE isolates the access mode, so write-only and read-write pass; a closed descriptor
  // makes F_GETFL give -1.
  return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

void attach_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Only a descriptor that fcntl reports closed with EBADF is filled.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one itself.
    const int opened = open("/dev/null", O_RDWR);
    // Otherwise the null device is moved onto fd and the extra descriptor closed; a failed open
    // leaves fd closed.
    if (opened != -1 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace kestrune::platform
