#include "core/utils/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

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
            if (items[i])
                dump_value(out, *items[i], indent, 1);
            else
                out += "null";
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

// A value the lenient pass read in place of the number at this position (counted over every
// number of the text, in order).
struct Replacement {
    size_t number_index;
    Json value;
};

// Builds the value from the parser's events, as nlohmann's own builder does, but refuses arrays
// and objects deeper than the limit before they are built, keeps integers beyond 64 bits as their
// digits and puts the lenient pass's values in place of their stand-ins.
class Reader {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

    Reader(Json& root, size_t max_depth, const std::vector<Replacement>* replacements)
        : m_dom(root, false), m_max_depth(max_depth), m_replacements(replacements) {}

    bool null() { return m_dom.null(); }
    bool boolean(bool v) { return m_dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return replaced() || m_dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) {
        return replaced() || m_dom.number_unsigned(v);
    }
    bool number_float(Json::number_float_t v, const std::string& token) {
        if (replaced()) return true;
        // An integer's text parsed as a float: it did not fit in 64 bits.
        if (token.find_first_of(".eE") == std::string::npos) {
            Json::binary_t digits = big_integer_bytes(token);
            return m_dom.binary(digits);
        }
        return m_dom.number_float(v, token);
    }
    bool string(std::string& v) { return m_dom.string(v); }
    bool binary(Json::binary_t& v) { return m_dom.binary(v); }
    bool key(std::string& k) { return m_dom.key(k); }
    bool start_object(size_t n) { return deeper() && m_dom.start_object(n); }
    bool end_object() {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(size_t n) { return deeper() && m_dom.start_array(n); }
    bool end_array() {
        --m_depth;
        return m_dom.end_array();
    }
    template <class Exception>
    bool parse_error(size_t, const std::string&, const Exception& e) {
        m_error = e.what();
        return false;
    }

    bool too_deep() const { return m_too_deep; }
    const std::string& error() const { return m_error; }

private:
    bool deeper() {
        if (++m_depth <= m_max_depth) return true;
        m_too_deep = true;
        m_error = "imbrication trop profonde (plus de " + std::to_string(m_max_depth) + " niveaux)";
        return false;
    }

    // Puts the lenient pass's value in place of this number when it stands in for one.
    bool replaced() {
        const size_t index = m_numbers++;
        if (!m_replacements || m_next == m_replacements->size() ||
            (*m_replacements)[m_next].number_index != index)
            return false;
        const Json& v = (*m_replacements)[m_next++].value;
        if (v.is_binary()) {
            Json::binary_t copy = v.get_binary();
            m_dom.binary(copy);
        } else {
            m_dom.number_float(v.get<double>(), std::string());
        }
        return true;
    }

    Dom m_dom;
    size_t m_max_depth;
    size_t m_depth = 0;
    bool m_too_deep = false;
    std::string m_error;
    const std::vector<Replacement>* m_replacements;
    size_t m_next = 0;     // the next replacement
    size_t m_numbers = 0;  // numbers seen so far
};

struct Parsed {
    std::optional<Json> value;
    std::string error;
    bool too_deep = false;
};

Parsed parse_with(std::string_view text, size_t max_depth,
                  const std::vector<Replacement>* replacements = nullptr) {
    Parsed r;
    Json value;
    Reader reader(value, max_depth, replacements);
    try {
        if (Json::sax_parse(text.begin(), text.end(), &reader)) {
            r.value = std::move(value);
            return r;
        }
        r.error = reader.error();
        r.too_deep = reader.too_deep();
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

bool ends_token(std::string_view text, size_t at) {
    return at == text.size() || is_json_space(text[at]) || text[at] == ',' || text[at] == ']' ||
           text[at] == '}';
}

bool starts_token(std::string_view out) {
    return out.empty() || is_json_space(out.back()) || out.back() == ',' || out.back() == '[' ||
           out.back() == ':';
}

bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// What Python reads for a number token that no double holds: an integer's digits, or an infinity
// for a float too large; none for every other token (an underflow reads as zero in both).
std::optional<Json> beyond_doubles(std::string_view token) {
    double v = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (ec != std::errc::result_out_of_range || end != token.data() + token.size())
        return std::nullopt;
    const size_t e = token.find_first_of("eE");
    const size_t point = token.find('.');
    if (point == std::string_view::npos && e == std::string_view::npos)
        return Json(big_integer_bytes(token));
    // Too large or too small: the position of the first significant digit says which.
    const std::string_view mantissa = token.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view exp_text = token.substr(e + 1);
        if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
        if (std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent).ec !=
            std::errc())
            exponent = !exp_text.empty() && exp_text.front() == '-' ? -(1LL << 40) : (1LL << 40);
    }
    const size_t int_end = std::min(point, mantissa.size());
    const size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return std::nullopt;
    const long long magnitude =
        static_cast<long long>(int_end) - static_cast<long long>(first) + (first > int_end ? 1 : 0);
    if (magnitude + exponent <= 0) return std::nullopt;
    const double inf = std::numeric_limits<double>::infinity();
    return Json(token.front() == '-' ? -inf : inf);
}

// Python's json.loads reads more than JSON: NaN, Infinity, -Infinity, and numbers beyond what a
// double holds (integers of any length; 1e400 as infinity). The text with each of those tokens
// replaced by a plain 0 and the values they stand for; none when the text holds no such token.
std::optional<std::pair<std::string, std::vector<Replacement>>> lenient_text(
    std::string_view text) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::string out;
    out.reserve(text.size());
    std::vector<Replacement> replacements;
    size_t numbers = 0;
    auto word_at = [&](size_t i, std::string_view word) {
        return text.substr(i, word.size()) == word && starts_token(out) &&
               ends_token(text, i + word.size());
    };
    auto replace = [&](Json value) {
        replacements.push_back({numbers++, std::move(value)});
        out.push_back('0');
    };
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            size_t end = i + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
            out.append(text.substr(i, end - i));
            i = end;
        } else if (c == 'N' && word_at(i, "NaN")) {
            replace(Json(std::numeric_limits<double>::quiet_NaN()));
            i += 3;
        } else if (c == 'I' && word_at(i, "Infinity")) {
            replace(Json(kInf));
            i += 8;
        } else if (c == '-' && word_at(i, "-Infinity")) {
            replace(Json(-kInf));
            i += 9;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            size_t end = i + 1;
            while (end < text.size() && is_number_char(text[end])) ++end;
            const std::string_view token = text.substr(i, end - i);
            if (auto big = beyond_doubles(token);
                big && starts_token(out) && ends_token(text, end)) {
                replace(std::move(*big));
            } else {
                ++numbers;
                out += token;
            }
            i = end;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    if (replacements.empty()) return std::nullopt;
    return std::make_pair(std::move(out), std::move(replacements));
}

// Plain JSON first; only text it refuses is looked at again for Python's extra tokens.
Parsed parse_whole(std::string_view text, size_t max_depth) {
    Parsed r = parse_with(text, max_depth);
    if (r.value || r.too_deep) return r;
    if (auto lenient = lenient_text(text)) {
        Parsed again = parse_with(lenient->first, max_depth, &lenient->second);
        if (again.value) return again;
    }
    return r;
}

// The elements cut into `parts` runs of about the same size, each parsed on its own thread as an
// array; none when any fails.
std::optional<Json> parse_elements(const std::vector<std::string_view>& elements,
                                   std::string_view text, unsigned parts, size_t max_depth) {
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
        std::string array;
        array.reserve(static_cast<size_t>(end - begin) + 2);
        array.push_back('[');
        array.append(begin, end);
        array.push_back(']');
        // A failed run: the whole text is parsed again in one go, for its error.
        Parsed value = parse_with(array, max_depth);
        if (value.value && value.value->is_array() && value.value->size() == to - from)
            parsed[r] = std::move(value.value);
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

ParseResult parse_in_parts(std::string_view text, unsigned parts, size_t max_depth) {
    text = without_bom(text);
    if (!text::is_valid_utf8(text)) {
        ParseResult r;
        r.error = "le fichier n'est pas du texte UTF-8 valide";
        return r;
    }
    if (parts > 1) {
        if (const auto elements = top_level_elements(text)) {
            parts = static_cast<unsigned>(std::min<size_t>(parts, elements->size()));
            if (auto value = parse_elements(*elements, text, parts, max_depth)) {
                ParseResult r;
                r.value = std::move(value);
                return r;
            }
        }
    }
    Parsed whole = parse_whole(text, max_depth);
    ParseResult r;
    r.value = std::move(whole.value);
    r.error = std::move(whole.error);
    return r;
}

ParseResult parse(std::string_view text, size_t max_depth) {
    unsigned parts = 1;
    if (text.size() >= kPartsFromBytes) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        parts = static_cast<unsigned>(
            std::min<size_t>({cores, kMaxParts, text.size() / kMinPartBytes}));
    }
    return parse_in_parts(text, parts, max_depth);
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
