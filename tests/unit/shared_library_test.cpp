#include "platform/shared_library.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fake_library.hpp"
#include "platform/library_image.hpp"
#include "scratch_folder.hpp"

namespace kestrune::platform {
namespace {

std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A library loaded from memory, as the window module is: each load is a
// library of its own, so the count shows whether it is still mapped.
TEST(SharedLibrary, KeptResidentStaysMappedAfterItsLastHandle) {
  const auto image = file_bytes(fake::k_library_without_interpret_path);
  ASSERT_FALSE(image.empty());
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept resident" : "released");
    const std::size_t before = loaded_library_count();
    {
      auto library = open_library_image("kestrune_resident_test", image);
      ASSERT_TRUE(library.has_value()) << library.error();
      ASSERT_EQ(loaded_library_count(), before + 1);
      if (kept) library->keep_resident();
    }
    EXPECT_EQ(loaded_library_count(), kept ? before + 1 : before);
  }
}

// A client library loads its engine and plugins after itself: those stay
// mapped with it, and a library loaded before it does not. Each is a copy of
// its own, so the loader cannot take one for another.
class KeptWithLaterLibraries : public testing::ScratchFolder {};

TEST_F(KeptWithLaterLibraries, KeepsThoseLoadedFromItOnAndNoOther) {
  std::vector<SharedLibrary> libraries;
  const std::size_t before = loaded_library_count();
  for (const char* name : {"earlier.so", "own.so", "later.so", "last.so"}) {
    std::filesystem::copy_file(fake::k_library_without_interpret_path, folder() / name);
    auto library = SharedLibrary::open((folder() / name).string());
    ASSERT_TRUE(library.has_value()) << library.error();
    libraries.push_back(std::move(*library));
  }
  ASSERT_EQ(loaded_library_count(), before + 4);
  libraries[1].keep_resident_with_later_libraries();
  libraries.clear();
  EXPECT_EQ(loaded_library_count(), before + 3);
}

}  // namespace
}  // namespace kestrune::platform
