#pragma once
// JSON helpers: reading files into ordered_json and writing text byte-identical to Python's
// json.dumps(obj, indent=N, ensure_ascii=False) (keys in each object's own order).
// Pure functions, any thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvan::json {

using Json = nlohmann::ordered_json;

// Files and answers nested deeper than this are not read (their copies and dumps recurse).
inline constexpr size_t kMaxDepth = 512;
// The limit for a value the program keeps inside one of its own files (a preference value, a
// Steam answer in the cache), so that the file holding it stays readable.
inline constexpr size_t kMaxNestedDepth = kMaxDepth - 16;

// A whole number beyond 64 bits, as Python reads and writes it: kept as its digits (and sign)
// and written back digit for digit. It is no JSON number to the readers of numbers (they take
// their fall-back), like a value of the wrong type.
Json big_integer(std::string_view digits);
// The digits of such a value; none for every other value.
std::optional<std::string_view> big_integer_text(const Json& value);

// Python's json.dumps(value, indent=indent, ensure_ascii=False): NaN and infinite floats as
// "NaN", "Infinity" and "-Infinity", big integers digit for digit. With indent < 0 the text is
// on one line with the separators ", " and ": " (Python's default).
std::string dumps(const Json& value, int indent = 2);

// `dumps` of an array holding these values (none stands for null), without copying them into
// one. `size_hint`: the text's expected size (room is made for it at once).
std::string dumps_items(const std::vector<const Json*>& items, int indent = 2,
                        size_t size_hint = 0);

// Python's repr() of a float, as json.dumps writes it ("1.0", "1e+16", "Infinity").
std::string float_repr(double v);

struct ParseResult {
    std::optional<Json> value;
    std::string error;  // why the text could not be read (empty on success)
    bool missing = false;  // the file does not exist
};

// Parses UTF-8 JSON text as Python's json.loads reads it: the tokens NaN, Infinity and
// -Infinity and integers of any length are read too. Invalid UTF-8, invalid JSON or arrays and
// objects nested deeper than `max_depth` give no value and an error text (nothing deep is
// built). A leading UTF-8 byte-order mark is accepted. One pass on this thread: UTF-8 is checked
// inside the strings as they are read.
ParseResult parse(std::string_view text, size_t max_depth = kMaxDepth);

// As `parse`, with a top-level array cut into up to `parts` runs of whole elements that are
// parsed on threads of their own and joined in order: the same value, sooner but for more CPU
// time in all (the threads' allocations contend). Text that is not such an
// array, or a part that fails, is parsed in one go (so errors read as `parse`'s).
ParseResult parse_in_parts(std::string_view text, unsigned parts, size_t max_depth = kMaxDepth);

// The elements of a top-level array (white space around it, a byte-order mark before it), cut
// into up to `parts` runs of whole elements parsed side by side: `each(run, elements)` is called
// on the thread that parsed each run, with the run's number (0, 1, … in the text's order) and its
// elements, which it may take. Returns how many runs there were; none when the text is not such
// an array, a run does not parse or `each` returned false (what `each` was given is then not the
// array: the caller reads the text as a whole, e.g. with `parse`, for the value or the error).
std::optional<size_t> parse_array_parts(std::string_view text, unsigned parts,
                                        const std::function<bool(size_t, Json::array_t&)>& each,
                                        size_t max_depth = kMaxDepth);

// Reads and parses a whole file. A missing file gives no value and error "missing".
ParseResult read_file(const std::filesystem::path& path);

}  // namespace orvan::json
