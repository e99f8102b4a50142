#include "core/library/game_record.h"

#include <charconv>
#include <cmath>

namespace orvan::library {

std::string GameRecord::str(const std::string& key) const {
    auto it = m_data.find(key);
    if (it == m_data.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number() || it->is_boolean() || json::big_integer_text(*it))
        return json::dumps(*it, -1);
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
