/*
 * Keeps copies of a library file in a "history" folder beside it and puts one back on request. The
 * folder itself is the only state: every call lists it afresh, and a file's name carries its local
 * time, a sequence number and the reason it was kept. Keeping a version reads the library file,
 * skips it when its bytes equal the newest copy, writes it under a new name and then prunes.
 * Restoring numbers the versions from the newest, checks that the chosen one parses, keeps the
 * current file through the same path and only then overwrites it.
 */
#include "core/library/history.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "core/library/store.h"
#include "core/logging/log.h"
#include "core/utils/clock.h"
#include "core/utils/files.h"

namespace orvan::library::history {

namespace fs = std::filesystem;

namespace {

const log::Logger& logger() {
    static const log::Logger l = log::get("library");
    return l;
}

constexpr std::string_view kPrefix = "games-";
constexpr std::string_view kSuffix = ".json";
// "games-" + YYYYMMDD-HHMMSS-NNN + "-": the reason starts here.
constexpr size_t kReasonAt = 26;

// An empty text is refused explicitly, because all_of alone is true for an empty range.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The stamp "YYYYMMDD-HHMMSS-NNN" of a version file's name; empty for any other name.
std::string stamp_of(const std::string& name) {
    // The size test comes first: a longer name than 26 + 5 characters guarantees a reason of at
    // least one character and keeps the fixed positions read below in range.
    if (name.size() <= kReasonAt + kSuffix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return {};
    // From position 6, 26 - 6 - 1 = 19 characters: 8 digits, a dash, 6 digits, a dash, 3 digits.
    const std::string stamp = name.substr(kPrefix.size(), kReasonAt - kPrefix.size() - 1);
    if (!all_digits(stamp.substr(0, 8)) || stamp[8] != '-' || !all_digits(stamp.substr(9, 6)) ||
        stamp[15] != '-' || !all_digits(stamp.substr(16, 3)) || name[kReasonAt - 1] != '-')
        return {};
    return stamp;
}

// Version files, newest first (their names sort as their stamps).
std::vector<fs::path> version_files(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    // A missing folder sets `ec`, so the loop does not run and the list is empty; an error midway
    // ends the walk with the files found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2)) continue;
        if (!stamp_of(it->path().filename().string()).empty()) out.push_back(it->path());
    }
    // The stamp has a fixed width, so comparing names as text compares times, then sequence
    // numbers; the reason only matters between equal stamps.
    std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() > b.filename().string();
    });
    return out;
}

std::string today_stamp() {
    return clock::format_local(std::chrono::system_clock::now(), "%Y%m%d");
}

// With 21 files, only index 20, the oldest, is removed. A failed removal is ignored; the file is
// listed again, and tried again, after the next kept version.
void drop_oldest(const fs::path& dir) {
    const auto files = version_files(dir);
    for (size_t i = kKeptVersions; i < files.size(); ++i) {
        std::error_code ec;
        fs::remove(files[i], ec);
    }
}

}  // namespace

std::string reason_key(Reason reason) {
    switch (reason) {
        case Reason::Daily: return "daily";
        case Reason::Restore: return "restore";
        case Reason::Dedup: return "dedup";
        case Reason::Delete: return "delete";
        case Reason::HistoryRestore: return "history-restore";
    }
    // Reached only for a value outside the enumerators; the name still gets a non-empty reason,
    // which stamp_of requires.
    return "daily";
}

fs::path history_dir(const fs::path& db_file) {
    return db_file.parent_path() / "history";
}

std::string keep_version(const fs::path& db_file, Reason reason) {
    std::error_code ec;
    if (!fs::is_regular_file(db_file, ec)) return {};
    std::string content;
    if (!files::read_all(db_file, content))
        return files::errno_text(errno, db_file);
    const fs::path dir = history_dir(db_file);
    const auto existing = version_files(dir);
    // Only the newest version is compared, so content equal to an older one is kept again. When
    // the newest cannot be read, the current file is kept.
    if (!existing.empty()) {
        std::string newest;
        if (files::read_all(existing.front(), newest) && newest == content) return {};
    }
    fs::create_directories(dir, ec);
    const std::string second = clock::format_local(std::chrono::system_clock::now(), "%Y%m%d-%H%M%S");
    // Same second: the next number, so that names keep sorting as the versions were kept.
    int seq = 0;
    // With numbers 000 and 001 already taken in this second, `seq` becomes 2 and the name gets
    // "002"; with none it stays 0.
    for (const auto& f : existing) {
        const std::string s = stamp_of(f.filename().string());
        if (s.compare(0, second.size(), second) == 0) seq = std::max(seq, std::stoi(s.substr(16, 3)) + 1);
    }
    char seq_text[16];
    // Capped at three digits: a fourth would shift the dash and stamp_of would no longer recognise
    // the file.
    std::snprintf(seq_text, sizeof seq_text, "%03d", std::min(seq, 999));
    const fs::path file = dir / (std::string(kPrefix) + second + "-" + seq_text + "-" + reason_key(reason) +
                                 std::string(kSuffix));
    // The temporary name does not have the version pattern, so one left behind is neither listed
    // nor counted by the pruning.
    const files::WriteResult r = files::write_atomic(file, dir / "version.tmp", content);
    if (!r) {
        logger().warning("Version de la bibliothèque non conservée ({}) : {}", r.reason(), r.error);
        return r.error;
    }
    // Pruning comes after the successful write, so a failed one costs no older version.
    drop_oldest(dir);
    return {};
}

// A version kept today for another reason also counts, since only the newest stamp's first eight
// digits are compared. The result is dropped: a failure here does not stop the caller's save.
void keep_daily_version(const fs::path& db_file) {
    const auto files = version_files(history_dir(db_file));
    if (!files.empty() && stamp_of(files.front().filename().string()).substr(0, 8) == today_stamp()) return;
    (void)keep_version(db_file, Reason::Daily);
}

// Reads and parses every version to count its entries. Numbers are positions in the current
// listing, so keeping another version shifts them.
std::vector<Version> list_versions(const fs::path& db_file) {
    std::vector<Version> out;
    int number = 0;
    for (const fs::path& f : version_files(history_dir(db_file))) {
        const std::string name = f.filename().string();
        const std::string s = stamp_of(name);
        Version v;
        v.number = ++number;
        v.file = f;
        v.date = s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(9, 2) +
                 ":" + s.substr(11, 2) + ":" + s.substr(13, 2);
        // For "dedup" the name has 36 characters: 36 - 26 - 5 = 5 are taken from position 26.
        v.reason = name.substr(kReasonAt, name.size() - kReasonAt - kSuffix.size());
        std::string content, error;
        if (files::read_all(f, content))
            if (auto records = parse_library(content, error)) v.records = static_cast<long long>(records->size());
        out.push_back(std::move(v));
    }
    return out;
}

std::string restore_version(const fs::path& db_file, int number) {
    const auto versions = list_versions(db_file);
    if (number < 1 || number > static_cast<int>(versions.size()))
        return "la version " + std::to_string(number) + " n'existe pas (" + std::to_string(versions.size()) +
               " versions conservées)";
    const Version& v = versions[static_cast<size_t>(number - 1)];
    // The content is read into memory before the current file is kept, because that step can prune
    // the oldest version, possibly the very one being restored.
    std::string content, error;
    if (!files::read_all(v.file, content)) return "lecture impossible : " + v.file.string();
    if (!parse_library(content, error))
        return "la version " + std::to_string(number) + " n'est pas une bibliothèque lisible (" + error + ")";
    // Without a kept copy of the current file the restore stops here, with the library file
    // untouched. An empty text also covers a current file that is missing or already the newest
    // version.
    if (std::string kept = keep_version(db_file, Reason::HistoryRestore); !kept.empty())
        return "la version actuelle n'a pas pu être conservée (" + kept + ")";
    // The version's bytes are written back as they were read; the parse above serves only as a
    // check.
    const files::WriteResult r = files::write_atomic(db_file, LibraryStore(db_file).tmp_file(), content);
    if (!r) return r.reason() + " : " + r.error;
    return {};
}

void remove_all(const fs::path& db_file) {
    std::error_code ec;
    fs::remove_all(history_dir(db_file), ec);
}

}  // namespace orvan::library::history
