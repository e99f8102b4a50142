#pragma once
// SHA-1 digests of whole files, read in fixed blocks so that a large video is never held in
// memory. Pure functions, any thread.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace orvan::files {

using Sha1 = std::array<unsigned char, 20>;

// The block size of the digests: 262 144 bytes.
inline constexpr std::size_t kDigestBlock = 262144;

// The SHA-1 digest of the file's contents; none when the file cannot be opened or read.
std::optional<Sha1> sha1_file(const std::filesystem::path& path);

// Lower-case hexadecimal text of a digest.
std::string hex(const Sha1& digest);

}  // namespace orvan::files
