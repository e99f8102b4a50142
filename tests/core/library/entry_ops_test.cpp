// The rules of deleting, favouring and editing entries.
#include "core/library/entry_ops.h"

#include <gtest/gtest.h>

#include "library_fixture.h"

using namespace orvan;
using namespace orvan::library;
using namespace orvan::testing;

TEST(EntryOps, DeletingAFolderTogetherWithItsSubFolderEmptiesBothIntoTheOuterParent) {
    // The sub-folder listed before and after its folder: the walk order must not matter.
    for (bool sub_first : {false, true}) {
        Games g{folder("home", "Maison")};
        auto outer = folder("outer", "Dehors", "home");
        auto sub = folder("sub", "Dedans", "outer");
        if (sub_first) g.push_back(sub);
        g.push_back(outer);
        if (!sub_first) g.push_back(sub);
        g.push_back(inside(game("a", "A"), "outer"));
        g.push_back(inside(game("b", "B"), "sub"));
        g.push_back(inside(folder("keep", "Garde"), "sub"));
        g.push_back(inside(game("c", "C"), "keep"));
        const auto r = delete_selected(g, {"sub", "outer", "absent"});
        EXPECT_EQ(r.removed(), 2u);
        EXPECT_EQ(placement(g), (std::vector<std::string>{"home<", "a<home", "b<home", "keep<home", "c<keep"}))
            << "sub-folder first: " << sub_first;
    }
    // Games and root folders: content of a root folder goes to the root.
    Games g{folder("f", "F"), inside(game("x", "X"), "f"), game("y", "Y")};
    const auto r = delete_selected(g, {"y", "f"});
    EXPECT_EQ(r.removed_ids, (std::vector<std::string>{"f", "y"})) << "library order";
    EXPECT_EQ(placement(g), (std::vector<std::string>{"x<"}));
    EXPECT_EQ(removed_text(2), "2 élément(s) supprimé(s).");
}

TEST(EntryOps, FavoriteOfAGameTogglesAndOfAFolderDoesNothing) {
    auto g = game("x", "X");
    EXPECT_EQ(toggle_favorite(*g), true);
    EXPECT_TRUE(g->favorite());
    EXPECT_EQ(toggle_favorite(*g), false);
    auto f = folder("f", "F");
    EXPECT_FALSE(toggle_favorite(*f));
    EXPECT_FALSE(f->has("favorite"));
}

TEST(EntryOps, EditSelectedRules) {
    struct Case {
        const char* what;
        EntryEdit edit;
        bool changed;
        const char *name, *profile, *tags;
    };
    const Case cases[] = {
        {"nothing given", {}, false, "Jeu", "Action", "rpg"},
        {"a blank name and an empty profile change nothing", {"  ", "", std::nullopt, std::nullopt}, false, "Jeu", "Action", "rpg"},
        {"the name is trimmed, the profile kept as typed", {" Nouveau ", " Solo", std::nullopt, std::nullopt}, true, "Nouveau", " Solo", "rpg"},
        {"tags may become empty", {std::nullopt, std::nullopt, "", std::nullopt}, true, "Jeu", "Action", ""},
    };
    for (const auto& c : cases) {
        auto g = game("x", "Jeu");
        g->set("profile", "Action");
        g->set("tags", "rpg");
        EXPECT_EQ(edit_selected(*g, c.edit), c.changed) << c.what;
        EXPECT_EQ(g->name(), c.name) << c.what;
        EXPECT_EQ(g->profile(), c.profile) << c.what;
        EXPECT_EQ(g->tags(), c.tags) << c.what;
    }
    // A folder takes the name and the icon only.
    auto f = folder("f", "Dossier");
    EXPECT_TRUE(edit_selected(*f, {"Autre", "Solo", "coop", "/i/x.png"}));
    EXPECT_EQ(f->name(), "Autre");
    EXPECT_EQ(f->icon(), "/i/x.png");
    EXPECT_FALSE(f->has("profile"));
    EXPECT_FALSE(f->has("tags"));
}

TEST(EntryOps, EditBulkAppliesTheNonBlankAnswersToGamesOnly) {
    Games g{game("a", "A"), game("b", "B"), folder("f", "F"), game("c", "C")};
    for (const auto& r : g) {
        r->set("profile", "Action");
        r->set("tags", "old");
    }
    EXPECT_EQ(edit_bulk(g, {"a", "b", "f"}, "  ", " coop "), 2u);
    EXPECT_EQ(g[0]->tags(), "coop");
    EXPECT_EQ(g[1]->tags(), "coop");
    EXPECT_EQ(g[0]->profile(), "Action") << "a blank profile leaves it alone";
    EXPECT_EQ(g[2]->tags(), "old") << "folders are left alone";
    EXPECT_EQ(g[3]->tags(), "old") << "not selected";
    EXPECT_EQ(edit_bulk(g, {"a"}, " Solo ", ""), 1u);
    EXPECT_EQ(g[0]->profile(), "Solo");
    EXPECT_EQ(g[0]->tags(), "coop");
    EXPECT_EQ(edit_bulk(g, {"a"}, "Solo", "coop"), 0u) << "same values: nothing changed";
}
