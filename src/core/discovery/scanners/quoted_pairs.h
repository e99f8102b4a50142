#pragma once
// Readers of the key/value pairs in store files: quoted pairs (Steam's libraryfolders.vdf and app
// manifests, Origin manifests): `"key"`, a gap, then a quoted value; the nesting of VDF blocks;
// URL query strings (Origin manifests as the client writes them). Hand-written and linear in
// the text; pure, any thread.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::discovery::detail {

struct QuotedPairRule {
    enum class Gap {
        Whitespace,  // only white space between the key and the value ("path"  "D:\\x")
        NonQuote,    // anything but a double quote ("dipinstallpath": "…")
    };
    Gap gap = Gap::Whitespace;
    bool ignore_case = false;  // the key matched without regard to ASCII letter case
    bool digits_only = false;  // the value must be one or more ASCII digits
};

// The values of every match, in text order. A value is one or more characters other than a
// double quote, closed by a double quote; an occurrence of the key without such a value is
// passed over and the search goes on after it.
std::vector<std::string> quoted_values(std::string_view text, std::string_view key,
                                       const QuotedPairRule& rule, bool first_only = false);

// The first value, or "" when there is none.
std::string first_quoted_value(std::string_view text, std::string_view key,
                               const QuotedPairRule& rule);

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The pairs whose value is a quoted text directly inside the top-level blocks of a VDF text
// (`"Root" { "key" "value" "sub" { … } }` gives key/value, not what `sub` holds), in text order,
// as written (escapes kept). "//" comments and unquoted words are passed over.
KeyValues vdf_top_level_pairs(std::string_view text);

// The items of a URL query string ("?a=1&b=C%3a%5cx"), names and values percent-decoded
// ("+" stays a plus), in text order. A leading "?" and surrounding white space are ignored; an
// item without "=" has an empty value; a broken escape is kept as written.
KeyValues query_pairs(std::string_view text);

}  // namespace orvan::discovery::detail
