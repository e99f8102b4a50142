#pragma once
// SHA-1 of a short text (keys, ids, cache names), computed here: loading the system's
// cryptography library for it cost each start with icons on screen a few milliseconds. Large
// contents (files) go through the system's faster digest (platform/digest.h). Pure, any thread.

#include <array>
#include <string_view>

namespace orvan::text {

std::array<unsigned char, 20> sha1(std::string_view bytes);

}  // namespace orvan::text
