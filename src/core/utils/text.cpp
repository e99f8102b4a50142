#include "core/utils/text.h"

#include <utf8proc.h>

#include <array>
#include <cstdio>
#include <random>

#include "core/utils/sha1.h"
#include "platform/digest.h"

namespace orvan::text {

namespace {

// Decodes one code point at `i`; returns -1 for an invalid sequence (consuming one byte).
int32_t decode(std::string_view s, size_t& i) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) {
        i += 1;
        return -1;
    }
    i += static_cast<size_t>(n);
    return cp;
}

void append_utf8(std::string& out, char32_t c) {
    utf8proc_uint8_t buf[4];
    auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
    if (n <= 0) {
        // Lone surrogates and out-of-range values cannot be encoded: they are dropped.
        return;
    }
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

bool is_cased(char32_t c) {
    const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    if (cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT)
        return true;
    return utf8proc_tolower(static_cast<utf8proc_int32_t>(c)) != static_cast<utf8proc_int32_t>(c) ||
           utf8proc_toupper(static_cast<utf8proc_int32_t>(c)) != static_cast<utf8proc_int32_t>(c);
}

bool is_case_ignorable(char32_t c) {
    switch (c) {
        case U'\'':
        case U'.':
        case U':':
        case U'^':
        case U'`':
        case 0x00B7:
        case 0x2018:
        case 0x2019:
        case 0x2024:
        case 0x2027:
            return true;
        default:
            break;
    }
    const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_ME ||
           cat == UTF8PROC_CATEGORY_CF || cat == UTF8PROC_CATEGORY_LM ||
           cat == UTF8PROC_CATEGORY_SK;
}

// Final-sigma rule: preceded by a cased letter and not followed by one (case-ignorable
// characters skipped on both sides).
bool final_sigma(std::u32string_view s, size_t i) {
    size_t j = i;
    bool before = false;
    while (j > 0) {
        --j;
        if (is_case_ignorable(s[j])) continue;
        before = is_cased(s[j]);
        break;
    }
    if (!before) return false;
    for (size_t k = i + 1; k < s.size(); ++k) {
        if (is_case_ignorable(s[k])) continue;
        return !is_cased(s[k]);
    }
    return true;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        if (decode(s, i) < 0) return false;
    }
    return true;
}

std::string sanitize_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        size_t start = i;
        int32_t cp = decode(s, i);
        if (cp < 0)
            append_utf8(out, 0xFFFD);
        else
            out.append(s.substr(start, i - start));
    }
    return out;
}

std::string drop_invalid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const size_t start = i;
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
        } else if (decode(s, i) < 0) {
            continue;  // one byte dropped; what follows is examined on its own
        }
        out.append(s.substr(start, i - start));
    }
    return out;
}

std::u32string to_u32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int32_t cp = decode(s, i);
        out.push_back(cp < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(cp));
    }
    return out;
}

std::string to_utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else
            append_utf8(out, c);
    }
    return out;
}

size_t length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::u32string lower(std::u32string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        if (c < 0x80) {
            out.push_back(c >= U'A' && c <= U'Z' ? c + 32 : c);
        } else if (c == 0x0130) {
            out.push_back(U'i');
            out.push_back(0x0307);
        } else if (c == 0x03A3) {
            out.push_back(final_sigma(s, i) ? char32_t{0x03C2} : char32_t{0x03C3});
        } else {
            out.push_back(
                static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
        }
    }
    return out;
}

std::string lower(std::string_view s) {
    bool ascii = true;
    for (unsigned char c : s)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return out;
    }
    return to_utf8(lower(to_u32(s)));
}

NameKey name_sort_key(std::string_view name) {
    NameKey k;
    const std::u32string low = lower(to_u32(name));
    k.lowered = to_utf8(low);
    std::u32string folded;
    folded.reserve(low.size());
    utf8proc_int32_t buf[32];
    for (const char32_t c : low) {
        int last_boundclass = 0;
        const auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), buf, 32,
                                               UTF8PROC_DECOMPOSE, &last_boundclass);
        if (n <= 0 || n > 32) {
            folded.push_back(c);
            continue;
        }
        for (utf8proc_ssize_t i = 0; i < n; ++i)
            if (utf8proc_get_property(buf[i])->combining_class == 0)
                folded.push_back(static_cast<char32_t>(buf[i]));
    }
    k.folded = to_utf8(folded);
    return k;
}

bool is_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x1C:
        case 0x1D:
        case 0x1E:
        case 0x1F:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string strip(std::string_view s) {
    const std::u32string u = to_u32(s);
    size_t b = 0, e = u.size();
    while (b < e && is_space(u[b])) ++b;
    while (e > b && is_space(u[e - 1])) --e;
    return to_utf8(std::u32string_view(u).substr(b, e - b));
}

std::vector<std::string> split_whitespace(std::string_view s) {
    std::vector<std::string> parts;
    const std::u32string u = to_u32(s);
    size_t i = 0;
    while (i < u.size()) {
        while (i < u.size() && is_space(u[i])) ++i;
        size_t start = i;
        while (i < u.size() && !is_space(u[i])) ++i;
        if (i > start) parts.push_back(to_utf8(std::u32string_view(u).substr(start, i - start)));
    }
    return parts;
}

std::string sha1_hex(std::string_view bytes) {
    const auto md = sha1(bytes);
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(md.size() * 2);
    for (size_t i = 0; i < md.size(); ++i) {
        out.push_back(hex[md[i] >> 4]);
        out.push_back(hex[md[i] & 0xF]);
    }
    return out;
}

std::string uuid4_hex() {
    std::array<unsigned char, 16> b{};
    if (!platform::random_bytes(b.data(), b.size())) {
        std::random_device rd;
        for (auto& x : b) x = static_cast<unsigned char>(rd());
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char x : b) {
        out.push_back(hex[x >> 4]);
        out.push_back(hex[x & 0xF]);
    }
    return out;
}

std::string uuid4() {
    const std::string h = uuid4_hex();
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
           "-" + h.substr(20);
}

}  // namespace orvan::text
