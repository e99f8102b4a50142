#pragma once
// One library entry, a game or a folder: a JSON object whose fields keep their order and whose
// unknown fields are kept. Records are shared by pointer between the library, the view and the
// dialogs; only the UI thread touches the library's records.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.h"

namespace orvan::library {

using Json = json::Json;

inline constexpr const char* kFolderPlatform = "Folder";

class GameRecord {
public:
    GameRecord() : m_data(Json::object()) {}
    explicit GameRecord(Json data) : m_data(std::move(data)) {}

    // Text of a field: the text itself, a number written out, "" for null, missing or others.
    std::string str(const std::string& key) const;
    // Whole number of a field (a float is truncated, a numeric text parsed); `fallback` otherwise.
    long long integer(const std::string& key, long long fallback = 0) const;
    bool boolean(const std::string& key, bool fallback = false) const;
    bool has(const std::string& key) const { return m_data.contains(key); }
    bool is_null(const std::string& key) const;

    std::string id() const { return str("id"); }
    std::string name() const { return str("name"); }
    std::string platform() const { return str("platform"); }
    std::string command() const { return str("command"); }
    std::string args() const { return str("args"); }
    std::string workdir() const { return str("workdir"); }
    std::string tags() const { return str("tags"); }
    std::string profile() const { return str("profile"); }
    // The icon's path; no value when null or absent.
    std::optional<std::string> icon() const;
    // The containing folder's id; no value at the library root (null, "" or absent).
    std::optional<std::string> parent() const;
    bool favorite() const { return boolean("favorite"); }
    long long play_count() const { return integer("play_count"); }
    long long play_time_sec() const { return integer("play_time_sec"); }
    bool is_folder() const { return platform() == kFolderPlatform; }

    // Sets a field in place (keeps its position) or appends it at the end.
    void set(const std::string& key, Json value) { m_data[key] = std::move(value); }
    void erase(const std::string& key) { m_data.erase(key); }

    const Json& data() const { return m_data; }
    Json& data() { return m_data; }

private:
    Json m_data;
};

using GamePtr = std::shared_ptr<GameRecord>;
using Games = std::vector<GamePtr>;

struct NewRecord {
    std::string id;
    std::string name;
    std::string platform;
    std::string command;
    std::string args;
    std::string workdir;
    std::optional<std::string> icon;
    std::string tags;
    std::string profile = "All";
    std::optional<std::string> parent;
};

// A record with the fourteen fields of every created record, in their order:
// id, name, platform, command, args, workdir, icon, tags, profile, favorite, play_count,
// play_time_sec, last_played, parent.
GamePtr make_record(const NewRecord& r);

// `_is_folder`: the record is a folder.
inline bool _is_folder(const GameRecord& g) { return g.is_folder(); }

}  // namespace orvan::library
