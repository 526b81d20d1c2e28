#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/elf_library.hpp"
#include "platform/file_descriptor_posix.hpp"

namespace kestrune::platform {
namespace {

using ElfHeader = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

// The ELF header of the file this code was loaded from: the class, byte
// order and machine a library must share to be loaded beside it.
const ElfHeader* own_header() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&own_header), &info) == 0 || info.dli_fbase == nullptr)
    return nullptr;
  return static_cast<const ElfHeader*>(info.dli_fbase);
}

bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t file_size) {
  return offset <= file_size && length <= file_size - offset;
}

// Reads `into` whole from `offset`, which the caller has found inside the file.
template <typename T>
bool read_at(int fd, std::uint64_t offset, T& into) {
  auto* bytes = reinterpret_cast<unsigned char*>(&into);
  std::size_t done = 0;
  while (done < sizeof(T)) {
    const ssize_t got =
        ::pread(fd, bytes + done, sizeof(T) - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool same_kind_as_own(const ElfHeader& header) {
  const ElfHeader* own = own_header();
  return own != nullptr && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
         header.e_ident[EI_CLASS] == own->e_ident[EI_CLASS] &&
         header.e_ident[EI_DATA] == own->e_ident[EI_DATA] && header.e_machine == own->e_machine &&
         header.e_phentsize == sizeof(ProgramHeader);
}

}  // namespace

bool is_whole_library_for_this_machine(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat info {};
  if (!file.is_open() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const auto file_size = static_cast<std::uint64_t>(info.st_size);

  ElfHeader header{};
  if (!inside(0, sizeof header, file_size) || !read_at(file.get(), 0, header) ||
      !same_kind_as_own(header))
    return false;
  if (!inside(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ProgramHeader), file_size))
    return false;
  // One entry at a time: a table of any length costs no memory.
  for (std::uint64_t index = 0; index < header.e_phnum; ++index) {
    ProgramHeader segment{};
    if (!read_at(file.get(), header.e_phoff + index * sizeof segment, segment)) return false;
    if (segment.p_type == PT_LOAD && !inside(segment.p_offset, segment.p_filesz, file_size))
      return false;
  }
  return true;
}

}  // namespace kestrune::platform
