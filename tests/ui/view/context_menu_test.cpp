// The grid's three context menus entry by entry, the selection rules of a right click and the
// "Envoyer vers" tree, through the real window.
#include <gtest/gtest.h>

#include "qt_support/wait.h"
#include "view_actions_fixture.h"

using namespace orvan;
using namespace orvan::testing;
using Lines = std::vector<std::string>;

namespace {

library::Games small_library() {
    return {rec("fa", "Aventure", "Folder"), rec("g1", "Alpha", "Steam", "steam://rungameid/1"),
            rec("g2", "Bravo", "GOG", "/x/b.exe"), rec("g3", "Charlie", "Custom", "/x/c.exe"),
            rec("g4", "Delta", "Custom", "/x/d.exe")};
}

}  // namespace

TEST(ContextMenus, EachMenuListsItsEntriesInOrderWithItsSeparators) {
    ViewFixture f;
    f.make(small_library());
    const Lines tail = {"----", "Raccourcis clavier (F1)"};
    auto with_tail = [&](Lines l) {
        l.insert(l.end(), tail.begin(), tail.end());
        return l;
    };
    struct Case {
        const char* what;
        std::string id;
        bool inside_folder;
        QString shot;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"empty space at the root", "", false, QStringLiteral("empty_root.png"),
         with_tail({"Nouveau dossier…", "----", "Ajouter un jeu…"})},
        {"a game at the root", "g2", false, QStringLiteral("game.png"),
         with_tail({"Lancer ▶", "Basculer ★", "Propriétés…", "Éditer", "Changer l'icône…", "Icône depuis SteamGridDB…", "----",
                    "🗑️ Désinstaller…", "Supprimer", "----",
                    "Envoyer vers ▶", "----", "Nouveau dossier…"})},
        {"a folder, alone in the selection", "fa", false, QStringLiteral("folder.png"),
         with_tail({"Ouvrir le dossier ▶", "Renommer…", "Changer l’icône…", "Ajouter un jeu ici…", "Nouveau sous-dossier…",
                    "Nouveau sous-dossier… et déplacer la sélection", "----", "Envoyer vers ▶", "----",
                    "Supprimer le dossier", "----", "Nouveau dossier…"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.shot = c.shot;
        f.right_click(c.id);
        EXPECT_EQ(f.lines, c.expected);
    }

    // Inside a folder: "← Dossier parent" on every menu, and the empty-space entries of a folder.
    f.w->open_folder("fa");
    ASSERT_TRUE(f.w->top_bar()->parent_button()->isVisibleTo(f.w.get()));
    f.shot = QStringLiteral("empty_in_folder.png");
    f.right_click();
    EXPECT_EQ(f.lines, with_tail({"Nouveau sous-dossier ici…", "Nouveau sous-dossier ici… et déplacer la sélection", "----",
                                  "← Dossier parent", "----", "Nouveau dossier…", "----", "Ajouter un jeu…"}));
}

TEST(ContextMenus, ARightClickOutsideTheSelectionSelectsThatItemAloneAndKeepsItAfterwards) {
    ViewFixture f;
    f.make(small_library());
    f.select({"g1", "g2", "g3"});
    f.right_click("g4");  // closed without a choice
    EXPECT_EQ(f.selected(), (Lines{"g4"}));
    EXPECT_EQ(f.w->selected_game()->id(), "g4");

    // Inside the selection: the whole selection stays, and the current item with it.
    f.select({"g1", "g2", "fa"});
    f.right_click("g2");
    EXPECT_EQ(f.selected(), (Lines{"fa", "g1", "g2"}));
    EXPECT_EQ(f.w->selected_game()->id(), "g1");
    // The folder menu of a larger selection offers to move it here.
    f.right_click("fa");
    EXPECT_NE(std::find(f.lines.begin(), f.lines.end(), "Déplacer la sélection ici"), f.lines.end());
    EXPECT_EQ(f.selected(), (Lines{"fa", "g1", "g2"}));
}

TEST(ContextMenus, SendToListsTheTreeByNameAndMovesTheTargetsFixedWhenItWasBuilt) {
    ViewFixture f;
    library::Games lib = {rec("z", "Zèbre", "Folder"), rec("e", "Éclair", "Folder"), rec("a", "arcade", "Folder"),
                          rec("e1", "Course", "Folder", "", std::string("e")),
                          rec("e11", "Rallye", "Folder", "", std::string("e1")),
                          rec("lost", "Perdu", "Folder", "", std::string("gone")),
                          rec("g1", "Alpha", "Custom", "/x/a.exe"), rec("g2", "Bravo", "Custom", "/x/b.exe")};
    f.make(lib);
    f.read_sub = {{"Envoyer vers ▶"}, {"Envoyer vers ▶", "Dossiers"}, {"Envoyer vers ▶", "Dossiers", "Éclair"},
                  {"Envoyer vers ▶", "Dossiers", "Éclair", "Course"}};
    f.right_click("g1");
    ASSERT_EQ(f.sub_lines.size(), 4u);
    EXPECT_EQ(f.sub_lines[0], (Lines{"Accueil (racine)", "----", "Dossiers"}));
    // Accents stay in their letter; the folder whose parent is gone is not listed.
    EXPECT_EQ(f.sub_lines[1], (Lines{"arcade", "Éclair", "Zèbre"}));
    EXPECT_EQ(f.sub_lines[2], (Lines{"— Déplacer ici —", "Créer sous-dossier ici… et déplacer", "----", "Course"}));
    EXPECT_EQ(f.sub_lines[3], (Lines{"— Déplacer ici —", "Créer sous-dossier ici… et déplacer", "----", "Rallye"}));

    // Three levels down: the plain entry moves the game there.
    f.read_sub.clear();
    f.pick = {"Envoyer vers ▶", "Dossiers", "Éclair", "Course", "Rallye"};
    f.right_click("g1");
    EXPECT_EQ(f.parent_of("g1"), "e11");
    ASSERT_FALSE(f.prompts->shown.empty());
    EXPECT_EQ(f.prompts->shown.back().text, "1 élément(s) déplacé(s).");

    // "Accueil (racine)" counts entries already at the root.
    f.prompts->shown.clear();
    f.select({"g2", "z"});
    f.pick = {"Envoyer vers ▶", "Accueil (racine)"};
    f.right_click("g2");
    ASSERT_EQ(f.prompts->shown.size(), 1u);
    EXPECT_EQ(f.prompts->shown[0].text, "2 élément(s) déplacé(s).");

    // Without any folder the tree says so.
    ViewFixture none;
    none.make({rec("g", "Seul", "Custom", "/x/s.exe")});
    none.read_sub = {{"Envoyer vers ▶"}};
    none.right_click("g");
    EXPECT_EQ(none.sub_lines[0], (Lines{"Accueil (racine)", "----", "Aucun dossier (créez-en un d’abord) (inactif)"}));
}

TEST(ContextMenus, AFolderIsNeverMovedIntoItsOwnDescendantAndSaysNothingWhenNothingMoved) {
    ViewFixture f;
    f.make({rec("top", "Haut", "Folder"), rec("sub", "Bas", "Folder", "", std::string("top"))});
    f.select({"top"});
    f.pick = {"Envoyer vers ▶", "Dossiers", "Haut", "— Déplacer ici —"};
    f.right_click("top");
    f.w->_move_specific_ids_to_folder({"top"}, std::string("sub"));
    EXPECT_EQ(f.parent_of("top"), "<racine>");
    EXPECT_TRUE(f.prompts->shown.empty());
}

TEST(ContextMenus, NewSubFolderAndMoveTheSelectionOnASelectedFolderMovesOnlyTheGames) {
    ViewFixture f;
    f.make(small_library());
    f.select({"fa", "g2", "g3", "g4"});
    f.answer({QStringLiteral("  Nouveau  ")});
    f.pick = {"Nouveau sous-dossier… et déplacer la sélection"};
    f.right_click("fa");
    const auto lib = f.saved();
    ASSERT_EQ(lib.size(), 6u);
    const auto made = lib.back();
    EXPECT_EQ(made->name(), "Nouveau");
    EXPECT_EQ(made->parent(), std::optional<std::string>("fa"));
    for (const char* id : {"g2", "g3", "g4"}) EXPECT_EQ(f.parent_of(id), made->id()) << id;
    EXPECT_EQ(f.parent_of("fa"), "<racine>");
    EXPECT_EQ(f.prompts->shown.back().text, "3 élément(s) déplacé(s).");
}

TEST(ContextMenus, AFailureBecomesTheCriticalBox) {
    ViewFixture f;
    f.make(small_library());
    f.w->context_menus()->exec_menu = [](QMenu&, const QPoint&) { throw std::runtime_error("panne"); };
    f.w->_open_context_menu_from_grid(QPoint(1, 1), QStringLiteral("g1"));
    ASSERT_EQ(f.prompts->shown.size(), 1u);
    EXPECT_EQ(f.prompts->shown[0].kind, "critical");
    EXPECT_EQ(f.prompts->shown[0].text, "Erreur menu contextuel:\npanne");
}

TEST(ContextMenus, InsideAFolderTheTopBarOffersTheWayBackAtBothScreenSizes) {
    ViewFixture f;
    f.make(small_library());
    f.w->open_folder("fa");
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        f.w->resize(size);
        QTest::qWait(30);
        EXPECT_TRUE(f.w->top_bar()->parent_button()->isVisible());
        save_test_picture(f.w->grab().toImage(), QStringLiteral("menus"),
                          QStringLiteral("window_in_folder_%1x%2.png").arg(size.width()).arg(size.height()));
    }
    QTest::mouseClick(f.w->top_bar()->parent_button(), Qt::LeftButton);
    EXPECT_EQ(f.w->current_folder(), std::nullopt);
    EXPECT_FALSE(f.w->top_bar()->parent_button()->isVisible());
}
