// Cache maintenance over fixture folders: the web-icon de-duplication (exact and visual
// passes), the thumbnail-cache de-duplication, the clean, and the records they give.
#include "services/maintenance/cache_maintenance.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "core/library/game_record.h"
#include "qt_support/media_fixtures.h"
#include "services/media/media_files.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::testing;
namespace mnt = orvan::services::maintenance;

namespace {

// A picture with some structure (four grey quadrants and a bright bar), so that its average
// hash is neither all zeros nor all ones.
QImage pattern(int side) {
    // A new QImage holds undefined pixels, so the quadrants must cover all of it. They do for an
    // even side: with 64, h is 32 and the fills meet there.
    QImage img(side, side, QImage::Format_RGB32);
    QPainter p(&img);
    const int h = side / 2;
    p.fillRect(0, 0, h, h, QColor(30, 30, 30));
    p.fillRect(h, 0, h, h, QColor(200, 200, 200));
    p.fillRect(0, h, h, h, QColor(220, 220, 220));
    p.fillRect(h, h, h, h, QColor(40, 40, 40));
    p.fillRect(side / 8, side * 3 / 8, side * 3 / 4, side / 8, QColor(250, 250, 250));
    return img;
}

QString q(const fs::path& p) {
    return services::to_qpath(p);
}

std::uintmax_t size(const fs::path& p) {
    return fs::file_size(p);
}

// The members are initialised in the order written: p needs env, and web needs p. SetUp makes the
// web folder because QImage::save creates no folders.
struct Maintenance : ::testing::Test {
    TestEnv env;
    paths::AppPaths p = env.app_paths();
    fs::path web = p.web_icon_dir;

    void SetUp() override { fs::create_directories(web); }
    // The limit lives outside the fixture, so a value set by one test would reach the next; each
    // test ends with 4 in place.
    void TearDown() override { mnt::set_dedup_hamming_max(4); }
};

}  // namespace

TEST_F(Maintenance, ExactPassKeepsTheFirstInLowerCasePathOrderAndDeletesEmptyFiles) {
    // By bytes "B" sorts before "a", in lower case it comes after. So the copy a.png stays, and a
    // case-sensitive order would fail here.
    ASSERT_TRUE(pattern(64).save(q(web / "B.png")));
    fs::copy_file(web / "B.png", web / "a.png");
    write_text(web / "empty.png", "");
    write_text(web / "clip.mp4", std::string(3000, 'v'));
    write_text(web / "sub" / "clip-copy.mp4", std::string(3000, 'v'));
    // Read before the pass, which deletes B.png: one picture plus the 3000 bytes of the second
    // clip.
    const auto freed = size(web / "B.png") + 3000;
    const auto r = mnt::deduplicate_web_icons(p, /*visual=*/false);
    EXPECT_EQ(r.total, 5);
    EXPECT_EQ(r.removed, 3);
    EXPECT_DOUBLE_EQ(r.freed_mb, static_cast<double>(freed) / 1024 / 1024) << "the empty file frees nothing";
    EXPECT_TRUE(fs::exists(web / "a.png"));
    EXPECT_FALSE(fs::exists(web / "B.png"));
    EXPECT_FALSE(fs::exists(web / "empty.png"));
    EXPECT_TRUE(fs::exists(web / "clip.mp4"));
    EXPECT_FALSE(fs::exists(web / "sub" / "clip-copy.mp4"));

    EXPECT_EQ(mnt::deduplicate_web_icons(paths::paths_for(env.root(), env.root() / "none", false)).total, 0);
}

// The same picture as a 512² PNG and a 256² JPEG, at two limits; a video beside them has no
// hash and always stays.
TEST_F(Maintenance, VisualPassComparesResolutionFirstWithinTheLimit) {
    for (int limit : {4, 0}) {
        SCOPED_TRACE(limit);
        fs::remove_all(web);
        fs::create_directories(web);
        ASSERT_TRUE(pattern(512).save(q(web / "big.png"), "PNG"));
        ASSERT_TRUE(pattern(512).scaled(256, 256, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .save(q(web / "small.jpg"), "JPEG", 100));
        write_text(web / "clip.mp4", "not a picture at all");
        // Bytes after the end of the JPEG make it the larger file; readers ignore them.
        write_text(web / "small.jpg", read_text(web / "small.jpg") + std::string(8000, '\0'));
        // Without this the test could not tell a choice by resolution from one by file size.
        ASSERT_GT(size(web / "small.jpg"), size(web / "big.png")) << "the smaller picture is the larger file";
        const auto hb = mnt::average_hash(q(web / "big.png"));
        const auto hs = mnt::average_hash(q(web / "small.jpg"));
        ASSERT_TRUE(hb.hash && hs.hash);
        EXPECT_EQ(hb.width, 512);
        EXPECT_FALSE(mnt::average_hash(q(web / "clip.mp4")).hash);
        // Scaling and JPEG coding may change a hash bit, so the outcome at limit 0 is worked out
        // from the two hashes instead of being assumed.
        const bool equal = *hb.hash == *hs.hash;

        const auto r = mnt::deduplicate_web_icons(p, true, limit);
        EXPECT_EQ(r.total, 3);
        const bool small_deleted = limit == 4 || equal;
        EXPECT_EQ(r.removed, small_deleted ? 1 : 0);
        EXPECT_TRUE(fs::exists(web / "big.png"));
        EXPECT_EQ(fs::exists(web / "small.jpg"), !small_deleted);
        EXPECT_TRUE(fs::exists(web / "clip.mp4"));
        if (small_deleted) {
            ASSERT_EQ(r.replacements.size(), 1u);
            EXPECT_EQ(r.replacements[0].second.filename(), "big.png");
        }
    }
}

TEST_F(Maintenance, AnAnimatedGifAndItsSnapshotHashAlikeAndTheLargerFileStays) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(make_clip(q(web / "anim.gif"), 64, 64, 6));
    // The PNG is the first frame the reader gives, so both files have the same resolution and the
    // choice falls to the file size.
    QImageReader reader(q(web / "anim.gif"));
    ASSERT_TRUE(reader.read().save(q(web / "anim.png")));
    EXPECT_EQ(*mnt::average_hash(q(web / "anim.gif")).hash, *mnt::average_hash(q(web / "anim.png")).hash);
    // The encoders decide which file is larger, so it is measured, and before the pass removes one
    // of them.
    const bool gif_larger = size(web / "anim.gif") > size(web / "anim.png");
    const auto r = mnt::deduplicate_web_icons(p, true, 0);
    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(fs::exists(web / "anim.gif"), gif_larger);
    EXPECT_EQ(fs::exists(web / "anim.png"), !gif_larger);
}

TEST_F(Maintenance, IconsThatNamedADeletedDuplicateFollowTheKeptFile) {
    const fs::path a = web / "a.png", b = web / "b.png", c = web / "c.png";
    const std::vector<std::pair<fs::path, fs::path>> moves = {{b, a}, {a, c}};  // b went to a, a to c later
    // Record 2 reaches a.png through "sub/..", so paths must be compared in normalised form.
    // Record 3 shares just its file name with b.png and stays. Record 4 has a null icon to pass
    // over.
    library::Games games = {
        std::make_shared<library::GameRecord>(library::Json{{"id", "1"}, {"icon", paths::to_utf8(b)}}),
        std::make_shared<library::GameRecord>(
            library::Json{{"id", "2"}, {"icon", paths::to_utf8(web / "sub" / ".." / "a.png")}}),
        std::make_shared<library::GameRecord>(library::Json{{"id", "3"}, {"icon", "/elsewhere/b.png"}}),
        std::make_shared<library::GameRecord>(library::Json{{"id", "4"}, {"icon", nullptr}}),
    };
    // The moves are followed as a chain: record 1 goes from b.png to a.png and on to c.png. The
    // test creates none of these files, so the matching works on paths alone.
    EXPECT_EQ(mnt::repoint_icons(games, moves), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(games[0]->icon(), paths::to_utf8(c));
    EXPECT_EQ(games[1]->icon(), paths::to_utf8(c));
    EXPECT_EQ(games[2]->icon(), "/elsewhere/b.png");
}

TEST_F(Maintenance, TheNestedThumbnailFolderIsVisitedOnceAndWinsOverItsParent) {
    const fs::path cache = p.user_base / "cache";
    // p.cache_dir lies below cache, so a plain walk of both folders would meet t.png twice and
    // could delete it as its own copy.
    write_text(p.cache_dir / "t.png", "same thumbnail");
    write_text(cache / "x.png", "same thumbnail");
    write_text(cache / "empty.bin", "");
    const auto dirs = mnt::_iter_icon_cache_dirs(p);
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[0], fs::canonical(cache));
    const auto r = mnt::deduplicate_icon_cache(p);
    // t.png, x.png and empty.bin count once each. The last two go, and the space won is the 14
    // bytes of x.png.
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.removed, 2);
    EXPECT_DOUBLE_EQ(r.freed_mb, 14.0 / 1024 / 1024);
    EXPECT_TRUE(fs::exists(p.cache_dir / "t.png")) << "never a duplicate of itself";
    EXPECT_FALSE(fs::exists(cache / "x.png"));
}

TEST_F(Maintenance, TheCleanEmptiesTheTextLogsDeletesTheRestAndLeavesWebIcons) {
    const fs::path cache = p.user_base / "cache";
    // Case does not matter, as KESTAVO.LOG.2 shows, and numbered logs are emptied too. The .jsonl
    // names start alike but are deleted.
    const std::vector<std::string> emptied = {"kestavo.log", "kestavo.log.1", "KESTAVO.LOG.2", "startup.log",
                                              "crash.dump"};
    const std::vector<std::string> deleted = {"kestavo.jsonl", "kestavo.jsonl.1", "notes.txt"};
    std::uintmax_t bytes = 0;
    // The text before the name has 12 characters. An emptied log counts its former size as freed,
    // just like a deleted file.
    for (const auto& n : emptied) write_text(p.logs_dir / n, "log line of " + n), bytes += 12 + n.size();
    for (const auto& n : deleted) write_text(p.logs_dir / n, "x"), bytes += 1;
    fs::create_directories(p.logs_dir / "old");
    write_text(p.logs_dir / "old" / "kept.log", "below the folder");
    write_text(p.cache_dir / "t.png", "12345"), bytes += 5;
    write_text(p.cache_dir / "deep" / "u.png", "123"), bytes += 3;
    write_text(cache / "steam" / "v.jpg", "1234"), bytes += 4;
    write_text(web / "w.png", "web icon");

    const auto r = mnt::clean_logs_and_cache_preserve_icons(p);
    // 5 emptied logs, 3 deleted files and 3 cache files make 11. They held 118, 3 and 12 bytes, in
    // all 133; old/kept.log and the web icon are not counted.
    EXPECT_EQ(r.files, static_cast<long long>(emptied.size() + deleted.size() + 3));
    EXPECT_DOUBLE_EQ(r.freed_mb, static_cast<double>(bytes) / 1024 / 1024);
    for (const auto& n : emptied) {
        ASSERT_TRUE(fs::exists(p.logs_dir / n)) << n;
        EXPECT_EQ(size(p.logs_dir / n), 0u) << n;
    }
    for (const auto& n : deleted) EXPECT_FALSE(fs::exists(p.logs_dir / n)) << n;
    EXPECT_EQ(read_text(p.logs_dir / "old" / "kept.log"), "below the folder");
    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_TRUE(fs::is_empty(cache)) << "its folders go with their files";
    EXPECT_EQ(read_text(web / "w.png"), "web icon");
}

TEST_F(Maintenance, TheDefaultLimitTakesWholeNumbersOnly) {
    // The rows run in order against one stored limit, so they must not be reordered. A refused
    // value leaves the limit as it was: "abc" reads 0 because -3 was raised to 0 just before, and
    // null, "", "4.5" and the array read 1 after true.
    const struct {
        library::Json value;
        int expected;
    } cases[] = {{7, 7}, {-3, 0}, {"abc", 0}, {" 12 ", 12}, {"1_0", 10}, {5.9, 5}, {true, 1},
                 {nullptr, 1}, {"", 1}, {"4.5", 1}, {library::Json::array(), 1}};
    for (const auto& c : cases) {
        mnt::set_dedup_hamming_max(c.value);
        EXPECT_EQ(mnt::dedup_hamming_max(), c.expected) << c.value.dump();
    }
}

TEST_F(Maintenance, RecordsPrintWithFreedMegabytesRoundedAsPythonDoes) {
    // Ties go to the even digit, but on the exact binary value: 0.125 is a true tie and gives
    // 0.12, 0.375 gives 0.38, while 2.675 is stored slightly below the tie and gives 2.67.
    const struct {
        double in, out;
    } cases[] = {{0.125, 0.12}, {0.375, 0.38}, {2.675, 2.67}, {1.005, 1.0}, {0.0, 0.0}, {12.3456, 12.35}};
    for (const auto& c : cases) EXPECT_EQ(mnt::round2(c.in), c.out) << c.in;
    // to_json does the rounding, so a record can hold full precision until it is printed.
    EXPECT_EQ(json::dumps(mnt::to_json(mnt::DedupResult{3, 1, 0.0}), -1), R"({"total": 3, "removed": 1, "freed_mb": 0.0})");
    EXPECT_EQ(json::dumps(mnt::to_json(mnt::CleanResult{2, 1.23456}), -1), R"({"files": 2, "freed_mb": 1.23})");
}

TEST_F(Maintenance, TheCacheLineAndTheFiveLineSummary) {
    EXPECT_EQ(mnt::cache_info_line(paths::paths_for(env.root(), env.root() / "none", false)),
              "Icônes: 0.0 Mo | Icônes web: 0.0 Mo  —  Total: 0.0 Mo");
    write_text(p.cache_dir / "deep" / "a.png", std::string(3 << 19, 'a'));  // 1.5 MiB
    write_text(web / "b.png", std::string(1 << 18, 'b'));                     // 0.25 MiB
    // The total is rounded from the exact sum: 1.75 gives 1.8, though the printed parts add up to
    // 1.7. The web part, 0.25, is a tie and goes to 0.2.
    EXPECT_EQ(mnt::cache_info_line(p), "Icônes: 1.5 Mo | Icônes web: 0.2 Mo  —  Total: 1.8 Mo");

    // The sizes add up to 1.54, shown as 1.5. The records hold total before removed, the text
    // shows them the other way round: {10, 2} reads 2/10.
    mnt::FullClean all;
    all.clean = {7, 1.0};
    all.cache = {10, 2, 0.5};
    all.web = {4, 1, 0.04};
    EXPECT_EQ(mnt::full_clean_summary(all),
              "Nettoyage complet terminé.\nLogs/Cache : 7 fichiers traités\nDoublons cache : 2/10 supprimés\n"
              "Doublons web : 1/4 supprimés\nEspace total récupéré : 1.5 Mo");
}
