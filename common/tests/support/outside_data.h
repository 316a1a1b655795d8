// Data from outside the project: published test suites and real-world files that nobody on
// the project wrote, each in a folder of its own under ../shared/fixtures beside the checkout
// (CI puts it there; each folder's SOURCES.md says where its files come from). It is read
// where it lies, never copied into the tree. A checkout without it still passes: a test that
// needs a folder starts with VELMORA_SKIP_WITHOUT and skips with one line naming the folder
// and what it holds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::testing {

// One folder of the data beside the checkout.
struct OutsideFolder {
  std::string_view name;   // under ../shared/fixtures
  std::string_view holds;  // what the skip line says it holds

  std::filesystem::path path() const {
    return (std::filesystem::path(VELMORA_OUTSIDE_DATA_DIR) / name).lexically_normal();
  }
  // The one line a test without the folder skips with.
  std::string absent() const {
    return path().string() + " is absent; it holds " + std::string(holds) + ", kept beside the checkout";
  }
};

inline constexpr OutsideFolder kUrlVectors{"url", "the URL Standard's parsing vectors (urltestdata.json)"};
inline constexpr OutsideFolder kSigV4Suite{"sigv4", "the Signature Version 4 test suite"};
inline constexpr OutsideFolder kImportFiles{"import", "the real-world collection, environment and OpenAPI files"};

}  // namespace velmora::testing

// Skips the calling test when `folder` (an OutsideFolder) is not there. A macro, because
// GTEST_SKIP returns from the test body it is written in.
#define VELMORA_SKIP_WITHOUT(folder) \
  if (!std::filesystem::is_directory((folder).path())) GTEST_SKIP() << (folder).absent()
