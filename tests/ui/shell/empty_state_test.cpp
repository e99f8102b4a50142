// What the grid shows when it has nothing to show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "qt_support/artifacts.h"
#include "qt_support/wait.h"
#include "ui/discovery/scan_controller.h"
#include "window_fixture.h"

using namespace orvan;
using namespace orvan::testing;

using Mode = ui::EmptyState::Mode;

TEST(EmptyState, AnEmptyLibraryShowsTheGuideWhoseButtonsFillIt) {
    WindowFixture f;
    auto w = f.open({});
    w->resize(1280, 800);
    // isVisible() is true only when the widget and its ancestors are shown, so the window has to
    // be shown before the checks below.
    w->show();
    QApplication::processEvents();
    ui::EmptyState* e = w->empty_state();
    ASSERT_EQ(e->mode(), Mode::EmptyLibrary);
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(e->scan_button()->isVisible());
    EXPECT_TRUE(e->add_button()->isVisible());
    EXPECT_EQ(e->scan_button()->text(), QStringLiteral("Scanner plateformes"));
    EXPECT_EQ(e->add_button()->text(), QStringLiteral("Ajouter un jeu manuellement…"));
    // geometry() is in the parent's coordinates, so this comparison is meaningful only while the
    // guide is a direct child of the viewport.
    EXPECT_TRUE(w->grid()->viewport()->rect().contains(e->geometry())) << "the guide sits inside the grid";
    // A button narrower than its size hint could cut off its long label.
    EXPECT_GE(e->add_button()->width(), e->add_button()->sizeHint().width());
    save_test_picture(w->grab().toImage(), QStringLiteral("screen_sizes"), QStringLiteral("empty_library.png"));

    // The add button asks for the game's name, as the add menu does; a name and a program add it.
    f.prompts->texts = {QStringLiteral("Hadès"), QStringLiteral("C:/Jeux/hades.exe")};
    // The two answers must be queued before this click, because the checks that follow read the
    // new game at once, without waiting.
    QTest::mouseClick(e->add_button(), Qt::LeftButton);
    // Stops the test here if no prompt was shown, since front() on an empty container is
    // undefined.
    ASSERT_FALSE(f.prompts->shown.empty());
    EXPECT_EQ(f.prompts->shown.front().title, "Nom du jeu");
    ASSERT_EQ(w->games().size(), 1u);
    EXPECT_EQ(e->mode(), Mode::Hidden);
    EXPECT_FALSE(e->isVisible());
}

TEST(EmptyState, TheScanButtonStartsThePlatformScan) {
    WindowFixture f;
    auto w = f.open({});
    w->show();
    QApplication::processEvents();
    QTest::mouseClick(w->empty_state()->scan_button(), Qt::LeftButton);
    // Read straight after the click, so the scan has to count as running by the time the click
    // returns.
    EXPECT_TRUE(w->scan_controller()->scan_running());
    EXPECT_FALSE(w->empty_state()->scan_button()->isEnabled()) << "no second scan while one runs";
    ORVAN_WAIT_FOR(!w->scan_controller()->scan_running(), 10000);
    // Checked once with no further wait, so the button must be enabled again by the time
    // scan_running() turns false.
    EXPECT_TRUE(w->empty_state()->scan_button()->isEnabled());
}

TEST(EmptyState, ASearchThatFindsNothingSaysSo) {
    WindowFixture f;
    // One game keeps the library from being empty, so the guide starts hidden and a failed search
    // gives NoResult, not EmptyLibrary.
    auto w = f.open({library::make_record({.id = "g1", .name = "Hadès", .platform = "Epic", .command = "x.exe"})});
    w->resize(1280, 800);
    w->show();
    QApplication::processEvents();
    ui::EmptyState* e = w->empty_state();
    EXPECT_EQ(e->mode(), Mode::Hidden);
    // "zzz" occurs in none of the record's fields, so the single game is filtered out.
    w->search_box()->setText(QStringLiteral("zzz"));
    ORVAN_WAIT_FOR(e->mode() == Mode::NoResult, 2000);
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->title()->text(), QStringLiteral("Aucun résultat"));
    EXPECT_FALSE(e->scan_button()->isVisible());
    EXPECT_FALSE(e->add_button()->isVisible());
    save_test_picture(w->grab().toImage(), QStringLiteral("screen_sizes"), QStringLiteral("no_result.png"));
    w->search_box()->clear();
    // Clearing the text must bring the game back and hide the message; the wait allows for a
    // filter that is applied late.
    ORVAN_WAIT_FOR(e->mode() == Mode::Hidden, 2000);
    EXPECT_FALSE(e->isVisible());
}
