/*
 * Saves the library file and its thumbnails to a zip, and restores them from one. Saving queues
 * the files on a libzip archive, which reads and writes them when it is closed. Restoring loads
 * and checks every wanted member in memory first, then writes the thumbnails and, last, the
 * library, once the current one has been kept. Failures pass through one helper that logs them and
 * returns them in the result.
 */
#include "core/library/backup.h"


#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "core/library/history.h"
#include "core/library/store.h"
#include "core/library/zip_library.h"
#include "core/logging/log.h"
#include "core/utils/files.h"

namespace orvan::library {

namespace fs = std::filesystem;

namespace {

const log::Logger& logger() {
    static const log::Logger l = log::get("backup");
    return l;
}

// `ok` must be tested before libzip is called through this table; the save and the restore both do
// so before opening an archive.
const ZipLibrary& zl() {
    return zip_library();
}

// Discards instead of closing, so an early return drops the archive without writing the queued
// changes.
struct ZipClose {
    void operator()(zip_t* z) const { zl().zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipClose>;

struct ZipFileClose {
    void operator()(zip_file_t* f) const { zl().zip_fclose(f); }
};

std::string zip_error_text(int code) {
    switch (code) {
        case ZIP_ER_NOZIP: return "ce fichier n'est pas une archive zip";
        case ZIP_ER_INCONS: return "l'archive zip est incohérente ou tronquée";
        case ZIP_ER_OPEN:
        case ZIP_ER_READ: return "lecture de l'archive impossible";
        case ZIP_ER_NOENT: return "l'archive n'existe pas";
        default: break;
    }
    // Codes without a wording of their own use libzip's text. That text can belong to the error
    // object, so it is copied into `text` before `zip_error_fini`.
    zip_error_t e;
    zl().zip_error_init_with_code(&e, code);
    std::string text = std::string("archive zip illisible (") + zl().zip_error_strerror(&e) + ")";
    zl().zip_error_fini(&e);
    return text;
}

std::string zip_error_text(zip_error_t* e) {
    const int code = zl().zip_error_code_zip(e);
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) return zip_error_text(code);
    return std::string("écriture de l'archive impossible (") + zl().zip_error_strerror(e) + ")";
}

// A zip holding no member: the end-of-central-directory record alone.
constexpr std::string_view kEmptyZip{"PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22};

// ".png" files directly in the folder, by name.
std::vector<fs::path> thumbnails_in(const fs::path& dir) {
    // A missing or unreadable folder sets `ec` and gives an empty list instead of an error.
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        // The comparison is exact, so a name ending in ".PNG" is left out.
        if (it->path().extension() == ".png" && it->is_regular_file(e2)) out.push_back(it->path());
    }
    // Directory order is unspecified; sorting gives the members a stable order in the archive.
    std::sort(out.begin(), out.end());
    return out;
}

// `r` keeps what was reached before the failure: an error after three restored thumbnails still
// reports three.
ArchiveResult fail(ArchiveResult r, const std::string& what, std::string error) {
    const std::string exc = "RuntimeError: " + error;
    logger().log(log::Level::Error, what + " : " + error, &exc);
    r.error = std::move(error);
    return r;
}

// Reads a whole member whose declared size is `size`; none (and why) when it cannot be read
// completely or holds more than it declares.
std::optional<std::string> read_member(zip_t* za, zip_uint64_t index, zip_uint64_t size,
                                       const std::string& name, std::string& error) {
    std::unique_ptr<zip_file_t, ZipFileClose> f(zl().zip_fopen_index(za, index, 0));
    if (!f) {
        error = "membre " + name + " illisible (" + zip_error_text(zl().zip_get_error(za)) + ")";
        return std::nullopt;
    }
    // The caller has already held `size` to its limit, which bounds this allocation.
    std::string out(static_cast<size_t>(size), '\0');
    size_t got = 0;
    // `zip_fread` may give fewer bytes than asked. A result of 0 or below ends the loop, and the
    // length test after it reports the shortfall.
    while (got < out.size()) {
        const zip_int64_t n = zl().zip_fread(f.get(), out.data() + got, out.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    char extra;
    // Asks for one byte past the declared size. Anything but 0 refuses the member: 1 means it
    // holds more than it declares, a negative value that reading failed.
    if (got != out.size() || zl().zip_fread(f.get(), &extra, 1) != 0) {
        error = "membre " + name + " tronqué ou corrompu";
        return std::nullopt;
    }
    return out;
}

// `file` with `suffix` (ASCII) added to its name.
fs::path with_suffix(fs::path file, const char* suffix) {
    // `+=` extends the last name without a separator, so "games.json" with ".tmp" gives
    // "games.json.tmp"; `/=` would make it a file inside a folder.
    file += suffix;
    return file;
}

}  // namespace

fs::path before_restore_file(const fs::path& db_file) {
    return with_suffix(db_file, ".before-restore");
}

std::string thumbnail_member_leaf(const std::string& member) {
    constexpr std::string_view kDir = "cache/", kExt = ".png";
    // The length test comes first: it keeps the suffix position from wrapping below zero and the
    // prefix from overlapping the suffix. "cache/.png", at 10 characters, is the shortest name
    // accepted.
    if (member.size() < kDir.size() + kExt.size() || member.compare(0, kDir.size(), kDir) != 0 ||
        member.compare(member.size() - kExt.size(), kExt.size(), kExt) != 0)
        return {};
    // Keeps just the last component, with either slash as separator, so "cache/../../x.png" gives
    // "x.png". The prefix guarantees that a slash is found.
    const size_t cut = member.find_last_of("/\\");
    std::string leaf = member.substr(cut + 1);
    // A drive letter or a stream name would make the name reach elsewhere on Windows.
    if (leaf.find(':') != std::string::npos || leaf.find('\0') != std::string::npos) return {};
    return leaf;
}

ArchiveResult backup_to_zip(const paths::AppPaths& paths, const fs::path& zip_file) {
    ArchiveResult r;
    const std::string what = "Échec de la sauvegarde vers " + paths::to_utf8(zip_file);
    std::error_code ec;
    const bool have_db = fs::is_regular_file(paths.db_file, ec);
    const auto thumbs = thumbnails_in(paths.cache_dir);
    // libzip writes no file for an archive without members, so an empty backup is written by hand.
    // This branch comes before the `ok` test and works even when libzip is unavailable.
    if (!have_db && thumbs.empty()) {
        const files::WriteResult w =
            files::write_atomic(zip_file, with_suffix(zip_file, ".tmp"), kEmptyZip);
        if (!w) return fail(r, what, w.reason() + " : " + w.error);
        return r;
    }
    if (!zl().ok) return fail(r, what, zl().error);
    int code = 0;
    // libzip takes its file names in UTF-8 on every system.
    ZipPtr za(zl().zip_open(paths::to_utf8(zip_file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!za) return fail(r, what, zip_error_text(code));
    auto add = [&](const fs::path& file, const std::string& name) -> bool {
        // Records the path, with -1 meaning up to the end of the file. The content is read when
        // the archive is closed, so the file must stay in place until then.
        zip_source_t* src = zl().zip_source_file(za.get(), paths::to_utf8(file).c_str(), 0, -1);
        if (!src) return false;
        const zip_int64_t idx = zl().zip_file_add(za.get(), name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // The archive takes over the source only when the add succeeds; after a failure it is
        // still ours to free.
        if (idx < 0) {
            zl().zip_source_free(src);
            return false;
        }
        return zl().zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0) == 0;
    };
    if (have_db) {
        // The member has this name whatever `db_file` is called, because the restore looks for
        // exactly "games.json".
        if (!add(paths.db_file, "games.json")) return fail(r, what, zip_error_text(zl().zip_get_error(za.get())));
        r.library = true;
    }
    for (const fs::path& t : thumbs) {
        if (!add(t, "cache/" + paths::to_utf8(t.filename())))
            return fail(r, what, zip_error_text(zl().zip_get_error(za.get())));
        ++r.thumbnails;
    }
    // The queued files are read, compressed and written here, so a vanished file or a full disk
    // shows up at this point. A failed close leaves the archive open, and `za` then discards it.
    if (zl().zip_close(za.get()) != 0) return fail(r, what, zip_error_text(zl().zip_get_error(za.get())));
    // A successful close has already freed the archive; without the release, the deleter would
    // free it a second time.
    za.release();
    logger().info("Sauvegarde écrite : {} ({} vignettes)", paths::to_utf8(zip_file), r.thumbnails);
    return r;
}

ArchiveResult restore_from_zip(const paths::AppPaths& paths, const fs::path& zip_file) {
    ArchiveResult r;
    const std::string what = "Échec de la restauration depuis " + paths::to_utf8(zip_file);
    if (!zl().ok) return fail(r, what, zl().error);
    int code = 0;
    // ZIP_CHECKCONS adds stricter consistency checks on opening, and an archive that fails them is
    // refused before a member is read.
    ZipPtr za(zl().zip_open(paths::to_utf8(zip_file).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!za) return fail(r, what, zip_error_text(code));

    // Everything is read and checked before anything is written.
    std::optional<std::string> library;
    std::vector<std::pair<std::string, std::string>> thumbs;  // leaf, bytes
    std::uint64_t total = 0;
    const zip_int64_t n = zl().zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zl().zip_stat_init(&st);
        if (zl().zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return fail(r, what, zip_error_text(zl().zip_get_error(za.get())));
        const std::string name = st.name;
        // The first "games.json" is the library. A second one fails this test, is not a thumbnail
        // either, and is skipped.
        const bool is_library = name == "games.json" && !library;
        const std::string leaf = is_library ? std::string() : thumbnail_member_leaf(name);
        // Unrelated members are ignored and do not count towards the size limits.
        if (!is_library && leaf.empty()) continue;
        // The declared size drives both limits and the read buffer, so a member without one cannot
        // be accepted.
        if (!(st.valid & ZIP_STAT_SIZE)) return fail(r, what, "taille du membre " + name + " inconnue");
        const std::uint64_t limit = is_library ? kMaxLibraryMember : kMaxThumbnailMember;
        if (st.size > limit)
            return fail(r, what,
                        "le membre " + name + " est trop volumineux (" + std::to_string(st.size) +
                            " octets, au plus " + std::to_string(limit) + ")");
        // Adding up declared sizes is enough, because `read_member` refuses a member that holds
        // more than it declares. The sum is tested before the member is read into memory.
        total += st.size;
        if (total > kMaxRestoreTotal)
            return fail(r, what, "l'archive est trop volumineuse (plus de " + std::to_string(kMaxRestoreTotal) +
                                     " octets à restaurer)");
        std::string error;
        auto bytes = read_member(za.get(), static_cast<zip_uint64_t>(i), st.size, name, error);
        if (!bytes) return fail(r, what, error);
        if (is_library) {
            // Parsing serves as a check alone: the library is later written from the archive's own
            // bytes, not from the parsed form.
            if (!parse_library(*bytes, error))
                return fail(r, what, "games.json n'est pas une bibliothèque lisible (" + error + ")");
            library = std::move(bytes);
        } else {
            thumbs.emplace_back(leaf, std::move(*bytes));
        }
    }

    std::error_code ec;
    if (!thumbs.empty()) {
        fs::create_directories(paths.cache_dir, ec);
        // Thumbnails come before the library, so a failure here leaves the current library
        // untouched, though thumbnails already written stay. Members such as "cache/x.png" and
        // "cache/a/x.png" share the leaf "x.png", and the later one wins. Existing thumbnails that
        // the archive lacks are kept.
        for (const auto& [leaf, bytes] : thumbs) {
            const fs::path target = paths.cache_dir / paths::from_utf8(leaf);
            const files::WriteResult w = files::write_atomic(target, with_suffix(target, ".restore.tmp"), bytes);
            if (!w) return fail(r, what, w.reason() + " : " + w.error);
            ++r.thumbnails;
        }
    }
    if (library) {
        // `keep_version` gives an error text, empty on success. It must run while `db_file` still
        // holds the current library, and a failure stops the restore before that file is replaced.
        if (std::string kept = history::keep_version(paths.db_file, history::Reason::Restore); !kept.empty())
            return fail(r, what, "la bibliothèque actuelle n'a pas pu être conservée (" + kept + ")");
        std::string old;
        // Also copies the current library beside itself under one fixed name, so the copy is that
        // of the latest restore. Without a current library there is nothing to copy.
        if (fs::is_regular_file(paths.db_file, ec) && files::read_all(paths.db_file, old)) {
            const fs::path aside = before_restore_file(paths.db_file);
            const files::WriteResult w = files::write_atomic(aside, with_suffix(aside, ".tmp"), old);
            if (!w) return fail(r, what, "copie de l'ancienne bibliothèque impossible (" + w.reason() + ")");
        }
        fs::create_directories(paths.db_file.parent_path(), ec);
        // Replaces the library as the last write, through the same temporary name that the library
        // store uses for this file.
        const files::WriteResult w =
            files::write_atomic(paths.db_file, LibraryStore(paths.db_file).tmp_file(), *library);
        if (!w) return fail(r, what, w.reason() + " : " + w.error);
        r.library = true;
    }
    logger().info("Restauration depuis {} : bibliothèque {}, {} vignettes", paths::to_utf8(zip_file),
                  r.library ? "remplacée" : "inchangée", r.thumbnails);
    return r;
}

}  // namespace orvan::library
