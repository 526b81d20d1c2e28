/*
 * Opens a file, both ends of a pipe, a copy numbered 900 or above and one already close-on-exec,
 * and records the close-on-exec flags of streams 0 to 2. It then calls
 * keep_descriptors_from_new_programs. Each opened descriptor must now be marked close-on-exec yet
 * still be open, and the standard streams must keep their earlier flags.
 */
#include "platform/inherited_descriptors.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace {

bool closed_on_exec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

TEST(InheritedDescriptors, EveryOpenDescriptorButTheStandardStreamsIsKeptFromNewPrograms) {
  struct Opened {
    std::string what;
    int fd;
  };
  std::array<int, 2> ends{};
  ASSERT_EQ(pipe(ends.data()), 0);
  const std::vector<Opened> opened = {
      {"a file", open("/dev/null", O_RDONLY)},
      {"a pipe's read end", ends[0]},
      {"a pipe's write end", ends[1]},
      {"a copy at a high number", fcntl(STDOUT_FILENO, F_DUPFD, 900)},
      {"one already marked", open("/dev/null", O_RDONLY | O_CLOEXEC)},
  };
  for (const auto& o : opened) ASSERT_GE(o.fd, 0) << o.what;
  std::array<bool, 3> standard{};
  for (int fd = 0; fd <= 2; ++fd) standard[fd] = closed_on_exec(fd);

  kestrune::platform::keep_descriptors_from_new_programs();

  for (const auto& o : opened) {
    SCOPED_TRACE(o.what);
    EXPECT_TRUE(closed_on_exec(o.fd));
    // F_GETFL fails on a closed descriptor, so a result other than -1 shows the call only marked
    // it.
    EXPECT_NE(fcntl(o.fd, F_GETFL), -1) << "still open";
  }
  for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(closed_on_exec(fd), standard[fd]) << "standard stream " << fd;
  for (const auto& o : opened) close(o.fd);
}

}  // namespace
