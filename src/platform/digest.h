#pragma once
// SHA-1 digests and random bytes from the system's cryptography (OpenSSL off Windows, CNG on
// Windows). Any thread.

#include <array>
#include <cstddef>
#include <string_view>

namespace orvan::platform {

std::array<unsigned char, 20> sha1_digest(std::string_view bytes);
// Fills `out` with cryptographically random bytes; false when the system could not.
bool random_bytes(unsigned char* out, std::size_t size);

}  // namespace orvan::platform
