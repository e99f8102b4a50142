#pragma once
// JSON helpers: reading files into ordered_json and writing text byte-identical to Python's
// json.dumps(obj, indent=N, ensure_ascii=False) (keys in each object's own order).
// Pure functions, any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvan::json {

using Json = nlohmann::ordered_json;

// Python's json.dumps(value, indent=indent, ensure_ascii=False). With indent < 0 the text is
// on one line with the separators ", " and ": " (Python's default).
std::string dumps(const Json& value, int indent = 2);

// `dumps` of an array holding these values (none stands for null), without copying them into
// one; many are written in parts side by side.
std::string dumps_items(const std::vector<const Json*>& items, int indent = 2);

// Python's repr() of a float, as json.dumps writes it ("1.0", "1e+16", "Infinity").
std::string float_repr(double v);

struct ParseResult {
    std::optional<Json> value;
    std::string error;  // why the text could not be read (empty on success)
    bool missing = false;  // the file does not exist
};

// Parses UTF-8 JSON text. Invalid UTF-8 or invalid JSON gives no value and an error text.
// A leading UTF-8 byte-order mark is accepted. A large top-level array (a library file) is
// parsed in parts side by side, as `parse_in_parts` does.
ParseResult parse(std::string_view text);

// As `parse`, with a top-level array cut into up to `parts` runs of whole elements that are
// parsed on threads of their own and joined in order: the same value. Text that is not such an
// array, or a part that fails, is parsed in one go (so errors read as `parse`'s).
ParseResult parse_in_parts(std::string_view text, unsigned parts);

// Reads and parses a whole file. A missing file gives no value and error "missing".
ParseResult read_file(const std::filesystem::path& path);

}  // namespace orvan::json
