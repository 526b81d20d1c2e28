/*
 * Tests is_whole_library_for_this_machine and SharedLibrary::open against copies of a library
 * built with the tests, some cut short and some with native ELF header fields rewritten. The
 * helpers read and patch fields with memcpy at offsetof positions, since the bytes sit unaligned
 * in a std::string. Each case is written to its own file, and the check and dlopen must agree on
 * it. A second test covers paths that are no regular file and a bare library name.
 */
#include "platform/elf_library.hpp"

#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "fake_library.hpp"
#include "platform/shared_library.hpp"
#include "scratch_folder.hpp"

namespace kestrune::platform {
namespace {

using ElfHeader = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

// A file that cannot be opened yields an empty string.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T>
T read_field(const std::string& bytes, std::size_t at) {
  // memcpy avoids unaligned and aliasing reads. There is no bounds check, so the caller must keep
  // at + sizeof(T) inside bytes.
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

template <typename T>
std::string with_field(std::string bytes, std::size_t at, T value) {
  // bytes is taken by value, so every case gets its own patched copy while whole stays unchanged.
  std::memcpy(bytes.data() + at, &value, sizeof value);
  return bytes;
}

// Where the program header table starts, and where each entry of it starts.
std::size_t table_at(const std::string& bytes) {
  return read_field<ElfW(Off)>(bytes, offsetof(ElfHeader, e_phoff));
}

// Gives the file offsets of the PT_LOAD entries, taking the entries to be packed back to back at
// the native Phdr size.
std::vector<std::size_t> loadable_entries(const std::string& bytes) {
  std::vector<std::size_t> entries;
  const auto count = read_field<ElfW(Half)>(bytes, offsetof(ElfHeader, e_phnum));
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t at = table_at(bytes) + index * sizeof(ProgramHeader);
    if (read_field<ElfW(Word)>(bytes, at + offsetof(ProgramHeader, p_type)) == PT_LOAD)
      entries.push_back(at);
  }
  return entries;
}

std::uint64_t segment_end(const std::string& bytes, std::size_t entry) {
  // File offset plus file size: the byte just past the segment's contents, which the loader must
  // be able to read.
  return read_field<ElfW(Off)>(bytes, entry + offsetof(ProgramHeader, p_offset)) +
         read_field<ElfW(Xword)>(bytes, entry + offsetof(ProgramHeader, p_filesz));
}

class WholeLibrary : public testing::ScratchFolder {};

// A library this build made, cut and altered: only what the loader can map
// whole and run here passes, and then it really loads; every other copy
// fails to open as any unloadable file does, instead of killing the process.
TEST_F(WholeLibrary, OnlyAFileTheLoaderCanMapWholeIsLoaded) {
  const std::string whole = file_bytes(fake::k_library_path);
  ASSERT_GT(whole.size(), sizeof(ElfHeader));
  const std::vector<std::size_t> loadable = loadable_entries(whole);
  ASSERT_FALSE(loadable.empty());
  // The loadable entry ending furthest into the file. Its end is the shortest length the loader
  // can map whole.
  const std::size_t last = *std::ranges::max_element(
      loadable, {}, [&](std::size_t entry) { return segment_end(whole, entry); });
  const std::size_t segments_end = segment_end(whole, last);
  const std::size_t table_end =
      table_at(whole) +
      read_field<ElfW(Half)>(whole, offsetof(ElfHeader, e_phnum)) * sizeof(ProgramHeader);
  // Sections the loader never reads follow the segments, so a cut there loads.
  ASSERT_LT(segments_end, whole.size());
  // Keeps the 1 KiB cut short of the segments' end, so that case really cuts into mapped data.
  ASSERT_LT(1024u, segments_end);

  const auto machine = read_field<ElfW(Half)>(whole, offsetof(ElfHeader, e_machine));
  // Returns whichever of a and b is not ours, e.g. ELFCLASS64 gives ELFCLASS32, so the ident byte
  // always changes.
  const auto other = [](unsigned char ours, unsigned char a, unsigned char b) {
    return ours == a ? b : a;
  };
  std::string other_class = whole;
  other_class[EI_CLASS] = static_cast<char>(other(whole[EI_CLASS], ELFCLASS32, ELFCLASS64));
  std::string other_order = whole;
  other_order[EI_DATA] = static_cast<char>(other(whole[EI_DATA], ELFDATA2LSB, ELFDATA2MSB));
  // File positions of the last loadable entry's size and offset fields, used to make that segment
  // overrun the file or wrap.
  const std::size_t last_size = last + offsetof(ProgramHeader, p_filesz);
  const std::size_t last_offset = last + offsetof(ProgramHeader, p_offset);

  struct Case {
    std::string name;
    std::string bytes;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"whole", whole, true},
      {"cut where the loadable segments end", whole.substr(0, segments_end), true},
      {"cut one byte short of that", whole.substr(0, segments_end - 1), false},
      {"cut halfway through the segments", whole.substr(0, segments_end / 2), false},
      {"cut at 1 KiB", whole.substr(0, 1024), false},
      {"cut inside the program header table", whole.substr(0, table_end - 1), false},
      {"cut inside the ELF header", whole.substr(0, sizeof(ElfHeader) - 1), false},
      {"empty", "", false},
      {"not an ELF file", std::string(4096, 'x'), false},
      {"another machine",
       with_field<ElfW(Half)>(whole, offsetof(ElfHeader, e_machine),
                              machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64),
       false},
      {"another class", other_class, false},
      {"another byte order", other_order, false},
      {"header table past the end",
       with_field<ElfW(Off)>(whole, offsetof(ElfHeader, e_phoff),
                             whole.size() - sizeof(ProgramHeader) + 1),
       false},
      {"header table offset wrapping around",
       with_field<ElfW(Off)>(whole, offsetof(ElfHeader, e_phoff),
                             std::numeric_limits<ElfW(Off)>::max() - 8),
       false},
      {"segment one byte longer than the file",
       with_field<ElfW(Xword)>(whole, last_size,
                               whole.size() - read_field<ElfW(Off)>(whole, last_offset) + 1),
       false},
      {"segment offset wrapping around",
       with_field<ElfW(Off)>(whole, last_offset, std::numeric_limits<ElfW(Off)>::max()), false},
  };
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& c = cases[index];
    SCOPED_TRACE(c.name);
    // A file of its own per case: the loader knows a library by its file.
    const std::string path = (folder() / ("lib" + std::to_string(index) + ".so")).string();
    // The temporary stream is flushed and closed at the end of this statement, before the file is
    // checked and opened.
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(is_whole_library_for_this_machine(path), c.loads);
    const auto library = SharedLibrary::open(path);
    EXPECT_EQ(library.has_value(), c.loads);
    if (!library) {
      // Every refused copy surfaces as this one error text, however it was damaged.
      EXPECT_EQ(library.error(), "dlopen failed");
    }
  }
}

// What is no regular file is refused without waiting on it; a bare name is
// left to the loader's own search.
TEST_F(WholeLibrary, NoRegularFileIsRefusedAtOnce) {
  const std::string fifo = (folder() / "fifo.so").string();
  // A FIFO is used because opening one for reading would block until a writer appears.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, folder().string(), (folder() / "absent.so").string()}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(is_whole_library_for_this_machine(path));
  }
  // A bare name skips the path check and is found by the loader's own search.
  EXPECT_TRUE(SharedLibrary::open("libc.so.6").has_value());
}

}  // namespace
}  // namespace kestrune::platform
