#pragma once
// The private world every fuzz target runs in, built once per process: temp HOME, per-user and
// working folders, a drive table whose C: is a temp folder, no registry file, and the test OS
// backend (side effects recorded, credentials in memory). The process keeps its own working
// folder so that libFuzzer writes its crash files where it was started.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "support/discovery_fixtures.h"
#include "support/memory_credentials.h"
#include "support/test_env.h"

namespace orvan::fuzz {

class FuzzEnv {
public:
    FuzzEnv();
    testing::TestEnv env;
    testing::ScopedOs<testing::MemoryCredentialOs> os;
    testing::DriveFixture drives{env};
    // A Windows path of drive C as a folder of this system.
    std::filesystem::path c(const std::string& rel) const { return drives.c(rel); }
};

FuzzEnv& fuzz_env();

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Replaces `file` (and creates its folder) with the input bytes.
void write_input(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size);

// Removes every entry of `dir` but `keep` (copies and logs a reader leaves beside its file).
void remove_all_but(const std::filesystem::path& dir, const std::filesystem::path& keep);

}  // namespace orvan::fuzz
