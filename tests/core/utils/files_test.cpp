// Saves under faults: a full or read-only disk, a refused rename, leftovers of killed saves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "core/library/store.h"
#include "core/utils/files.h"
#include "core/utils/prefs.h"
#include "support/log_capture.h"
#include "support/scratch_mount.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan;
using orvan::testing::fill_disk;
using orvan::testing::read_text;
using orvan::testing::ScratchMount;
using orvan::testing::TestEnv;
using orvan::testing::write_text;

namespace {

library::Games records(int n, const std::string& name) {
    library::Games g;
    for (int i = 0; i < n; ++i)
        g.push_back(library::make_record(
            {.id = "id-" + std::to_string(i), .name = name + " " + std::to_string(i), .platform = "GOG"}));
    return g;
}

// One file the program saves, written through its own store.
struct Saver {
    const char* what;
    std::function<files::WriteResult(const fs::path& dir, const std::string& payload)> save;
    const char* file;  // its name in `dir`
};

const Saver kSavers[] = {
    {"library",
     [](const fs::path& dir, const std::string& payload) {
         return library::LibraryStore(dir / "games.json").save_db(records(200, payload));
     },
     "games.json"},
    {"preferences",
     [](const fs::path& dir, const std::string& payload) {
         return prefs::PrefsStore(dir / "prefs.json").write({{"search", payload}, {"big", std::string(60000, 'p')}});
     },
     "prefs.json"},
    {"steam cache (any other file)",
     [](const fs::path& dir, const std::string& payload) {
         return files::write_atomic(dir / "steam_cache.json", dir / "steam_cache.json.tmp-1",
                                    payload + std::string(60000, 'c'));
     },
     "steam_cache.json"},
};

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(FailedSaves, AFullDiskLeavesEveryFileExactlyAsItWasAndSaysSo) {
    for (const Saver& s : kSavers) {
        TestEnv env;
        const fs::path dir = env.root() / "disk";
        auto disk = ScratchMount::tmpfs(dir, 256 * 1024);
        ORVAN_REQUIRE_MOUNT(disk);
        ASSERT_TRUE(s.save(dir, "Ancien")) << s.what;
        const std::string before = read_text(dir / s.file);
        fill_disk(dir, 16 * 1024);  // less room than the new content needs

        orvan::testing::LogCapture capture;
        const files::WriteResult r = s.save(dir, "Nouveau nom bien plus long que l'ancien");
        EXPECT_FALSE(r) << s.what;
        EXPECT_EQ(r.code, ENOSPC) << s.what;
        EXPECT_EQ(r.reason(), "disque plein");
        EXPECT_EQ(read_text(dir / s.file), before) << s.what << ": the only good copy is untouched";
        for (const auto& name : names_in(dir))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << s.what << ": " << name << " left behind";
        if (std::string(s.what) == "library") {
            EXPECT_NE(capture.text().find("[Errno 28]"), std::string::npos) << "the errno text is in the log";
            EXPECT_NE(capture.text().find("disque plein"), std::string::npos);
        }
    }
}

TEST(FailedSaves, AReadOnlyDiskIsReportedAsSuch) {
    TestEnv env;
    const fs::path dir = env.root() / "disk";
    auto disk = ScratchMount::tmpfs(dir, 256 * 1024);
    ORVAN_REQUIRE_MOUNT(disk);
    library::LibraryStore store(dir / "games.json");
    ASSERT_TRUE(store.save_db(records(3, "Jeu")));
    const std::string before = read_text(store.file());
    ASSERT_TRUE(disk.set_read_only(true));
    const auto r = store.save_db(records(5, "Autre"));
    EXPECT_EQ(r.code, EROFS);
    EXPECT_EQ(r.reason(), "support en lecture seule");
    EXPECT_EQ(read_text(store.file()), before);
    ASSERT_TRUE(disk.set_read_only(false));
}

TEST(FailedSaves, WordsForEachCause) {
    const std::pair<int, const char*> cases[] = {
        {ENOSPC, "disque plein"},
#ifdef EDQUOT
        {EDQUOT, "disque plein"},
#endif
        {EROFS, "support en lecture seule"},
        {EACCES, "permission refusée"}, {EPERM, "permission refusée"}, {EXDEV, "erreur système 18"},
    };
    for (const auto& [code, words] : cases) EXPECT_EQ(files::failure_reason(code), words) << code;
}

// A file bound over the target: the temp file is complete but rename() answers EBUSY.
TEST(FailedSaves, ARefusedRenameWritesInPlaceOnlyWhenTheNewContentFits) {
    TestEnv env;
    const fs::path dir = env.root() / "disk";
    auto disk = ScratchMount::tmpfs(dir, 256 * 1024);
    ORVAN_REQUIRE_MOUNT(disk);
    const fs::path target = dir / "games.json", source = dir / "bound.json";
    write_text(target, "");
    write_text(source, std::string(20000, 'a'));
    auto bound = ScratchMount::bind(source, target);
    ORVAN_REQUIRE_MOUNT(bound);

    // Room enough: the new content replaces the old one in the file itself.
    ASSERT_TRUE(files::write_atomic(target, dir / "games.json.tmp", std::string(30000, 'b')));
    EXPECT_EQ(read_text(target), std::string(30000, 'b'));
    EXPECT_FALSE(fs::exists(dir / "games.json.tmp"));
    // Shorter content: no tail of the old one is left.
    ASSERT_TRUE(files::write_atomic(target, dir / "games.json.tmp", "court"));
    EXPECT_EQ(read_text(target), "court");

    // The temp file fits but the file itself cannot grow: nothing of the old content is lost.
    write_text(target, std::string(60000, 'c'));
    fill_disk(dir, 100 * 1024);
    const auto r = files::write_atomic(target, dir / "games.json.tmp", std::string(90000, 'd'));
    EXPECT_EQ(r.code, ENOSPC);
    EXPECT_EQ(read_text(target), std::string(60000, 'c'));
    EXPECT_FALSE(fs::exists(dir / "games.json.tmp"));
}

TEST(Saves, LeftoversOfAKilledSaveNeverBlockNorRedirectTheNext) {
    TestEnv env;
    const fs::path dir = env.root() / "data";
    fs::create_directories(dir);
    const fs::path target = dir / "prefs.json", tmp = dir / "prefs.json.tmp";
    const fs::path elsewhere = env.root() / "ailleurs.txt";
    write_text(elsewhere, "à garder");
    struct Leftover {
        const char* what;
        std::function<void()> make;
    };
    const Leftover cases[] = {
        {"half-written file", [&] { write_text(tmp, "{\"a\": "); }},
        {"read-only file", [&] { write_text(tmp, "x"); fs::permissions(tmp, fs::perms::owner_read); }},
        {"empty folder", [&] { fs::create_directory(tmp); }},
#ifndef _WIN32  // the C++ runtime of mingw-w64 makes no symbolic links
        {"link to another file", [&] { fs::create_symlink(elsewhere, tmp); }},
#endif
    };
    for (const auto& c : cases) {
        c.make();
        ASSERT_TRUE(prefs::PrefsStore(target).write({{"k", c.what}})) << c.what;
        EXPECT_EQ(read_text(target), std::string("{\n  \"k\": \"") + c.what + "\"\n}") << c.what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp))) << c.what;
        EXPECT_FALSE(fs::is_symlink(target)) << c.what;
    }
    EXPECT_EQ(read_text(elsewhere), "à garder");

    // Uniquely named temp files: those of a killed writer go, a running writer's stay.
    const fs::path cache = dir / "steam_cache.json";
    write_text(dir / "steam_cache.json.tmp-old", "x");
    write_text(dir / "steam_cache.json.tmp-new", "y");
    write_text(dir / "steam_cache.json.other", "z");
    fs::last_write_time(dir / "steam_cache.json.tmp-old", fs::file_time_type::clock::now() - std::chrono::hours(1));
    files::remove_stale_temps(cache, ".tmp-");
    EXPECT_FALSE(fs::exists(dir / "steam_cache.json.tmp-old"));
    EXPECT_TRUE(fs::exists(dir / "steam_cache.json.tmp-new"));
    EXPECT_TRUE(fs::exists(dir / "steam_cache.json.other"));
}

#ifndef _WIN32  // POSIX permission bits
TEST(Saves, TheReplacedFileKeepsItsPermissions) {
    TestEnv env;
    const fs::path target = env.root() / "steam_config.json";
    write_text(target, "{}");
    ::chmod(target.c_str(), 0600);
    ASSERT_TRUE(files::write_atomic(target, env.root() / "steam_config.json.tmp", "{\"a\": 1}"));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
#endif
