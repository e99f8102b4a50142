#pragma once
// One library entry, a game or a folder: a JSON object whose fields keep their order and whose
// unknown fields are kept, with a compact summary of the fields the library view reads (made
// again after any change). Records are shared by pointer between the library, the view and the
// dialogs; only the UI thread touches the library's records.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.h"

namespace orvan::library {

using Json = json::Json;

inline constexpr const char* kFolderPlatform = "Folder";

// The record's fields the library view reads, typed, with their texts end to end in one buffer:
// what the filter pass and the sorts look at, side by side. Texts follow GameRecord::str's rules.
class RecordSummary {
public:
    std::string_view lower_name() const { return text(kLowerName); }
    // The key names sort by (text::name_sort_key's order as bytes): the lower-cased name when it
    // is ASCII, else the accent-free folded name, a NUL and the lower-cased name.
    std::string_view name_key() const { return text(kNameKey); }
    std::string_view platform() const { return text(kPlatform); }
    std::string_view parent() const { return text(kParent); }  // "" at the library root
    std::string_view profile() const { return text(kProfile); }  // as stored ("" for none)
    std::string_view platform_lower() const { return text(kLowerPlatform); }
    std::string_view tags_lower() const { return text(kLowerTags); }
    std::string_view last_played() const { return text(kLastPlayed); }
    // The name as stored (the lower-cased one when they are the same).
    std::string_view name() const { return m_name_is_lower ? lower_name() : text(kName); }
    bool last_played_missing = true;  // null or absent
    bool favorite = false;
    bool is_folder = false;
    long long play_count = 0;
    long long play_time_sec = 0;
    long long added_ts = 0;

private:
    friend class GameRecord;
    enum Text {
        kLowerName,
        kNameKey,
        kPlatform,
        kLowerPlatform,
        kParent,
        kProfile,
        kLowerTags,
        kLastPlayed,
        kName,
        kTexts
    };
    std::string_view text(Text t) const {
        return std::string_view(m_texts).substr(m_at[t], m_at[t + 1] - m_at[t]);
    }
    std::string m_texts;
    std::uint32_t m_at[kTexts + 1] = {};
    bool m_name_is_lower = false;
};

// Where the known fields sit in a record's object, found in one walk over its keys; a field is
// none when absent. Valid until the record changes.
struct KnownFields {
    const Json* id = nullptr;
    const Json* command = nullptr;
    const Json* name = nullptr;
    const Json* platform = nullptr;
    const Json* tags = nullptr;
    const Json* profile = nullptr;
    const Json* parent = nullptr;
    const Json* favorite = nullptr;
    const Json* play_count = nullptr;
    const Json* last_played = nullptr;
    const Json* play_time_sec = nullptr;
    const Json* added_ts = nullptr;
};

// A process-wide counter: each value is handed out once (record revisions).
inline std::atomic<std::uint64_t>& record_revision_counter() {
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}
inline std::uint64_t next_record_revision() {
    return record_revision_counter().fetch_add(1, std::memory_order_relaxed) + 1;
}
// The last revision handed out: the same while no record anywhere was made or changed.
inline std::uint64_t last_record_revision() {
    return record_revision_counter().load(std::memory_order_relaxed);
}

class GameRecord {
public:
    GameRecord() : m_data(Json::object()) {}
    explicit GameRecord(Json data) : m_data(std::move(data)) {}
    GameRecord(const GameRecord& other) : m_data(other.m_data) {}
    GameRecord& operator=(const GameRecord& other) {
        m_data = other.m_data;
        m_summary_stale = true;
        m_revision = next_record_revision();
        return *this;
    }

    // Text of a field: the text itself, a number written out, "" for null, missing or others.
    std::string str(const std::string& key) const;
    // The same rule for a field's value (none: missing).
    static std::string text_of(const Json* value);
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
    void set(const std::string& key, Json value) {
        m_summary_stale = true;
        m_revision = next_record_revision();
        m_data[key] = std::move(value);
    }
    void erase(const std::string& key) {
        m_summary_stale = true;
        m_revision = next_record_revision();
        m_data.erase(key);
    }

    const Json& data() const { return m_data; }
    // For a change: the summary is made again on its next read, so a change through this
    // reference is made before the record is read again (filtered, sorted, counted).
    Json& data() {
        m_summary_stale = true;
        m_revision = next_record_revision();
        return m_data;
    }
    // Changes with every change of the fields (set, erase, the writable data()); never the same
    // for two records or two versions of one record: what the saved text of a record is keyed on.
    std::uint64_t revision() const { return m_revision; }

    // The summary of the current fields, made on first read after a change (on the thread that
    // owns the record: a stale record is not to be read from two threads at once).
    const RecordSummary& summary() const {
        if (m_summary_stale) refresh_summary();
        return m_summary;
    }
    bool summary_stale() const { return m_summary_stale; }
    KnownFields known_fields() const;

private:
    void refresh_summary() const;

    Json m_data;
    mutable RecordSummary m_summary;
    mutable bool m_summary_stale = true;
    std::uint64_t m_revision = next_record_revision();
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
