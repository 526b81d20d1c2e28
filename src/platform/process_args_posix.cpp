#include "platform/process_args.hpp"

#include <fstream>
#include <iterator>

namespace kestrune::platform {

std::vector<std::string> process_arguments() {
  // The kernel's copy is the untouched argument list: toolkits may have
  // removed their own options from argv by now.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  std::string::size_type start = 0;
  while (start < raw.size()) {
    const auto end = raw.find('\0', start);
    const auto stop = end == std::string::npos ? raw.size() : end;
    args.emplace_back(raw, start, stop - start);
    start = stop + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace kestrune::platform
