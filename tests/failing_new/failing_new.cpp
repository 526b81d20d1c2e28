// Preloaded (LD_PRELOAD) into a run of the program: counts the allocations
// that the program's own code asks for and makes one of them fail, so that a
// test can run out of memory at every such place of a whole run.
//
//   KESTRUNE_NEW_COUNT_FILE   a file that holds the count so far, as 8 bytes
//                             shared with the test: it is right however the
//                             run ended (an abort, _exit, a kill)
//   KESTRUNE_FAIL_NEW_AT=N    the N-th allocation (from 1) fails; absent or 0:
//                             none does, the run is only counted
//   KESTRUNE_FAIL_NEW_FOR_GOOD=1   every allocation from the N-th on fails
//
// Which allocations are the program's own: the stack is walked up from
// operator new. Frames in the libraries the process started with (the C++
// library, fmt, the C library, this one) are passed over, since the
// program's texts, containers and formatted lines allocate inside them on
// its behalf; the first frame in the program's own image makes the
// allocation ours. The first frame in a library loaded later (the client
// library, the engine and its plugins, which allocate mostly through an
// allocator of their own) makes it theirs: a failure there is the engine's to
// handle, and not what the program can answer for. The window module is
// loaded later too, so only a self-test run counts in full.
//
// Nothing here uses operator new; the walk and the failure use only the C
// library, the unwinder and the loader.

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct ImageRange {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
  bool contains(std::uintptr_t address) const { return address >= begin && address < end; }
};

// The program and the libraries loaded with it, known once this library's
// constructor has run; before that nothing counts.
constexpr int k_max_start_images = 128;
ImageRange program_image;
ImageRange start_images[k_max_start_images];
int start_image_count = 0;
std::atomic<bool> ready{false};

std::uint64_t fail_at = 0;
bool fail_for_good = false;
// In the file shared with the test when it names one.
std::uint64_t own_count = 0;
std::uint64_t* shared_count = &own_count;

ImageRange range_of(const dl_phdr_info* info) {
  ImageRange range{UINTPTR_MAX, 0};
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    if (begin < range.begin) range.begin = begin;
    if (begin + segment.p_memsz > range.end) range.end = begin + segment.p_memsz;
  }
  return range;
}

std::uint64_t number_from(const char* name) {
  const char* text = std::getenv(name);
  return text == nullptr ? 0 : std::strtoull(text, nullptr, 10);
}

__attribute__((constructor)) void start() {
  // The loader lists the program first.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        if (program_image.end == 0) {
          program_image = range_of(info);
        } else if (start_image_count < k_max_start_images) {
          start_images[start_image_count++] = range_of(info);
        }
        return 0;
      },
      nullptr);
  fail_at = number_from("KESTRUNE_FAIL_NEW_AT");
  fail_for_good = number_from("KESTRUNE_FAIL_NEW_FOR_GOOD") != 0;
  if (const char* path = std::getenv("KESTRUNE_NEW_COUNT_FILE")) {
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0 && ftruncate(fd, sizeof(std::uint64_t)) == 0) {
      void* mapped =
          mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (mapped != MAP_FAILED) shared_count = static_cast<std::uint64_t*>(mapped);
    }
    if (fd >= 0) close(fd);
  }
  ready.store(true, std::memory_order_release);
}

enum class Owner { unknown, program, later_library };

struct Walk {
  Owner owner = Owner::unknown;
  int frames = 0;
};

_Unwind_Reason_Code look_at_frame(_Unwind_Context* context, void* data) {
  auto& walk = *static_cast<Walk*>(data);
  // A return address points past its call; the call itself is one before.
  const std::uintptr_t address = _Unwind_GetIP(context) - 1;
  if (program_image.contains(address)) {
    walk.owner = Owner::program;
    return _URC_END_OF_STACK;
  }
  bool started_with = false;
  for (int i = 0; i < start_image_count && !started_with; ++i)
    started_with = start_images[i].contains(address);
  if (!started_with) {
    walk.owner = Owner::later_library;
    return _URC_END_OF_STACK;
  }
  return ++walk.frames < 64 ? _URC_NO_REASON : _URC_END_OF_STACK;
}

bool asked_by_program() {
  Walk walk;
  _Unwind_Backtrace(look_at_frame, &walk);
  return walk.owner == Owner::program;
}

// Counts an allocation of the program's and says whether it is to fail.
bool should_fail() {
  if (!ready.load(std::memory_order_acquire) || !asked_by_program()) return false;
  const std::uint64_t number = __atomic_add_fetch(shared_count, 1, __ATOMIC_RELAXED);
  return fail_at != 0 && (number == fail_at || (fail_for_good && number > fail_at));
}

void* allocate(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  void* memory = should_fail() ? nullptr : allocate(size, alignment);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* allocate_or_null(std::size_t size, std::size_t alignment) noexcept {
  return should_fail() ? nullptr : allocate(size, alignment);
}

constexpr std::size_t k_plain = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t size) { return allocate_or_throw(size, k_plain); }
void* operator new[](std::size_t size) { return allocate_or_throw(size, k_plain); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, k_plain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, k_plain);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
