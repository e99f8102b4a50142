/*
 * Turns the text of a regedit export or a Wine registry file into a tree of keys that can be
 * searched without regard to case. parse_reg_file brings the input to one byte string and hands it
 * to Parser, which goes through it line by line: a key header selects the current node through
 * RegHive::ensure, and the value lines after it are decoded and stored in that node. Insertion and
 * lookup both go through fold_reg_name, so the index maps must hold folded names only. A line that
 * cannot be decoded is dropped and parsing goes on.
 */
#include "platform/utf8_append.h"
#include "platform/linux/reg_file.h"

#include <cstdint>

namespace orvan::platform {

// Works in place because both cases take the same number of UTF-8 bytes. U+00C0 to U+00DE are C3
// 80 to C3 9E, with the lower case 32 higher: C3 89 (É) becomes C3 A9 (é). 97 is left alone
// because U+00D7 is the multiplication sign.
std::string fold_reg_name(std::string_view s) {
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            const auto d = static_cast<unsigned char>(out[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 32);
            ++i;
        }
    }
    return out;
}

const RegKeyNode* RegKeyNode::child(std::string_view n) const {
    auto it = child_by_folded.find(fold_reg_name(n));
    return it == child_by_folded.end() ? nullptr : it->second;
}

// The map gives an index into `values`, so the returned pointer holds only while that vector is
// unchanged.
const RegValue* RegKeyNode::value(std::string_view n) const {
    auto it = value_by_folded.find(fold_reg_name(n));
    return it == value_by_folded.end() ? nullptr : &values[it->second].second;
}

namespace {

// Leading, trailing and doubled backslashes give no empty parts. An empty path gives an empty
// list, which makes RegHive::find return the root.
std::vector<std::string> split_key_path(std::string_view path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('\\', i);
        if (j == std::string_view::npos) j = path.size();
        if (j > i) parts.emplace_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// Joins UTF-16 code units into UTF-8; unpaired surrogates become U+FFFD.
class Utf16Builder {
public:
    explicit Utf16Builder(std::string& out) : m_out(out) {}
    void unit(std::uint16_t u) {
        if (m_high) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
                // = 0x1F600.
                append_utf8(m_out, 0x10000 + ((char32_t(m_high) - 0xD800) << 10) + (u - 0xDC00));
                m_high = 0;
                return;
            }
            // The waiting high surrogate has no partner, but the current unit must still be
            // handled below: D83D 0041 gives U+FFFD, then "A".
            append_utf8(m_out, 0xFFFD);
            m_high = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            m_high = u;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            append_utf8(m_out, 0xFFFD);
        } else {
            append_utf8(m_out, u);
        }
    }
    // Must run before raw bytes are appended to the same string, and at the end of input;
    // otherwise the U+FFFD for a waiting surrogate would land too late or be lost.
    void flush() {
        if (m_high) append_utf8(m_out, 0xFFFD);
        m_high = 0;
    }

private:
    std::string& m_out;
    // High surrogate waiting for its partner. Zero can mean "none" because real ones lie in D800
    // to DBFF.
    std::uint16_t m_high = 0;
};

std::string utf16le_to_utf8(std::string_view bytes) {
    std::string out;
    Utf16Builder b(out);
    // Stops before an odd last byte, which is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        b.unit(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    b.flush();
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at line[pos] == '"'; on success `pos` is past the closing quote.
// Wine escapes: \\ \" \a \b \t \n \v \f \r \e, \xHHHH (UTF-16 units), octal; regedit: \\ \".
// `term` ends the text ('"' for values, ']' for Wine key names).
bool read_escaped(std::string_view line, size_t& pos, bool wine, char term, std::string& out) {
    out.clear();
    Utf16Builder units(out);
    while (pos < line.size()) {
        const char c = line[pos];
        if (c == term) {
            units.flush();
            ++pos;
            return true;
        }
        // A backslash that ends the line has nothing to escape and is taken literally; the text
        // then counts as unterminated.
        if (c != '\\' || pos + 1 >= line.size()) {
            units.flush();
            // Bytes outside escapes are copied unchanged, so UTF-8 sequences in the file pass
            // through whole.
            out += c;
            ++pos;
            continue;
        }
        const char e = line[pos + 1];
        pos += 2;
        if (!wine) {
            units.flush();
            if (e != '\\' && e != '"') out += '\\';
            out += e;
            continue;
        }
        switch (e) {
            case 'a': units.unit(7); break;
            case 'b': units.unit(8); break;
            case 't': units.unit(9); break;
            case 'n': units.unit(10); break;
            case 'v': units.unit(11); break;
            case 'f': units.unit(12); break;
            case 'r': units.unit(13); break;
            case 'e': units.unit(27); break;
            case 'x': {
                unsigned v = 0;
                int n = 0;
                // Takes up to four digits, as many as a UTF-16 unit needs: \x00e9t reads as é
                // followed by "t". Fewer digits are accepted when a non-hex character follows, so
                // \x41 before a quote is "A".
                while (n < 4 && pos < line.size() && hex_digit(line[pos]) >= 0) {
                    v = v * 16 + static_cast<unsigned>(hex_digit(line[pos++]));
                    ++n;
                }
                if (n == 0) {
                    units.flush();
                    out += 'x';
                } else {
                    units.unit(static_cast<std::uint16_t>(v));
                }
                break;
            }
            default:
                // One to three octal digits: \101 is 1*64 + 0*8 + 1 = 65, "A". \0 yields the NUL
                // that split_nul and cut_at_nul look for.
                if (e >= '0' && e <= '7') {
                    unsigned v = static_cast<unsigned>(e - '0');
                    int n = 1;
                    while (n < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7') {
                        v = v * 8 + static_cast<unsigned>(line[pos++] - '0');
                        ++n;
                    }
                    units.unit(static_cast<std::uint16_t>(v));
                } else {
                    // Covers \\, \" and escaped brackets: the backslash goes and the character
                    // stays. This is how `term` itself can appear inside a text.
                    units.flush();
                    out += e;
                }
        }
    }
    return false;  // unterminated
}

bool read_quoted(std::string_view line, size_t& pos, bool wine, std::string& out) {
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    return read_escaped(line, pos, wine, '"', out);
}

std::string_view trim_view(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// "a", NUL, "b", NUL, NUL gives "a" and "b". The last string needs no NUL after it.
std::vector<std::string> split_nul(const std::string& s) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find('\0', i);
        if (j == std::string::npos) j = s.size();
        if (j == i) break;  // an empty string ends the list
        parts.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// Drops the terminator that hex data usually includes: 41 00 42 00 00 00 decodes to "AB" plus a
// NUL, and "AB" is kept.
std::string cut_at_nul(std::string s) {
    const auto z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
}

// Hex byte list "01,02,\" possibly continued on the next lines; `next` pulls continuation lines.
template <class NextLine>
bool read_hex_bytes(std::string_view rest, NextLine&& next, std::string& bytes) {
    bytes.clear();
    std::string_view cur = rest;
    while (true) {
        cur = trim_view(cur);
        // Tested after trimming, so blanks behind the backslash do not hide the continuation.
        bool continued = !cur.empty() && cur.back() == '\\';
        if (continued) cur.remove_suffix(1);
        size_t i = 0;
        while (i < cur.size()) {
            const char c = cur[i];
            if (c == ',' || c == ' ' || c == '\t') {
                ++i;
                continue;
            }
            // Needs two hex digits for each byte; a lone digit or a foreign character rejects the
            // whole value, including the bytes already read.
            if (i + 1 >= cur.size() || hex_digit(c) < 0 || hex_digit(cur[i + 1]) < 0) return false;
            bytes += static_cast<char>(hex_digit(c) * 16 + hex_digit(cur[i + 1]));
            i += 2;
        }
        if (!continued) return true;
        std::string_view more;
        // The text ended after a trailing backslash; the bytes gathered so far are accepted.
        if (!next(more)) return true;
        cur = more;
    }
}

// 0a 00 00 00 gives 10. Missing bytes count as zero and bytes past `n` are ignored; `n` must not
// exceed 8, or the shift would reach the width of the result.
std::uint64_t little_endian(std::string_view b, size_t n) {
    std::uint64_t v = 0;
    for (size_t i = 0; i < n && i < b.size(); ++i)
        v |= std::uint64_t(static_cast<unsigned char>(b[i])) << (8 * i);
    return v;
}

// `type` is the number written in hex(N). Numbers without a case of their own, 3 among them,
// become Binary with the bytes untouched, and the number itself is not kept.
RegValue value_from_hex(unsigned long type, const std::string& bytes) {
    RegValue v;
    switch (type) {
        case 0: v.type = RegType::None; v.bytes = bytes; break;
        case 1: v.type = RegType::String; v.text = cut_at_nul(utf16le_to_utf8(bytes)); break;
        case 2: v.type = RegType::ExpandString; v.text = cut_at_nul(utf16le_to_utf8(bytes)); break;
        case 4: v.type = RegType::DWord; v.number = little_endian(bytes, 4); break;
        case 7: v.type = RegType::MultiString; v.multi = split_nul(utf16le_to_utf8(bytes)); break;
        case 11: v.type = RegType::QWord; v.number = little_endian(bytes, 8); break;
        default: v.type = RegType::Binary; v.bytes = bytes; break;
    }
    return v;
}

// Makes one pass over the text. `m_text` is only a view, so the caller's string must outlive
// run().
class Parser {
public:
    Parser(std::string_view text, RegHive& hive) : m_text(text), m_hive(hive) {}

    void run() {
        std::string_view line;
        bool first = true;
        while (next_line(line)) {
            line = trim_view(line);
            // Only the first line decides the dialect, which sets the escape rules and the form of
            // key names for the rest. A regedit header is not matched here; it is ignored below
            // because no key is open yet.
            if (first) {
                first = false;
                if (line.rfind("WINE REGISTRY", 0) == 0) {
                    m_wine = true;
                    continue;
                }
            }
            if (line.empty() || line.front() == ';' || line.front() == '#') continue;
            if (line.front() == '[') {
                key_line(line);
            } else if (m_key) {
                value_line(line);
            }
        }
    }

private:
    // Accepts \r\n, \n and a lone \r as line ends. It advances the one cursor that run() and
    // read_hex_bytes share, so continuation lines are not seen again as lines of their own.
    bool next_line(std::string_view& line) {
        if (m_pos >= m_text.size()) return false;
        size_t end = m_text.find_first_of("\r\n", m_pos);
        if (end == std::string_view::npos) end = m_text.size();
        line = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
        if (m_pos < m_text.size() && m_text[m_pos] == '\r') ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '\n') ++m_pos;
        return true;
    }

    void key_line(std::string_view line) {
        // Cleared before anything can fail: after a header that is rejected, the values that
        // follow are skipped instead of landing in the previous key.
        m_key = nullptr;
        std::string name;
        if (m_wine) {
            // "[Software\\Foo] 1700000000": backslashes and brackets escaped.
            size_t i = 1;
            if (!read_escaped(line, i, true, ']', name)) return;
        } else {
            // The last bracket closes the name, since regedit leaves brackets inside names
            // unescaped: [HKCU\a]b] names "a]b" under HKCU.
            const size_t close = line.rfind(']');
            if (close == std::string_view::npos || close < 1) return;
            name = std::string(line.substr(1, close - 1));
            if (!name.empty() && name.front() == '-') return;  // deletion entry
        }
        auto parts = split_key_path(name);
        if (parts.empty()) return;
        // Brings the short and long root names to one spelling. Wine names start below the root
        // and are left alone.
        if (!m_wine) {
            const std::string head = fold_reg_name(parts.front());
            if (head == "hklm" || head == "hkey_local_machine")
                parts.front() = "HKEY_LOCAL_MACHINE";
            else if (head == "hkcu" || head == "hkey_current_user")
                parts.front() = "HKEY_CURRENT_USER";
        }
        m_key = &m_hive.ensure(parts);
    }

    void value_line(std::string_view line) {
        size_t pos = 0;
        std::string name;
        // "@" stands for the key's default value, stored under the empty name.
        if (line.front() == '@') {
            pos = 1;
        } else if (!read_quoted(line, pos, m_wine, name)) {
            return;
        }
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        if (pos >= line.size() || line[pos] != '=') return;
        ++pos;
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        std::string_view rest = line.substr(pos);
        RegValue v;
        if (!parse_data(rest, v)) return;
        store(std::move(name), std::move(v));
    }

    // Picks the decoder from the prefix of the data. False makes value_line drop the entry, so an
    // earlier value of the same name stays.
    bool parse_data(std::string_view rest, RegValue& v) {
        std::string s;
        if (!rest.empty() && rest.front() == '"') {
            size_t p = 0;
            if (!read_quoted(rest, p, m_wine, s)) return false;
            v.type = RegType::String;
            v.text = cut_at_nul(s);
            return true;
        }
        if (rest.rfind("str(", 0) == 0) {
            const size_t close = rest.find("):");
            if (close == std::string_view::npos) return false;
            const std::string_view kind = rest.substr(4, close - 4);
            size_t p = close + 2;
            if (!read_quoted(rest, p, m_wine, s)) return false;
            if (kind == "2") {
                v.type = RegType::ExpandString;
                v.text = cut_at_nul(s);
            } else if (kind == "7") {
                v.type = RegType::MultiString;
                v.multi = split_nul(s);
            } else {
                v.type = RegType::String;
                v.text = cut_at_nul(s);
            }
            return true;
        }
        if (rest.rfind("dword:", 0) == 0) {
            const std::string_view digits = trim_view(rest.substr(6));
            // Eight hex digits fill 32 bits, so the number cannot exceed a DWORD; shorter forms
            // are accepted, and "dword:1f" is 31.
            if (digits.empty() || digits.size() > 8) return false;
            std::uint64_t n = 0;
            for (char c : digits) {
                if (hex_digit(c) < 0) return false;
                n = n * 16 + static_cast<std::uint64_t>(hex_digit(c));
            }
            v.type = RegType::DWord;
            v.number = n;
            return true;
        }
        if (rest.rfind("hex", 0) == 0) {
            // Plain "hex:" means binary. A number in brackets replaces this and is itself
            // hexadecimal: hex(b) is 11, a QWord.
            unsigned long type = 3;
            size_t p = 3;
            if (p < rest.size() && rest[p] == '(') {
                const size_t close = rest.find(')', p);
                // Refuses empty brackets and more than sixteen digits, the most a 64-bit `type`
                // can hold.
                if (close == std::string_view::npos || close == p + 1 || close - p > 17) return false;
                type = 0;
                for (size_t i = p + 1; i < close; ++i) {
                    if (hex_digit(rest[i]) < 0) return false;
                    type = type * 16 + static_cast<unsigned long>(hex_digit(rest[i]));
                }
                p = close + 1;
            }
            if (p >= rest.size() || rest[p] != ':') return false;
            std::string bytes;
            auto next = [this](std::string_view& l) { return next_line(l); };
            if (!read_hex_bytes(rest.substr(p + 1), next, bytes)) return false;
            v = value_from_hex(type, bytes);
            return true;
        }
        return false;  // "-" (deletion) and anything unknown
    }

    // For a repeated name, the last data wins, while the position and spelling of the first entry
    // stay.
    void store(std::string name, RegValue v) {
        const std::string folded = fold_reg_name(name);
        auto it = m_key->value_by_folded.find(folded);
        if (it != m_key->value_by_folded.end()) {
            m_key->values[it->second].second = std::move(v);
            return;
        }
        // Must come before the append, while size() is still the index the new entry will get.
        m_key->value_by_folded.emplace(folded, m_key->values.size());
        m_key->values.emplace_back(std::move(name), std::move(v));
    }

    std::string_view m_text;
    RegHive& m_hive;
    size_t m_pos = 0;
    bool m_wine = false;
    // Current key, null when value lines are to be skipped. Adding keys does not move it, since
    // nodes are held through unique_ptr.
    RegKeyNode* m_key = nullptr;
};

}  // namespace

const RegKeyNode* RegHive::find(std::string_view path) const {
    const RegKeyNode* node = &m_root;
    for (const auto& part : split_key_path(path)) {
        node = node->child(part);
        if (!node) return nullptr;
    }
    return node;
}

// A key that exists under another case is reused and keeps its first spelling, so sections
// repeated in a file merge into one node.
RegKeyNode& RegHive::ensure(const std::vector<std::string>& components) {
    RegKeyNode* node = &m_root;
    for (const auto& part : components) {
        const std::string folded = fold_reg_name(part);
        auto it = node->child_by_folded.find(folded);
        if (it != node->child_by_folded.end()) {
            node = it->second;
            continue;
        }
        auto child = std::make_unique<RegKeyNode>();
        child->name = part;
        // Taken before the move, which leaves `child` empty. `children` owns the node and the map
        // only points to it.
        RegKeyNode* raw = child.get();
        node->children.push_back(std::move(child));
        node->child_by_folded.emplace(folded, raw);
        node = raw;
    }
    return *node;
}

std::unique_ptr<RegHive> parse_reg_file(std::string_view bytes) {
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text = utf16le_to_utf8(bytes.substr(2));
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        // The mark has to go, or the first line would not start with the Wine header text.
        text = std::string(bytes.substr(3));
    } else {
        text = std::string(bytes);
    }
    auto hive = std::make_unique<RegHive>();
    Parser(text, *hive).run();
    return hive;
}

}  // namespace orvan::platform
