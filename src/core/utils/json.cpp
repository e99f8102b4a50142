#include "core/utils/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/utils/parallel.h"
#include "core/utils/text.h"

namespace orvan::json {

namespace {

void escape_string(std::string& out, const std::string& s) {
    out.push_back('"');
    // Invalid UTF-8 cannot come from Python; replace it rather than write a broken file.
    std::string sanitized;
    const std::string& clean = text::is_valid_utf8(s) ? s : (sanitized = text::sanitize_utf8(s));
    for (unsigned char c : clean) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

void newline(std::string& out, int indent, int level) {
    out.push_back('\n');
    out.append(static_cast<size_t>(indent) * static_cast<size_t>(level), ' ');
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
            out += std::to_string(v.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            out += std::to_string(v.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            out += float_repr(v.get<double>());
            return;
        case Json::value_t::string:
            escape_string(out, v.get_ref<const std::string&>());
            return;
        case Json::value_t::binary:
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
                out += digits.substr(0, int_len) + "." + digits.substr(int_len);
            }
        } else {
            out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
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

std::string dumps_items(const std::vector<const Json*>& items, int indent) {
    if (items.empty()) return "[]";
    // Many items are written in parts side by side, each part from its first separator on.
    const size_t parts = parallel::part_count(items.size(), 2000, 1000);
    std::vector<std::string> texts(parts);
    parallel::for_parts(items.size(), parts, [&](size_t part, size_t begin, size_t end) {
        std::string& out = texts[part];
        for (size_t i = begin; i < end; ++i) {
            if (i > 0) out += indent >= 0 ? "," : ", ";
            if (indent >= 0) newline(out, indent, 1);
            dump_value(out, items[i] ? *items[i] : Json(), indent, 1);
        }
    });
    size_t size = 2 + static_cast<size_t>(std::max(indent, 0)) + 1;
    for (const std::string& t : texts) size += t.size();
    std::string out;
    out.reserve(size);
    out.push_back('[');
    for (const std::string& t : texts) out += t;
    if (indent >= 0) newline(out, indent, 0);
    out.push_back(']');
    return out;
}

namespace {

// Large arrays are parsed in parts from this size on, with at most this many threads.
constexpr size_t kPartsFromBytes = size_t{1} << 20;
constexpr unsigned kMaxParts = 8;
constexpr size_t kMinPartBytes = size_t{256} << 10;

std::string_view without_bom(std::string_view text) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    return text;
}

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The spans of the top-level array's elements (each without its comma), or none when the text is
// not one array of at least two elements with only white space around it. Strings are followed
// through their escapes, so brackets and commas inside them do not count.
std::optional<std::vector<std::string_view>> top_level_elements(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_json_space(text[i])) ++i;
    if (i == text.size() || text[i] != '[') return std::nullopt;
    std::vector<std::string_view> elements;
    size_t start = ++i;
    int depth = 1;
    bool in_string = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;  // the escaped character, whatever it is
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                ++depth;
                break;
            case ']':
            case '}':
                if (--depth == 0) {
                    if (c != ']') return std::nullopt;
                    elements.push_back(text.substr(start, i - start));
                    for (size_t k = i + 1; k < text.size(); ++k)
                        if (!is_json_space(text[k])) return std::nullopt;
                    if (elements.size() < 2) return std::nullopt;
                    return elements;
                }
                if (depth < 0) return std::nullopt;
                break;
            case ',':
                if (depth == 1) {
                    elements.push_back(text.substr(start, i - start));
                    start = i + 1;
                }
                break;
            default:
                break;
        }
    }
    return std::nullopt;  // never closed
}

ParseResult parse_whole(std::string_view text) {
    ParseResult r;
    try {
        r.value = Json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

// The elements cut into `parts` runs of about the same size, each parsed on its own thread as an
// array; none when any fails.
std::optional<Json> parse_elements(const std::vector<std::string_view>& elements,
                                   std::string_view text, unsigned parts) {
    // Runs of whole elements, cut where the text passes each share of its size.
    std::vector<std::pair<size_t, size_t>> runs;  // element index ranges
    const size_t share = text.size() / parts + 1;
    size_t first = 0;
    for (size_t k = 0; k < elements.size(); ++k) {
        const size_t end_offset =
            static_cast<size_t>(elements[k].data() + elements[k].size() - text.data());
        if (end_offset >= share * (runs.size() + 1) || k + 1 == elements.size()) {
            runs.emplace_back(first, k + 1);
            first = k + 1;
        }
    }
    std::vector<std::optional<Json>> parsed(runs.size());
    auto parse_run = [&](size_t r) {
        const auto [from, to] = runs[r];
        const char* begin = elements[from].data();
        const char* end = elements[to - 1].data() + elements[to - 1].size();
        try {
            std::string array;
            array.reserve(static_cast<size_t>(end - begin) + 2);
            array.push_back('[');
            array.append(begin, end);
            array.push_back(']');
            Json value = Json::parse(array);
            if (value.is_array() && value.size() == to - from) parsed[r] = std::move(value);
        } catch (...) {
            // the whole text is parsed again in one go, for its error
        }
    };
    // one run a part: each part is a single call of parse_run
    parallel::for_parts(runs.size(), runs.size(), [&](size_t, size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) parse_run(r);
    });

    Json out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    items.reserve(elements.size());
    for (std::optional<Json>& part : parsed) {
        if (!part) return std::nullopt;
        for (Json& item : part->get_ref<Json::array_t&>()) items.push_back(std::move(item));
    }
    return out;
}

}  // namespace

ParseResult parse_in_parts(std::string_view text, unsigned parts) {
    text = without_bom(text);
    if (!text::is_valid_utf8(text)) {
        ParseResult r;
        r.error = "le fichier n'est pas du texte UTF-8 valide";
        return r;
    }
    if (parts > 1) {
        if (const auto elements = top_level_elements(text)) {
            parts = static_cast<unsigned>(std::min<size_t>(parts, elements->size()));
            if (auto value = parse_elements(*elements, text, parts)) {
                ParseResult r;
                r.value = std::move(value);
                return r;
            }
        }
    }
    return parse_whole(text);
}

ParseResult parse(std::string_view text) {
    unsigned parts = 1;
    if (text.size() >= kPartsFromBytes) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        parts = static_cast<unsigned>(
            std::min<size_t>({cores, kMaxParts, text.size() / kMinPartBytes}));
    }
    return parse_in_parts(text, parts);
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
