// The library's kept versions: when they are made, how many stay, and putting one back.
#include <gtest/gtest.h>

#include "core/library/history.h"
#include "core/library/store.h"
#include "library_fixture.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::testing;
namespace history = library::history;

namespace {
struct HistoryTest : ::testing::Test {
    TestEnv env;
    paths::AppPaths p = env.app_paths();
    library::LibraryStore store{p.db_file};

    void save(int n) {
        library::Games g;
        for (int i = 0; i < n; ++i) g.push_back(game("g" + std::to_string(i), "Jeu " + std::to_string(i)));
        ASSERT_TRUE(store.save_db(g));
    }
};
}  // namespace

TEST_F(HistoryTest, TheFirstSaveOfTheDayKeepsTheFileAsItWasOnce) {
    save(1);
    EXPECT_TRUE(history::list_versions(p.db_file).empty()) << "nothing to keep before the file existed";
    const std::string first = read_text(p.db_file);
    save(2);
    save(3);
    const auto v = history::list_versions(p.db_file);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].number, 1);
    EXPECT_EQ(v[0].reason, "daily");
    EXPECT_EQ(v[0].records, 1);
    EXPECT_EQ(read_text(v[0].file), first);
    EXPECT_EQ(v[0].date.size(), 19u);
}

TEST_F(HistoryTest, KeepsTheNewestTwentyNewestFirstAndSkipsAnUnchangedFile) {
    for (int i = 1; i <= 25; ++i) {
        save(i);
        ASSERT_EQ(history::keep_version(p.db_file, history::Reason::Delete), "");
        ASSERT_EQ(history::keep_version(p.db_file, history::Reason::Dedup), "") << "same bytes: skipped";
    }
    const auto v = history::list_versions(p.db_file);
    ASSERT_EQ(v.size(), history::kKeptVersions);
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(v[i].records, 25 - static_cast<long long>(i)) << "newest first";
        EXPECT_EQ(v[i].reason, "delete");
    }
}

TEST_F(HistoryTest, PuttingAVersionBackKeepsTheCurrentOneFirst) {
    save(1);
    ASSERT_EQ(history::keep_version(p.db_file, history::Reason::Restore), "");
    save(2);
    const std::string current = read_text(p.db_file);
    ASSERT_EQ(history::restore_version(p.db_file, 1), "");
    EXPECT_EQ(store.load_db().size(), 1u);
    const auto v = history::list_versions(p.db_file);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].reason, "history-restore");
    EXPECT_EQ(read_text(v[0].file), current);

    EXPECT_NE(history::restore_version(p.db_file, 0), "");
    EXPECT_NE(history::restore_version(p.db_file, 3), "");
    write_text(v[1].file, "[{broken");
    const std::string before = read_text(p.db_file);
    EXPECT_NE(history::restore_version(p.db_file, 2).find("pas une bibliothèque lisible"), std::string::npos);
    EXPECT_EQ(read_text(p.db_file), before);
    EXPECT_EQ(history::list_versions(p.db_file).size(), 2u) << "nothing kept for a refused version";

    history::remove_all(p.db_file);
    EXPECT_TRUE(history::list_versions(p.db_file).empty());
    EXPECT_FALSE(fs::exists(history::history_dir(p.db_file)));
}
