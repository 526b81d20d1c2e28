#include <unistd.h>

#include <climits>

#include "platform/inherited_descriptors.hpp"

namespace kestrune::platform {

void keep_descriptors_from_new_programs() {
  // Linux 5.11 and later mark the whole table in one call.
  close_range(STDERR_FILENO + 1, UINT_MAX, CLOSE_RANGE_CLOEXEC);
}

}  // namespace kestrune::platform
