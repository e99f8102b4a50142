#pragma once
// Text helpers with Python's semantics over UTF-8: code points, Unicode lower-casing and white
// space, digests and identifiers. Pure functions, any thread.

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::text {

bool is_valid_utf8(std::string_view s);
// Invalid sequences replaced by U+FFFD.
std::string sanitize_utf8(std::string_view s);
// Invalid sequences dropped (files and program output read "dropping undecodable bytes").
std::string drop_invalid_utf8(std::string_view s);

// Code points of a UTF-8 text (invalid bytes become U+FFFD).
std::u32string to_u32(std::string_view s);
std::string to_utf8(std::u32string_view s);
// Number of code points.
size_t length(std::string_view s);

// Python's str.lower(): full Unicode lower-casing (U+0130 and the final sigma included).
std::string lower(std::string_view s);
std::u32string lower(std::u32string_view s);

// The key by which names sort as a French reader expects: lower-cased, decomposed (NFD), every
// combining mark (canonical combining class other than 0) dropped, so "Éclair" sorts among the
// e's. Ties are broken by the lower-cased name (code point order), then by the callers' own
// order (stable sorts).
struct NameKey {
    std::string folded;   // lower-cased, decomposed, without combining marks
    std::string lowered;  // lower-cased only
    auto operator<=>(const NameKey&) const = default;
};
NameKey name_sort_key(std::string_view name);

// Python's str.isspace() for one code point.
bool is_space(char32_t c);
// Python's str.strip() / str.split() (no argument): Unicode white space.
std::string strip(std::string_view s);
std::vector<std::string> split_whitespace(std::string_view s);

// Lower-case hexadecimal SHA-1 digest of the bytes.
std::string sha1_hex(std::string_view bytes);
// A random version-4 UUID in canonical form ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
std::string uuid4();
// The same UUID's 32 hexadecimal digits without hyphens.
std::string uuid4_hex();

}  // namespace orvan::text
