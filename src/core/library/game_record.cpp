#include "core/library/game_record.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/utils/text.h"

namespace orvan::library {

namespace {
// Key equality with a literal of the same length, compiled to a few loads.
template <size_t N>
bool is(const std::string& key, const char (&lit)[N]) {
    return std::memcmp(key.data(), lit, N - 1) == 0;
}

bool is_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}
}  // namespace

KnownFields GameRecord::known_fields() const {
    KnownFields f;
    if (!m_data.is_object()) return f;
    for (auto it = m_data.begin(); it != m_data.end(); ++it) {
        const std::string& k = it.key();
        const Json* v = &*it;
        switch (k.size()) {
            case 2:
                if (is(k, "id")) f.id = v;
                break;
            case 4:
                if (is(k, "name"))
                    f.name = v;
                else if (is(k, "tags"))
                    f.tags = v;
                break;
            case 6:
                if (is(k, "parent")) f.parent = v;
                break;
            case 7:
                if (is(k, "profile"))
                    f.profile = v;
                else if (is(k, "command"))
                    f.command = v;
                break;
            case 8:
                if (is(k, "platform"))
                    f.platform = v;
                else if (is(k, "favorite"))
                    f.favorite = v;
                else if (is(k, "added_ts"))
                    f.added_ts = v;
                break;
            case 10:
                if (is(k, "play_count")) f.play_count = v;
                break;
            case 11:
                if (is(k, "last_played")) f.last_played = v;
                break;
            case 13:
                if (is(k, "play_time_sec")) f.play_time_sec = v;
                break;
            default:
                break;
        }
    }
    return f;
}

void GameRecord::refresh_summary() const {
    const KnownFields f = known_fields();
    RecordSummary& s = m_summary;
    std::string& buf = s.m_texts;
    buf.clear();
    std::string scratch;
    // GameRecord::str's rules, without a copy for the texts stored as strings.
    const auto text_of = [&](const Json* v, const char* key) -> std::string_view {
        if (v == nullptr || v->is_null()) return {};
        if (v->is_string()) return v->get_ref<const std::string&>();
        scratch = str(key);
        return scratch;
    };
    const auto mark = [&](RecordSummary::Text t) { s.m_at[t] = static_cast<std::uint32_t>(buf.size()); };

    std::string name_text;  // a name that is not stored as a string, kept to the end
    std::string_view name = text_of(f.name, "name");
    if (!name.empty() && name.data() == scratch.data()) name = name_text = scratch;
    buf.reserve(2 * name.size() + 64);
    mark(RecordSummary::kLowerName);
    if (is_ascii(name)) {
        for (char c : name) buf.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
        mark(RecordSummary::kNameKey);
        buf.append(buf, s.m_at[RecordSummary::kLowerName], name.size());
    } else {
        const text::NameKey key = text::name_sort_key(name);
        buf += key.lowered;
        mark(RecordSummary::kNameKey);
        if (!is_ascii(key.lowered)) {
            buf += key.folded;
            buf.push_back('\0');
        }
        buf += key.lowered;
    }
    const auto append_lower = [&](std::string_view t) {
        if (is_ascii(t))
            for (char c : t) buf.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
        else
            buf += text::lower(t);
    };
    const std::string_view platform = text_of(f.platform, "platform");
    mark(RecordSummary::kPlatform);
    buf += platform;
    mark(RecordSummary::kLowerPlatform);
    append_lower(platform);
    mark(RecordSummary::kParent);
    if (f.parent && !f.parent->is_null()) {
        if (f.parent->is_string())
            buf += f.parent->get_ref<const std::string&>();
        else
            buf += parent().value_or(std::string());
    }
    mark(RecordSummary::kProfile);
    buf += text_of(f.profile, "profile");
    mark(RecordSummary::kLowerTags);
    append_lower(text_of(f.tags, "tags"));
    mark(RecordSummary::kLastPlayed);
    buf += text_of(f.last_played, "last_played");
    mark(RecordSummary::kName);
    s.m_name_is_lower = name == s.lower_name();
    if (!s.m_name_is_lower) buf += name;
    mark(RecordSummary::kTexts);
    buf.shrink_to_fit();

    s.last_played_missing = f.last_played == nullptr || f.last_played->is_null();
    s.is_folder = s.platform() == kFolderPlatform;
    s.favorite = f.favorite == nullptr ? false
                 : f.favorite->is_boolean() ? f.favorite->get<bool>()
                                            : boolean("favorite");
    const auto number = [&](const Json* v, const char* key) -> long long {
        if (v == nullptr) return 0;
        if (v->is_number_integer()) return v->get<long long>();
        return integer(key, 0);
    };
    s.play_count = number(f.play_count, "play_count");
    s.play_time_sec = number(f.play_time_sec, "play_time_sec");
    s.added_ts = number(f.added_ts, "added_ts");
    m_summary_stale = false;
}

std::string GameRecord::str(const std::string& key) const {
    auto it = m_data.find(key);
    return text_of(it == m_data.end() ? nullptr : &*it);
}

std::string GameRecord::text_of(const Json* value) {
    if (value == nullptr || value->is_null()) return {};
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number() || value->is_boolean() || json::big_integer_text(*value))
        return json::dumps(*value, -1);
    return {};
}

long long GameRecord::integer(const std::string& key, long long fallback) const {
    auto it = m_data.find(key);
    if (it == m_data.end()) return fallback;
    if (it->is_number_integer()) return it->get<long long>();
    if (it->is_number_unsigned()) return static_cast<long long>(it->get<unsigned long long>());
    if (it->is_number_float()) {
        const double d = it->get<double>();
        if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<long long>(d);
        return fallback;
    }
    if (it->is_string()) {
        const auto& s = it->get_ref<const std::string&>();
        long long v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec == std::errc() && p == s.data() + s.size()) return v;
    }
    return fallback;
}

bool GameRecord::boolean(const std::string& key, bool fallback) const {
    auto it = m_data.find(key);
    if (it == m_data.end()) return fallback;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0.0;
    if (it->is_null()) return false;
    if (it->is_string()) return !it->get_ref<const std::string&>().empty();
    return fallback;
}

bool GameRecord::is_null(const std::string& key) const {
    auto it = m_data.find(key);
    return it == m_data.end() || it->is_null();
}

std::optional<std::string> GameRecord::icon() const {
    auto it = m_data.find("icon");
    if (it == m_data.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> GameRecord::parent() const {
    auto it = m_data.find("parent");
    if (it == m_data.end() || it->is_null()) return std::nullopt;
    std::string p = it->is_string() ? it->get<std::string>() : json::dumps(*it, -1);
    if (p.empty()) return std::nullopt;
    return p;
}

GamePtr make_record(const NewRecord& r) {
    Json j = Json::object();
    j["id"] = r.id;
    j["name"] = r.name;
    j["platform"] = r.platform;
    j["command"] = r.command;
    j["args"] = r.args;
    j["workdir"] = r.workdir;
    j["icon"] = r.icon ? Json(*r.icon) : Json(nullptr);
    j["tags"] = r.tags;
    j["profile"] = r.profile;
    j["favorite"] = false;
    j["play_count"] = 0;
    j["play_time_sec"] = 0;
    j["last_played"] = nullptr;
    j["parent"] = r.parent ? Json(*r.parent) : Json(nullptr);
    return std::make_shared<GameRecord>(std::move(j));
}

}  // namespace orvan::library
