#include "core/discovery/exe_heuristics.h"

#include <gtest/gtest.h>

#include "scan_test_util.h"

namespace fs = std::filesystem;
using namespace orvan::discovery;
using namespace orvan::testing;

namespace {
constexpr std::uintmax_t MiB = 1048576;
}

TEST(ExeHeuristics, ExcludeKeywordListIsComplete) {
    EXPECT_EQ(EXCLUDE_KEYWORDS.size(), 74u);
    EXPECT_EQ(EXCLUDE_KEYWORDS.front(), "unins");
    EXPECT_EQ(EXCLUDE_KEYWORDS.back(), "licence");
}

TEST(ExeHeuristics, NameRulesWithTheScanParameters) {
    TestEnv env;
    const fs::path d = env.root() / "games" / "plain";
    struct Case {
        const char* name;
        std::uintmax_t size;
        bool launchers;
        bool expected;
    } cases[] = {
        {"Setup.exe", 100 * MiB, true, false},
        {"unins000.exe", 100 * MiB, true, false},
        {"GameInstaller.exe", 100 * MiB, true, false},
        {"Dialogue.exe", 10, true, false},  // "log"
        {"Contest.exe", 10, true, false},   // "test"
        {"Resync.exe", 10, true, false},    // "sync"
        {"MyGameLauncher.exe", 10, true, true},
        {"MyGameLauncher.exe", 10, false, false},
        {"GAME.EXE", 10, true, true},
        {"game.exe.bak", 10, true, false},
        {"empty.exe", 0, true, true},
        {"Élan.exe", 10, true, true},
    };
    for (const auto& c : cases) {
        make_sized_file(d / c.name, c.size);
        EXPECT_EQ(is_probable_game_exe(d / c.name, 0, c.launchers, true), c.expected) << c.name;
    }
    fs::create_directories(d / "folder.exe");
    EXPECT_FALSE(is_probable_game_exe(d / "folder.exe", _scan_params()));
    EXPECT_FALSE(is_probable_game_exe(d / "missing.exe", _scan_params()));
}

TEST(ExeHeuristics, SizeThresholdAndSecondChance) {
    TestEnv env;
    const fs::path r = env.root();
    make_sized_file(r / "a" / "big.exe", 20 * MiB);
    make_sized_file(r / "a" / "small.exe", 20 * MiB - MiB / 10);
    EXPECT_TRUE(is_probable_game_exe(r / "a" / "big.exe", 20, true, false));
    EXPECT_FALSE(is_probable_game_exe(r / "a" / "small.exe", 20, true, false));
    EXPECT_FALSE(is_probable_game_exe(r / "a" / "small.exe", 20, true, true));

    struct Case {
        fs::path exe;
        bool expected;
    } cases[] = {
        {r / "D" / "SteamLibrary" / "steamapps" / "common" / "Foo" / "foo.exe", true},
        {r / "C" / "GOG Games" / "foo.exe", false},  // directly in the folder: no marker
        {r / "C" / "GOG Games" / "Foo" / "foo.exe", true},
        {r / "pak" / "foo.exe", true},
        {r / "pak-small" / "foo.exe", false},
        {r / "Binaries" / "Win64" / "foo.exe", true},
        {r / "x" / "Bin64" / "foo.exe", false},
        {r / "y" / "ue4prototype.exe", true},
        {r / "y" / "ClientApp.exe", true},
    };
    make_sized_file(r / "pak" / "data.PAK", 150 * MiB);
    make_sized_file(r / "pak-small" / "data.pak", 150 * MiB - MiB / 10);
    make_sized_file(r / "pak-small" / "data.txt", 500 * MiB);
    for (const auto& c : cases) {
        make_sized_file(c.exe, 1024);
        EXPECT_EQ(is_probable_game_exe(c.exe, 20, true, true), c.expected) << c.exe;
    }
}

TEST(ExeHeuristics, LargestProbableExecutable) {
    TestEnv env;
    const fs::path g = env.root() / "Game";
    make_sized_file(g / "unins000.exe", 50 * MiB);
    make_sized_file(g / "game.exe", 10 * MiB);
    make_sized_file(g / "sub" / "deeper" / "Other.EXE", 20 * MiB);
    make_sized_file(g / "sub" / "readme.txt", 90 * MiB);
    EXPECT_EQ(largest_probable_exe(g, _scan_params()), g / "sub" / "deeper" / "Other.EXE");
    EXPECT_EQ(find_exe_files(g).size(), 3u);

    // Nothing passes: no executable.
    const fs::path t = env.root() / "Tools";
    make_sized_file(t / "Setup.exe", 5 * MiB);
    make_sized_file(t / "crashreporter.exe", 1 * MiB);
    EXPECT_FALSE(largest_probable_exe(t, _scan_params()));
    EXPECT_FALSE(largest_probable_exe(env.root() / "nope", _scan_params()));

    // Below the minimum only the second chance accepts a small one.
    const ScanParams strict{20, true, false};
    const fs::path b = env.root() / "Build" / "Win64";
    make_sized_file(b / "proto.exe", 1 * MiB);
    EXPECT_FALSE(largest_probable_exe(b, strict));
    EXPECT_EQ(largest_probable_exe(b, strict, true), b / "proto.exe");
}

TEST(ExeHeuristics, TheJudgeOfAWalkGivesThePredicatesAnswers) {
    TestEnv env;
    const fs::path r = env.root();
    make_sized_file(r / "pak" / "data.pak", 150 * MiB);
    make_sized_file(r / "plain" / "data.pak", 150 * MiB - MiB / 10);
    const std::vector<fs::path> files = {
        r / "pak" / "a.exe",
        r / "pak" / "b.exe",
        r / "pak" / "setup.exe",
        r / "plain" / "a.exe",
        r / "plain" / "big.exe",
        r / "plain" / "UnityGame.exe",
        r / "pak" / "c.exe",  // back to a folder met before
        r / "Binaries" / "Win64" / "x.exe",
        r / "steamapps" / "common" / "G" / "g.exe",
    };
    for (const auto& f : files) make_sized_file(f, f.filename() == "big.exe" ? 30 * MiB : 1024);
    const ScanParams strict{20, true, true};
    for (const ScanParams& params : {strict, ScanParams{20, false, false}, _scan_params()}) {
        ExeJudge judge(params);
        for (const auto& f : files) {
            const std::string name = f.filename().string();
            const bool judged =
                !judge.refuses_name(name) &&
                judge.accepts_size(name, f.parent_path().string(), fs::file_size(f));
            EXPECT_EQ(judged, is_probable_game_exe(f, params)) << f << " " << params.min_size_mb;
        }
    }
    // The folder's facts follow the folder named, and a folder that does not exist refuses even
    // an engine name.
    ExeJudge judge(strict);
    EXPECT_TRUE(judge.accepts_size("a.exe", (r / "pak").string(), 1024));
    EXPECT_FALSE(judge.accepts_size("a.exe", (r / "plain").string(), 1024));
    EXPECT_TRUE(judge.accepts_size("UnityGame.exe", (r / "plain").string(), 1024));
    EXPECT_FALSE(judge.accepts_size("a.exe", (r / "missing").string(), 1024));
    EXPECT_FALSE(judge.accepts_size("UnityGame.exe", (r / "missing").string(), 1024));
}
