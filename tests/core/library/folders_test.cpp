// Folders over the records: creation, deletion, the move rules, the descendant test, the tree.
#include "core/library/folders.h"

#include <gtest/gtest.h>

#include "library_fixture.h"

using namespace orvan;
using namespace orvan::library;
using namespace orvan::testing;

TEST(Folders, CreateTrimsRefusesBlankNamesAndMissingParentsAndWritesAFolderRecord) {
    Games g{folder("p", "Parent"), game("x", "Jeu")};
    EXPECT_FALSE(create_folder(g, "  \t", std::nullopt, 5).ok());
    EXPECT_FALSE(create_folder(g, "Nom", std::string("x"), 5).ok()) << "a game is no parent";
    EXPECT_FALSE(create_folder(g, "Nom", std::string("absent"), 5).ok());
    ASSERT_EQ(g.size(), 2u);
    const auto r = create_folder(g, "  Nouveau ", std::string("p"), 1234);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(g.back(), r.folder);
    EXPECT_EQ(r.folder->id().size(), 36u);
    std::vector<std::string> keys;
    for (const auto& [k, v] : r.folder->data().items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "platform", "command", "args", "workdir", "icon", "tags", "profile",
                                              "favorite", "play_count", "play_time_sec", "last_played", "parent", "added_ts"}));
    EXPECT_EQ(r.folder->name(), "Nouveau");
    EXPECT_TRUE(r.folder->is_folder());
    EXPECT_EQ(r.folder->profile(), "All");
    EXPECT_EQ(r.folder->parent(), "p");
    EXPECT_EQ(r.folder->integer("added_ts"), 1234);

    EXPECT_FALSE(rename_folder(g, "p", "   ").ok());
    EXPECT_FALSE(rename_folder(g, "x", "Autre").ok()) << "only folders are renamed";
    EXPECT_TRUE(rename_folder(g, "p", " Renommé ").ok());
    EXPECT_EQ(g[0]->name(), "Renommé");
    EXPECT_EQ(g[1]->name(), "Jeu");
}

TEST(Folders, DeletingAFolderMovesOnlyItsDirectContentUpOneLevel) {
    // top > mid > inner > game; deleting mid.
    Games g{folder("top", "Top"), folder("mid", "Mid", "top"), folder("inner", "Inner", "mid"),
            inside(game("x", "Jeu"), "inner"), inside(game("y", "Autre"), "mid")};
    const auto d = delete_folder(g, "mid");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->parent, "top");
    EXPECT_EQ(d->show_next, "top");
    EXPECT_EQ(placement(g), (std::vector<std::string>{"top<", "inner<top", "x<inner", "y<top"}));

    // Deleting a root folder puts its content at the root; deleting a game does nothing.
    EXPECT_FALSE(delete_folder(g, "x"));
    const auto root = delete_folder(g, "top");
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->show_next);
    EXPECT_EQ(placement(g), (std::vector<std::string>{"inner<", "x<inner", "y<"}));

    // A parent that no longer exists: the view goes to the root.
    Games orphan{inside(folder("f", "F"), "gone"), inside(game("z", "Z"), "f")};
    const auto o = delete_folder(orphan, "f");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->parent, "gone");
    EXPECT_FALSE(o->show_next);
}

TEST(Folders, DescendantTestClimbsParentsAndStopsOnLoops) {
    Games g{folder("a", "A"), folder("b", "B", "a"), folder("c", "C", "b"), inside(folder("loop1", "L1"), "loop2"),
            inside(folder("loop2", "L2"), "loop1")};
    EXPECT_TRUE(_is_descendant_of(g, "c", "a"));
    EXPECT_TRUE(_is_descendant_of(g, "c", "b"));
    EXPECT_FALSE(_is_descendant_of(g, "a", "c"));
    EXPECT_FALSE(_is_descendant_of(g, "a", "a")) << "a root folder has no ancestor";
    EXPECT_FALSE(_is_descendant_of(g, "absent", "a"));
    EXPECT_FALSE(_is_descendant_of(g, "loop1", "a")) << "a looping chain ends after 1000 steps";
    EXPECT_TRUE(_is_descendant_of(g, "loop1", "loop1"));

    // A straight chain longer than the bound is not followed to its end.
    Games chain{folder("f0", "0")};
    for (int i = 1; i <= 1100; ++i) chain.push_back(folder("f" + std::to_string(i), "n", "f" + std::to_string(i - 1)));
    EXPECT_TRUE(_is_descendant_of(chain, "f1000", "f0"));
    EXPECT_FALSE(_is_descendant_of(chain, "f1001", "f0"));
}

TEST(Folders, MoveRules) {
    auto library = [] {
        return Games{folder("a", "A"), folder("b", "B", "a"), folder("c", "C", "b"), game("x", "X"), inside(game("y", "Y"), "a"),
                     game("z", "Z")};
    };
    struct Case {
        const char* what;
        std::vector<std::string> ids;
        std::optional<std::string> to;
        size_t moved;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"a folder into its own sub-folder is skipped", {"a"}, "c", 0, {"a<", "b<a", "c<b", "x<", "y<a", "z<"}},
        {"the destination itself is skipped", {"c", "x"}, "c", 1, {"a<", "b<a", "c<b", "x<c", "y<a", "z<"}},
        {"the root counts entries already there", {"x", "y", "a"}, std::nullopt, 3, {"a<", "b<a", "c<b", "x<", "y<", "z<"}},
        {"missing and repeated ids count once or not at all", {"x", "gone", "x", "z"}, "b", 2,
         {"a<", "b<a", "c<b", "x<b", "y<a", "z<b"}},
        {"a folder moves into a folder outside its branch", {"c"}, "a", 1, {"a<", "b<a", "c<a", "x<", "y<a", "z<"}},
        {"a destination that is a game moves nothing", {"x"}, "z", 0, {"a<", "b<a", "c<b", "x<", "y<a", "z<"}},
        {"a destination that is missing moves nothing", {"x"}, "gone", 0, {"a<", "b<a", "c<b", "x<", "y<a", "z<"}},
    };
    for (const auto& c : cases) {
        Games g = library();
        EXPECT_EQ(move_to_folder(g, c.ids, c.to), c.moved) << c.what;
        EXPECT_EQ(placement(g), c.after) << c.what;
    }
    EXPECT_EQ(moved_text(3), "3 élément(s) déplacé(s).");
}

TEST(Folders, TreeOfThreeLevelsSortedByNameKeyWithoutUnreachableFolders) {
    Games g{folder("z", "Zèbre"),
            folder("e1", "Éclair"),
            folder("e2", "eau", "z"),
            folder("deep", "Profond", "e2"),
            folder("e3", "Abri", "z"),
            folder("lost", "Perdu", "gone"),       // parent missing: not listed
            inside(folder("blank", "Vide"), ""),  // an empty parent is the root
            game("x", "Pas un dossier"),
            folder("l1", "Boucle", "l2"),
            folder("l2", "Boucle 2", "l1")};
    g.push_back(std::make_shared<GameRecord>(Json{{"id", "noname"}, {"platform", "Folder"}, {"parent", "e1"}}));
    const FolderTree tree = _collect_folder_tree(g);
    EXPECT_EQ(tree.nodes.size(), 10u) << "every folder, reachable or not";
    EXPECT_EQ(tree.children_of(std::nullopt), (std::vector<std::string>{"e1", "blank", "z"}));
    EXPECT_EQ(tree.children_of(std::string("z")), (std::vector<std::string>{"e3", "e2"}));

    std::vector<std::string> lines;
    for (const auto& r : folder_tree_rows(tree))
        lines.push_back(std::string(static_cast<size_t>(r.depth) * 2, ' ') + r.title + "|" + r.id + (r.has_children ? "+" : ""));
    EXPECT_EQ(lines, (std::vector<std::string>{"Éclair|e1+", "  (sans nom)|noname", "Vide|blank", "Zèbre|z+", "  Abri|e3",
                                               "  eau|e2+", "    Profond|deep"}));
}
