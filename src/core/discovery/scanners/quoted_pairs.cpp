#include "core/discovery/scanners/quoted_pairs.h"

#include <algorithm>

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
    std::string quoted_key;
    quoted_key.reserve(key.size() + 2);
    quoted_key.append(1, '"').append(key).append(1, '"');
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

namespace {

// One token of a VDF text: a quoted text, "{", "}" or the end.
struct VdfToken {
    enum class Kind { Text, Open, Close, End } kind = Kind::End;
    std::string_view text;
};

class VdfTokens {
public:
    explicit VdfTokens(std::string_view t) : m_t(t) {}
    VdfToken next() {
        for (;;) {
            while (m_pos < m_t.size() && is_ws(m_t[m_pos])) ++m_pos;
            if (m_pos >= m_t.size()) return {};
            const char c = m_t[m_pos];
            if (c == '{' || c == '}') {
                ++m_pos;
                return {c == '{' ? VdfToken::Kind::Open : VdfToken::Kind::Close, {}};
            }
            if (c == '"') {
                const size_t start = ++m_pos;
                while (m_pos < m_t.size() && m_t[m_pos] != '"') m_pos += m_t[m_pos] == '\\' ? 2 : 1;
                const size_t end = std::min(m_pos, m_t.size());
                ++m_pos;
                return {VdfToken::Kind::Text, m_t.substr(start, end - start)};
            }
            if (c == '/' && m_pos + 1 < m_t.size() && m_t[m_pos + 1] == '/') {
                while (m_pos < m_t.size() && m_t[m_pos] != '\n') ++m_pos;
                continue;
            }
            // An unquoted word (or a "[$WIN32]" condition): passed over.
            while (m_pos < m_t.size() && !is_ws(m_t[m_pos]) && m_t[m_pos] != '"' && m_t[m_pos] != '{' &&
                   m_t[m_pos] != '}')
                ++m_pos;
        }
    }

private:
    std::string_view m_t;
    size_t m_pos = 0;
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}  // namespace

KeyValues vdf_top_level_pairs(std::string_view text) {
    KeyValues out;
    VdfTokens tokens(text);
    int depth = 0;
    bool have_key = false;  // a key was read and waits for its value or its block
    std::string_view key;
    for (VdfToken t = tokens.next(); t.kind != VdfToken::Kind::End; t = tokens.next()) {
        if (t.kind == VdfToken::Kind::Open) {
            ++depth;
            have_key = false;
        } else if (t.kind == VdfToken::Kind::Close) {
            if (depth > 0) --depth;
            have_key = false;
        } else if (!have_key) {
            key = t.text;
            have_key = true;
        } else {
            if (depth == 1) out.emplace_back(std::string(key), std::string(t.text));
            have_key = false;
        }
    }
    return out;
}

KeyValues query_pairs(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && is_ws(text[b])) ++b;
    while (e > b && is_ws(text[e - 1])) --e;
    if (b < e && text[b] == '?') ++b;
    KeyValues out;
    while (b < e) {
        size_t amp = text.find('&', b);
        if (amp == std::string_view::npos || amp > e) amp = e;
        const std::string_view item = text.substr(b, amp - b);
        b = amp + 1;
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            out.emplace_back(percent_decoded(item), std::string());
        else
            out.emplace_back(percent_decoded(item.substr(0, eq)), percent_decoded(item.substr(eq + 1)));
    }
    return out;
}

}  // namespace orvan::discovery::detail
