#include "core/discovery/scanners/quoted_pairs.h"

namespace orvan::discovery::detail {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool key_at(std::string_view text, size_t pos, std::string_view quoted_key, bool ignore_case) {
    if (text.size() - pos < quoted_key.size()) return false;
    for (size_t i = 0; i < quoted_key.size(); ++i) {
        const char a = text[pos + i], b = quoted_key[i];
        if (ignore_case ? ascii_lower(a) != ascii_lower(b) : a != b) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> quoted_values(std::string_view text, std::string_view key,
                                       const QuotedPairRule& rule, bool first_only) {
    std::vector<std::string> out;
    const std::string quoted_key = "\"" + std::string(key) + "\"";
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t q = text.find('"', pos);
        if (q == std::string_view::npos) break;
        if (!key_at(text, q, quoted_key, rule.ignore_case)) {
            pos = q + 1;
            continue;
        }
        size_t i = q + quoted_key.size();
        if (rule.gap == QuotedPairRule::Gap::Whitespace) {
            while (i < text.size() && is_ws(text[i])) ++i;
        } else {
            while (i < text.size() && text[i] != '"') ++i;
        }
        bool matched = false;
        if (i < text.size() && text[i] == '"') {
            const size_t start = i + 1;
            const size_t close = text.find('"', start);
            if (close != std::string_view::npos && close > start) {
                const std::string_view value = text.substr(start, close - start);
                bool ok = true;
                if (rule.digits_only)
                    for (char c : value) ok = ok && c >= '0' && c <= '9';
                if (ok) {
                    out.emplace_back(value);
                    matched = true;
                    pos = close + 1;
                }
            }
        }
        if (matched && first_only) break;
        if (!matched) pos = q + 1;
    }
    return out;
}

std::string first_quoted_value(std::string_view text, std::string_view key, const QuotedPairRule& rule) {
    auto v = quoted_values(text, key, rule, true);
    return v.empty() ? std::string() : v.front();
}

}  // namespace orvan::discovery::detail
