#pragma once
// The backup archive of the library: a zip (deflate) holding "games.json" (a copy of DB_FILE)
// and "cache/NAME" for each ".png" thumbnail directly in CACHE_DIR. Restoring writes only
// DB_FILE (atomically, the old file kept as games.json.before-restore and as a history version)
// and files directly in CACHE_DIR. Plain functions over the file system, any one thread at a
// time (the window runs them off the UI thread).

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/utils/paths.h"

namespace orvan::library {

// The largest members restore accepts: a library file, and a thumbnail.
inline constexpr std::uint64_t kMaxLibraryMember = 256ull << 20;
inline constexpr std::uint64_t kMaxThumbnailMember = 32ull << 20;
// The most that one restore reads (all the members it writes together).
inline constexpr std::uint64_t kMaxRestoreTotal = 1ull << 30;

struct ArchiveResult {
    std::string error;  // French text of the failure (the box's last line); empty on success
    bool library = false;  // "games.json" was written (backup) or restored
    int thumbnails = 0;    // thumbnails written or restored
    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
};

// "games.json.before-restore" beside DB_FILE: the library a restore replaced.
std::filesystem::path before_restore_file(const std::filesystem::path& db_file);

// Creates the archive at `zip_file` (replacing any file there; written aside and renamed, so a
// failure leaves what was there).
ArchiveResult backup_to_zip(const paths::AppPaths& paths, const std::filesystem::path& zip_file);

// Restores an archive. Nothing is written when the file is not a readable zip, when its
// "games.json" is not a readable library or when a member (or all of them) is larger than the limits above.
// A member "cache/…png" is written into CACHE_DIR under the last component of its name (after
// the last "/" or "\"), so no name reaches outside; other members are ignored.
ArchiveResult restore_from_zip(const paths::AppPaths& paths, const std::filesystem::path& zip_file);

// The last component of a member name below "cache/" ending with ".png"; empty when the member
// is not a thumbnail or its name cannot be a plain file name.
std::string thumbnail_member_leaf(const std::string& member);

}  // namespace orvan::library
