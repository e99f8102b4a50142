// The records' summaries (what the filter pass and the sorts read) stay in step with the records
// through every kind of change made through the library owner: each pass over the library gives
// what a pass over fresh copies of the same records gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/library/entry_ops.h"
#include "core/library/folders.h"
#include "core/library/launch.h"
#include "core/library/library.h"
#include "core/view/filter.h"
#include "support/test_env.h"

namespace orvan::view {
namespace {

using library::Change;
using library::Json;
using testing::TestEnv;

std::vector<std::string> ids(const Games& games) {
    std::vector<std::string> out;
    for (const auto& g : games) out.push_back(g->id());
    return out;
}

// The views of every input below over `games`, then over fresh copies of its records.
void expect_in_step(const Games& games, const std::string& step) {
    Games copies;
    for (const auto& g : games) copies.push_back(std::make_shared<GameRecord>(*g));
    std::vector<FilterInputs> inputs;
    for (const char* search : {"", "dragon", "élan", "coop", "xqzt"})
        for (const char* sort : {"Nom (A→Z)", "Plus joués", "Derniers joués", "Favoris d'abord"}) {
            FilterInputs in;
            in.search = search;
            in.sort_text = sort;
            inputs.push_back(in);
        }
    for (const char* chip : {"fav", "top", "recent", "never", "Epic"}) {
        FilterInputs in;
        in.chip = chip;
        inputs.push_back(in);
    }
    FilterInputs kids;
    kids.profile = "Kids";
    inputs.push_back(kids);
    FilterInputs in_folder;
    in_folder.folder = "f1";
    inputs.push_back(in_folder);
    for (const FilterInputs& in : inputs) {
        const FilterResult a = filter_pass(games, in);
        const FilterResult b = filter_pass(copies, in);
        EXPECT_EQ(ids(a.filtered), ids(b.filtered))
            << step << ": search \"" << in.search << "\" sort " << in.sort_text << " chip "
            << in.chip << " profile " << in.profile;
        EXPECT_EQ(a.counts.by_chip, b.counts.by_chip) << step;
        EXPECT_EQ(a.counts.never, b.counts.never) << step;
    }
}

GamePtr rec(const std::string& id, const std::string& name, const std::string& platform) {
    library::NewRecord r;
    r.id = id;
    r.name = name;
    r.platform = platform;
    r.command = "C:/Games/" + id + ".exe";
    return library::make_record(r);
}

TEST(RecordSummary, FollowsEditsRenamesMovesDeletesAndLaunches) {
    TestEnv env;
    library::Library lib(env.root() / "games.json");
    lib.append(rec("f1", "Dossier", library::kFolderPlatform));
    lib.append(rec("a", "Dragon Quest", "Steam"));
    lib.append(rec("b", "Élan Vital", "Epic"));
    lib.append(rec("c", "Zorba", "GOG"));
    lib.commit({Change::Kind::Added, {"f1", "a", "b", "c"}});
    expect_in_step(lib.games(), "loaded");
    // Every pass reads the summaries; change the records after one, through each door.
    const auto change = [&](const char* step, Change::Kind kind, auto&& fn) {
        filter_pass(lib.games(), FilterInputs{});
        lib.update([&](Games& games) -> std::optional<Change> {
            fn(games);
            return Change{kind, {}};
        });
        expect_in_step(lib.games(), step);
    };
    change("edit through set", Change::Kind::Edited, [&](Games&) {
        lib._get_by_id("c")->set("tags", "rpg,coop");
        lib._get_by_id("c")->set("favorite", true);
        lib._get_by_id("b")->set("profile", "Kids");
    });
    change("edit through data()", Change::Kind::Edited, [&](Games&) {
        lib._get_by_id("a")->data()["name"] = "Xqzt Arena";
        lib._get_by_id("a")->data()["platform"] = "Epic";
        lib._get_by_id("b")->erase("profile");
    });
    change("folder renamed", Change::Kind::Edited,
           [](Games& g) { ASSERT_TRUE(library::rename_folder(g, "f1", "Élan dossier").folder); });
    change("moved into the folder", Change::Kind::Moved,
           [](Games& g) { EXPECT_EQ(library::move_to_folder(g, {"b", "c"}, "f1"), 2u); });
    change("moved back", Change::Kind::Moved,
           [](Games& g) { EXPECT_EQ(library::move_to_folder(g, {"c"}, std::nullopt), 1u); });
    change("launched", Change::Kind::Edited, [&](Games&) {
        GameRecord& g = *lib._get_by_id("b");
        library::finish_launch(g, library::prepare_launch(g), platform::OpResult::success());
        EXPECT_EQ(g.play_count(), 1);
    });
    change("deleted", Change::Kind::Removed,
           [](Games& g) { EXPECT_EQ(library::delete_selected(g, {"f1"}).removed(), 1u); });
    change("added", Change::Kind::Added,
           [](Games& g) { g.push_back(rec("d", "Dragon Zorba", "Custom")); });

    // The summary reads the current fields, whatever their types.
    GameRecord odd(Json{{"name", "ÉCHECS"}, {"platform", 5}, {"parent", 12}, {"play_count", "7"},
                        {"favorite", 1}, {"last_played", "2024-01-02 03:04:05"}});
    const library::RecordSummary& s = odd.summary();
    EXPECT_EQ(s.lower_name(), "échecs");
    EXPECT_EQ(s.platform(), "5");
    EXPECT_EQ(s.parent(), "12");
    EXPECT_EQ(s.play_count, 7);
    EXPECT_TRUE(s.favorite);
    EXPECT_FALSE(s.last_played_missing);
    EXPECT_EQ(s.name_key(), std::string("echecs") + '\0' + "échecs");
    EXPECT_EQ(s.name(), "ÉCHECS");  // as stored, for the fall-back's ratios
    // A name that is not a string stays whole while the other odd fields are read.
    GameRecord numbered(Json{{"name", 1234567890123}, {"platform", 5}, {"tags", 6}});
    EXPECT_EQ(numbered.summary().name(), "1234567890123");
    EXPECT_EQ(numbered.summary().lower_name(), "1234567890123");
    EXPECT_EQ(numbered.summary().tags_lower(), "6");
}

}  // namespace
}  // namespace orvan::view
