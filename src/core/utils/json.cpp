#include "core/utils/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "core/utils/json_parse.h"
#include "core/utils/parallel.h"
#include "core/utils/text.h"

namespace orvan::json {

namespace {

// The binary subtype that marks a big integer's digits.
constexpr std::uint64_t kBigIntegerSubtype = 0x6269;  // "bi"

Json::binary_t big_integer_bytes(std::string_view digits) {
    return Json::binary_t(std::vector<std::uint8_t>(digits.begin(), digits.end()),
                          kBigIntegerSubtype);
}


void escape_byte(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            const char buf[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(buf, 6);
        }
    }
}

// Writes the string's text with runs of plain bytes copied at once; its UTF-8 is checked on the
// way (text read from a file was checked by the reader, text made in the program may not be).
void escape_string(std::string& out, std::string_view s) {
    const size_t start = out.size();
    out.push_back('"');
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    const unsigned char* run = p;
    while (p < end) {
        const std::uint8_t cls = detail::kStringClass[*p];
        if (cls == 0) {
            ++p;
        } else if (cls == 2) {
            const size_t n = detail::utf8_sequence(p, end);
            if (n == 0) {
                // Invalid UTF-8 cannot come from Python; replace it rather than write a broken
                // file.
                out.resize(start);
                const std::string clean = text::sanitize_utf8(s);
                escape_string(out, clean);
                return;
            }
            p += n;
        } else {
            out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
            escape_byte(out, *p);
            run = ++p;
        }
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    out.push_back('"');
}

void newline(std::string& out, int indent, int level) {
    static constexpr char kSpaces[] = "                                                                ";
    size_t n = static_cast<size_t>(indent) * static_cast<size_t>(level);
    out.push_back('\n');
    while (n > 0) {
        const size_t k = std::min(n, sizeof kSpaces - 1);
        out.append(kSpaces, k);
        n -= k;
    }
}

template <typename Int>
void append_integer(std::string& out, Int v) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void dump_value(std::string& out, const Json& v, int indent, int level) {
    switch (v.type()) {
        case Json::value_t::null:
            out += "null";
            return;
        case Json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
            append_integer(out, v.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            append_integer(out, v.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            out += float_repr(v.get<double>());
            return;
        case Json::value_t::string:
            escape_string(out, v.get_ref<const std::string&>());
            return;
        case Json::value_t::binary:
            if (const auto digits = big_integer_text(v)) {
                out += *digits;
                return;
            }
            out += "null";
            return;
        case Json::value_t::discarded:
            out += "null";
            return;
        case Json::value_t::array: {
            if (v.empty()) {
                out += "[]";
                return;
            }
            out.push_back('[');
            bool first = true;
            for (const auto& item : v) {
                if (!first) out += indent >= 0 ? "," : ", ";
                first = false;
                if (indent >= 0) newline(out, indent, level + 1);
                dump_value(out, item, indent, level + 1);
            }
            if (indent >= 0) newline(out, indent, level);
            out.push_back(']');
            return;
        }
        case Json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                return;
            }
            out.push_back('{');
            bool first = true;
            for (const auto& [key, item] : v.items()) {
                if (!first) out += indent >= 0 ? "," : ", ";
                first = false;
                if (indent >= 0) newline(out, indent, level + 1);
                escape_string(out, key);
                out += ": ";
                dump_value(out, item, indent, level + 1);
            }
            if (indent >= 0) newline(out, indent, level);
            out.push_back('}');
            return;
        }
    }
}

}  // namespace

Json big_integer(std::string_view digits) {
    return Json(big_integer_bytes(digits));
}

std::optional<std::string_view> big_integer_text(const Json& value) {
    if (!value.is_binary()) return std::nullopt;
    const Json::binary_t& bytes = value.get_binary();
    if (!bytes.has_subtype() || bytes.subtype() != kBigIntegerSubtype) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string float_repr(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0.0) return std::signbit(v) ? "-0.0" : "0.0";
    // Shortest round-trip digits, then Python's repr layout: positional for exponents
    // -4 <= e < 16, scientific otherwise.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    bool neg = false;
    if (!sci.empty() && sci[0] == '-') {
        neg = true;
        sci.erase(0, 1);
    }
    const auto epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    const int exp = std::stoi(sci.substr(epos + 1));
    std::string digits;
    for (char c : mant)
        if (c != '.') digits.push_back(c);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = neg ? "-" : "";
    if (exp >= -4 && exp < 16) {
        if (exp >= 0) {
            const size_t int_len = static_cast<size_t>(exp) + 1;
            if (digits.size() <= int_len) {
                out += digits + std::string(int_len - digits.size(), '0') + ".0";
            } else {
                out.append(digits, 0, int_len);
                out.push_back('.');
                out.append(digits, int_len);
            }
        } else {
            out += "0.";
            out.append(static_cast<size_t>(-exp - 1), '0');
            out += digits;
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        out += ebuf;
    }
    return out;
}

std::string dumps(const Json& value, int indent) {
    std::string out;
    dump_value(out, value, indent, 0);
    return out;
}

std::string dumps_items(const std::vector<const Json*>& items, int indent, size_t size_hint) {
    if (items.empty()) return "[]";
    std::string out;
    out.reserve(size_hint);
    out.push_back('[');
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += indent >= 0 ? "," : ", ";
        if (indent >= 0) newline(out, indent, 1);
        if (items[i])
            dump_value(out, *items[i], indent, 1);
        else
            out += "null";
    }
    if (indent >= 0) newline(out, indent, 0);
    out.push_back(']');
    return out;
}

namespace {

std::string_view without_bom(std::string_view text) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    return text;
}

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The inside of a top-level array (between its brackets), or none when the text is not one
// array with only white space around it.
std::optional<std::string_view> array_inside(std::string_view text) {
    size_t b = 0;
    while (b < text.size() && is_json_space(text[b])) ++b;
    size_t e = text.size();
    while (e > b && is_json_space(text[e - 1])) --e;
    if (e - b < 2 || text[b] != '[' || text[e - 1] != ']') return std::nullopt;
    return text.substr(b + 1, e - b - 2);
}

// Where the inside of an array may be cut into about `parts` runs of whole elements: at commas
// followed by the layout that leads the first element (in an indented file "},\n  {", the white
// space before the first element repeated exactly). Only a likely place: a comma inside a string
// or a deeper level leaves a run that does not parse, and the text is then read whole.
std::vector<size_t> cut_points(std::string_view inside, unsigned parts) {
    std::vector<size_t> cuts;
    size_t lead_end = 0;
    while (lead_end < inside.size() && is_json_space(inside[lead_end])) ++lead_end;
    if (parts < 2 || lead_end == inside.size()) return cuts;
    const std::string_view lead = inside.substr(0, lead_end);
    const bool exact_lead = lead.find('\n') != std::string_view::npos;
    const char first = inside[lead_end];
    const char closer = first == '{' ? '}' : first == '[' ? ']' : '\0';
    const auto cut_at = [&](size_t comma) {
        if (closer && (comma == 0 || inside[comma - 1] != closer)) return false;
        size_t k = comma + 1;
        if (exact_lead) {
            if (inside.compare(k, lead.size(), lead) != 0) return false;
            k += lead.size();
        } else {
            while (k < inside.size() && is_json_space(inside[k])) ++k;
        }
        return k < inside.size() && inside[k] == first;
    };
    const size_t share = inside.size() / parts + 1;
    size_t from = 0;
    for (unsigned p = 1; p < parts; ++p) {
        size_t at = std::max(from, share * p);
        while (at < inside.size()) {
            const size_t comma = inside.find(',', at);
            if (comma == std::string_view::npos) return cuts;
            if (cut_at(comma)) {
                cuts.push_back(comma);
                from = comma + 1;
                break;
            }
            at = comma + 1;
        }
    }
    return cuts;
}

}  // namespace

std::optional<size_t> parse_array_parts(std::string_view text, unsigned parts,
                                        const std::function<bool(size_t, Json::array_t&)>& each,
                                        size_t max_depth) {
    const auto inside = array_inside(without_bom(text));
    if (!inside) return std::nullopt;
    const std::vector<size_t> cuts = cut_points(*inside, parts);
    const size_t runs = cuts.size() + 1;
    std::vector<char> ok(runs, 0);
    parallel::for_parts(runs, runs, [&](size_t, size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) {
            const size_t from = r == 0 ? 0 : cuts[r - 1] + 1;
            const size_t to = r + 1 == runs ? inside->size() : cuts[r];
            Json::array_t elements;
            const detail::Parsed run =
                detail::parse_elements_into(inside->substr(from, to - from), max_depth, 1, elements);
            // A run of nothing but white space stands for no element: only a whole empty array.
            ok[r] = run.value && (!elements.empty() || runs == 1) && each(r, elements);
        }
    });
    if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return std::nullopt;
    return runs;
}

ParseResult parse_in_parts(std::string_view text, unsigned parts, size_t max_depth) {
    text = without_bom(text);
    ParseResult r;
    if (parts > 1) {
        std::vector<Json::array_t> runs(parts);
        const auto got = parse_array_parts(
            text, parts,
            [&](size_t run, Json::array_t& elements) {
                runs[run] = std::move(elements);
                return true;
            },
            max_depth);
        if (got) {
            Json out = Json::array();
            auto& items = out.get_ref<Json::array_t&>();
            size_t count = 0;
            for (size_t k = 0; k < *got; ++k) count += runs[k].size();
            items.reserve(count);
            for (size_t k = 0; k < *got; ++k)
                for (Json& item : runs[k]) items.push_back(std::move(item));
            r.value = std::move(out);
            return r;
        }
    }
    detail::Parsed whole = detail::parse_text(text, max_depth);
    if (whole.value) {
        r.value = std::move(whole.value);
        return r;
    }
    // UTF-8 is checked inside strings as they are read; a refused text says first when it is
    // not UTF-8 at all.
    r.error = text::is_valid_utf8(text) ? std::move(whole.error)
                                        : std::string("le fichier n'est pas du texte UTF-8 valide");
    return r;
}

ParseResult parse(std::string_view text, size_t max_depth) {
    return parse_in_parts(text, 1, max_depth);
}

ParseResult read_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        ParseResult r;
        r.missing = true;
        r.error = "fichier absent: " + path.string();
        return r;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ParseResult r;
        r.error = "impossible d'ouvrir " + path.string();
        return r;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        ParseResult r;
        r.error = "erreur de lecture de " + path.string();
        return r;
    }
    return parse(ss.str());
}

}  // namespace orvan::json
