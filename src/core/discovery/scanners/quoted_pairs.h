#pragma once
// A reader of quoted key/value pairs in store files (Steam's libraryfolders.vdf and app
// manifests, Origin manifests): finds `"key"`, a gap, then a quoted value. Hand-written and
// linear in the text; pure, any thread.

#include <string>
#include <string_view>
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

}  // namespace orvan::discovery::detail
