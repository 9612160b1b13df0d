// The real Matrix captures beside the project (../shared/fixtures), read in place. A user's
// own clone has none: tests that need one skip, saying so.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace talvo::rig {

inline bool HaveFixtures() { return std::filesystem::exists(TALVO_FIXTURES); }

// The bytes of a capture, empty when it is not there.
inline std::vector<std::uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(TALVO_FIXTURES) / name, std::ios::binary);
  if (!in) return {};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace talvo::rig

// Reads a capture into `bytes`, or skips the test when the captures are absent.
#define REQUIRE_FIXTURE(bytes, name)                                                         \
  const std::vector<std::uint8_t> bytes = ::talvo::rig::ReadFixture(name);                   \
  if (bytes.empty()) {                                                                       \
    GTEST_SKIP() << "fixture " << name << " not found in " TALVO_FIXTURES                    \
                 << " (the shared captures are not part of a clone)";                        \
  }                                                                                          \
  static_assert(true)
