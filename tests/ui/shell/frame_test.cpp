// The main window's frame as a user sees it: modes, background, power, HDR, chips, the grid fill.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include "qt_support/artifacts.h"
#include "core/library/store.h"
#include "core/utils/prefs.h"
#include "qt_support/scripted_prompts.h"
#include "qt_support/wait.h"
#include "support/recording_os.h"
#include "support/test_env.h"
#include "ui/shell/orvanthelis.h"
#include "window_fixture.h"
#include "ui/view/game_list.h"
#include "ui/view/grid_controller.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::testing;

namespace {

// Opens main windows over generated libraries, acts on them as a user would, and reads back their
// widgets, style sheet and pixmaps. Prefs, background pictures and scripted answers are prepared
// on the Fixture before the step that uses them, and saved prefs have to be on disk before the
// window is opened. System requests end up as text in f.os and message boxes as entries in
// f.prompts, so the tests compare both as ordered lists. Where filling the grid takes several
// turns of the event loop, the test waits before it reads the rows.
struct Fixture : WindowFixture {
    // A window over `games` games, Steam and GOG in turn, with ROOT_DIR's background picture.
    std::unique_ptr<ui::OrvanThelis> make(int games = 3) {
        library::Games lib;
        // Even numbers are GOG and odd ones Steam: the default 3 games give g0 and g2 on GOG and
        // g1 on Steam, and 250 games give 125 of each.
        for (int i = 0; i < games; ++i)
            lib.push_back(library::make_record({.id = "g" + std::to_string(i), .name = "Jeu " + std::to_string(i),
                                                .platform = i % 2 ? "Steam" : "GOG", .command = "steam://run/" + std::to_string(i)}));
        // The path is passed whether or not a picture is there; a test that wants one writes
        // background.png before it calls make().
        return open(lib, p.root_dir / "background.png");
    }
};

// QWidget::grab renders the widget and its children, so other windows lying over it on the screen
// do not get into the picture.
void save_artifact(QWidget& w, const char* name) {
    orvan::testing::save_test_picture(w.grab().toImage(), QString(), QString::fromUtf8(name));
}

}  // namespace

TEST(Frame, WindowModesAndTheFullScreenButton) {
    Fixture f;
    auto w = f.make();
    w->show();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("🎮 OrvanThelis — Launcher multi-plateformes"));
    EXPECT_EQ(w->fullscreen_button()->text(), QStringLiteral("⤢ Plein écran"));
    EXPECT_FALSE(w->fullscreen_button()->isChecked());
    QTest::keyClick(w.get(), Qt::Key_Escape);  // not full screen: nothing happens
    EXPECT_FALSE(w->is_fullscreen_mode());
    // A size other than 750 × 500, so that the check after leaving full screen cannot pass just
    // because the earlier size was restored.
    w->resize(1000, 700);
    w->enter_fullscreen();
    EXPECT_TRUE(w->is_fullscreen_mode());
    EXPECT_TRUE(w->fullscreen_button()->isChecked());
    w->exit_fullscreen();
    EXPECT_FALSE(w->is_fullscreen_mode());
    EXPECT_EQ(w->size(), QSize(750, 500)) << "leaving full screen always gives 750 × 500";
    EXPECT_EQ(w->fullscreen_button()->text(), QStringLiteral("⤢ Mode fenêtre"));
    EXPECT_FALSE(w->fullscreen_button()->isChecked());
    EXPECT_EQ(w->logo_label()->text(), QStringLiteral("ORVANTHELIS"));
    EXPECT_EQ(w->status_label()->text(), QStringLiteral("Prêt."));
    save_artifact(*w, "main_window_windowed.png");
}

TEST(Frame, WithoutABackgroundPictureTheDarkRuleIsAddedOnce) {
    Fixture f;
    auto w = f.make();
    w->show();
    // Kept as the reference: the resizes below must leave the sheet identical, character for
    // character.
    const QString sheet = w->styleSheet();
    EXPECT_EQ(sheet.count(QStringLiteral("QWidget{background-color:#0b1020;}")), 1);
    // Twenty sizes from 700 × 500 to 890 × 595. A rule appended by the resize handling would show
    // up as a longer sheet.
    for (int i = 0; i < 20; ++i) w->resize(700 + i * 10, 500 + i * 5);
    EXPECT_EQ(w->styleSheet(), sheet);
    EXPECT_TRUE(w->background_label()->pixmap().isNull());
}

TEST(Frame, AccessibilityRulesComeWithTheThemeOnceAndStayWhenTheThemeChanges) {
    // Both rules are searched for as exact text, so a change of spacing in the window's own
    // strings has to be made here too.
    const QString focus = QStringLiteral("*:focus { outline: 2px solid #00F5A0; outline-offset: 2px; }");
    const QString contrast = QStringLiteral("QPushButton, QLineEdit, QComboBox { border:2px solid #00F5A0 !important; }");
    Fixture f;
    auto w = f.make();
    w->show();
    EXPECT_EQ(w->styleSheet().count(focus), 1);  // focus_visible is on by default
    // The rule must close the sheet after a line break, that is, be appended to the theme's rules.
    // On failure only the last 200 characters are printed.
    EXPECT_TRUE(w->styleSheet().endsWith(QStringLiteral("\n") + focus)) << w->styleSheet().right(200).toStdString();
    w->theme_box()->setCurrentText(QStringLiteral("Rouge"));  // the user picks another theme
    // A combo box that is not editable ignores setCurrentText for a text it does not hold. Without
    // this check the counts below would be taken on the unchanged theme and still pass.
    ASSERT_EQ(w->theme_box()->currentText(), QStringLiteral("Rouge"));
    EXPECT_EQ(w->styleSheet().count(focus), 1);
    EXPECT_EQ(w->styleSheet().count(QStringLiteral("QWidget{background-color:#0b1020;}")), 1);

    // Written to the file through separate stores while the first window is still open. That
    // window is destroyed before the next make(), and the second one has to find both values as it
    // starts.
    prefs::PrefsStore(f.p.prefs_file).set("focus_visible", false);
    prefs::PrefsStore(f.p.prefs_file).set("contrast_high", true);
    w.reset();
    w = f.make();
    EXPECT_EQ(w->styleSheet().count(focus), 0);
    EXPECT_EQ(w->styleSheet().count(contrast), 1);
}

TEST(Frame, BackgroundPictureIsCroppedAtTheCentreNeverStretched) {
    Fixture f;
    // A red picture, 400 × 100, with a blue band over x = 150 to 249, the middle 100 columns. To
    // cover 800 × 800 it is scaled by 8 to 3200 × 800, and the central 800 columns that remain are
    // just that band.
    QImage img(400, 100, QImage::Format_RGB32);
    img.fill(Qt::red);
    for (int x = 150; x < 250; ++x)
        for (int y = 0; y < 100; ++y) img.setPixel(x, y, qRgb(0, 0, 255));
    img.save(QString::fromStdString((f.env.work() / "background.png").string()));
    auto w = f.make();
    w->resize(800, 800);
    w->show();
    w->_place_background();
    const QPixmap pm = w->background_label()->pixmap();
    ASSERT_FALSE(pm.isNull());
    const QImage shown = pm.toImage();
    // The label's pixmap is in device pixels, so the expected size is the window's size times the
    // pixel ratio.
    EXPECT_EQ(shown.size(), QSize(800, 800) * pm.devicePixelRatio());
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(0, 0, 255)) << "the centre is kept";
    // An eighth of the width is x = 100 of 800. Cropped, that falls near source column 162, which
    // is blue; squeezed to 800 wide it would be column 50, which is red.
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 8, shown.height() / 2)), QColor(0, 0, 255)) << "the red sides are cropped, not squeezed in";
    EXPECT_EQ(w->styleSheet().count(QStringLiteral("#0b1020")), 0);
}

TEST(Frame, TheBackgroundIsScaledOnceForTheSizeTheWindowIsShownAt) {
    const auto solid = [](QColor c) {
        QImage img(320, 180, QImage::Format_RGB32);
        img.fill(c);
        return img;
    };
    // The width and height of a pixmap and of its image are both in device pixels, so the middle
    // is right at any pixel ratio.
    const auto centre_of = [](const QPixmap& pm) { return QColor(pm.toImage().pixel(pm.width() / 2, pm.height() / 2)); };
    // The picture read ahead by the start-up is the one shown; when it could not be read there,
    // the window reads the file itself.
    const struct {
        // Whether the fixture gets a function that supplies the picture. Without one, the window
        // has just the file.
        bool preloaded;
        // The colour of the supplied picture. An invalid QColor makes the function return a null
        // QImage, as when reading ahead failed.
        QColor ahead;
        // The colour expected at the centre. The file is red in each case, so blue proves that the
        // supplied picture was used, and red that the file was read.
        QColor shown;
    } cases[] = {{true, Qt::blue, Qt::blue}, {true, QColor(), Qt::red}, {false, QColor(), Qt::red}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ahead.isValid() ? "read ahead" : (c.preloaded ? "not readable ahead" : "none ahead"));
        Fixture f;
        solid(Qt::red).save(QString::fromStdString((f.env.work() / "background.png").string()));
        // Set before make(), as the window is built with it. The lambda refers to c, which
        // outlives the window made in the same turn of the loop.
        if (c.preloaded) f.preloaded_background = [&] { return c.ahead.isValid() ? solid(c.ahead) : QImage(); };
        auto w = f.make();
        EXPECT_TRUE(w->background_label()->pixmap().isNull()) << "not scaled for a window not shown yet";
        // Sized before it is shown, so the first scaling is already for 900 × 600.
        w->resize(900, 600);
        w->show();
        // Read straight after show(), without a wait: the pixmap has to be in place by the time
        // show() returns.
        const QPixmap shown = w->background_label()->pixmap();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.size(), QSize(900, 600) * shown.devicePixelRatio());
        EXPECT_EQ(centre_of(shown), c.shown);
        // Placed again for the same size: the same pixmap; another size: scaled for it.
        w->_place_background();
        // A pixmap scaled again would look the same but carry another cache key, so equal keys
        // show that the work was not repeated.
        EXPECT_EQ(w->background_label()->pixmap().cacheKey(), shown.cacheKey());
        w->resize(700, 650);
        const QPixmap resized = w->background_label()->pixmap();
        EXPECT_EQ(resized.size(), QSize(700, 650) * resized.devicePixelRatio());
        EXPECT_EQ(centre_of(resized), c.shown);
    }
}

TEST(Frame, ShutdownAsksFirstAndPowersOffThroughTheSystem) {
    Fixture f;
    auto w = f.make();
    // Answers are used in order: No for the first call, Yes for the second.
    f.prompts->questions = {false, true};
    w->shutdown_pc();
    EXPECT_TRUE(f.os.os().calls().empty()) << "No does nothing";
    w->shutdown_pc();
    ASSERT_EQ(f.prompts->shown.size(), 2u);
    EXPECT_EQ(f.prompts->shown[0].title, "Éteindre le PC");
    EXPECT_EQ(f.prompts->shown[0].text, "Voulez-vous vraiment éteindre l’ordinateur maintenant ?");
    // Exactly one entry after two calls: the refused question added none.
    EXPECT_EQ(f.os.os().calls(), std::vector<std::string>{"power_off"});
    f.prompts->questions = {true};
    // Makes the next system call fail with this text, which must reappear at the end of the error
    // box.
    f.os.os().fail_next("refusé");
    w->shutdown_pc();
    // Three questions and one error box make four, so the box is the last entry, index 3.
    ASSERT_EQ(f.prompts->shown.size(), 4u);
    EXPECT_EQ(f.prompts->shown[3].kind, "critical");
    EXPECT_EQ(f.prompts->shown[3].title, "Erreur");
    EXPECT_EQ(f.prompts->shown[3].text, "Impossible d'éteindre le PC:\nrefusé");
}

TEST(Frame, HdrSendsTheChordOrFallsBackToTheSettingsPages) {
    Fixture f;
    auto w = f.make();
    w->toggle_hdr();
    EXPECT_EQ(f.os.os().calls().back(), "send_key_chord: 91 18 66");
    struct Recording : RecordingOs {};
    // The chord fails: the HDR page opens; it fails too: the display page.
    f.os.os().fail_next("pas de clavier");
    w->toggle_hdr();
    auto calls = f.os.os().calls();
    // Just the last call is compared: after the refused chord, the window must have gone on to
    // open a settings page.
    EXPECT_EQ(calls.back(), "shell_open: ms-settings:display-hdr");
}

TEST(Frame, ChipsCarryTheirCountsAndTheGridFillsInBatches) {
    Fixture f;
    // More games than the first batch of 120 holds, so the rest has to arrive through the event
    // loop.
    auto w = f.make(250);
    w->show();
    auto* grid = w->grid();
    EXPECT_EQ(grid->count(), 120) << "the first batch at once";
    // Connected after the first batch is in, so it counts only signals sent from here on.
    QSignalSpy visible(grid, &ui::GameList::visibleGidsChanged);
    ORVAN_WAIT_FOR((grid->count()) == (250), 2000);
    EXPECT_EQ(grid->count(), 250);
    ORVAN_WAIT_FOR(visible.count() >= 1, 1000);
    EXPECT_FALSE(w->grid_controller()->filling());
    ASSERT_NE(w->chip_button(QString()), nullptr);
    EXPECT_TRUE(w->chip_button(QString())->isChecked());
    // The chip without a platform name counts the whole library.
    EXPECT_TRUE(w->chip_button(QString())->text().endsWith(QStringLiteral(" (250)")));
    EXPECT_TRUE(w->chip_button(QStringLiteral("Steam"))->text().endsWith(QStringLiteral(" (125)")));
    // A chip click filters the view.
    QTest::mouseClick(w->chip_button(QStringLiteral("GOG")), Qt::LeftButton);
    EXPECT_EQ(w->chip_filter(), QStringLiteral("GOG"));
    EXPECT_EQ(w->filtered().size(), 125u);
    // Captions do not change with the search.
    w->search_box()->setText(QStringLiteral("Jeu 1"));
    // The search leaves fewer Steam games than 125 and the GOG chip is active, yet the caption
    // keeps the library's count.
    EXPECT_TRUE(w->chip_button(QStringLiteral("Steam"))->text().endsWith(QStringLiteral(" (125)")));
    save_artifact(*w, "main_window_grid.png");
}

TEST(Frame, EmptyViewStopsTheFillAtOnce) {
    Fixture f;
    auto w = f.make(0);
    EXPECT_EQ(w->grid()->count(), 0);
    // With no row to add, the fill must still report that it has ended; otherwise code waiting on
    // filling() would go on waiting.
    ORVAN_WAIT_FOR(!w->grid_controller()->filling(), 500);
}

TEST(Frame, SampleLibraryScreenshots) {
    Fixture f;
    {
        // The inner block destroys this window before the second one is opened from the same
        // fixture.
        auto empty = f.make(0);
        empty->resize(1280, 800);
        empty->show();
        QTest::qWait(50);
        save_artifact(*empty, "main_window_empty_library.png");
    }
    library::Games lib;
    const char* platforms[] = {"Steam", "Epic", "GOG", "Ubisoft", "Battle.net", "Xbox", "Rockstar", "Origin/EA",
                               "Windows", "Custom", "Steam Web"};
    for (int i = 0; i < 3; ++i)
        lib.push_back(library::make_record({.id = "f" + std::to_string(i), .name = "Dossier " + std::to_string(i),
                                            .platform = "Folder"}));
    // With the 3 folders this makes the 40 rows awaited below. Platforms repeat every 11 games, so
    // g1 and g23 are both Epic and g2 is GOG.
    for (int i = 0; i < 37; ++i) {
        library::NewRecord r{.id = "g" + std::to_string(i), .name = "Jeu " + std::to_string(i),
                             .platform = platforms[i % 11], .command = "steam://rungameid/" + std::to_string(i)};
        // Every sixth game gets its own picture, in a hue that moves by 37 degrees per game: g6
        // has 222, g12 has 444 - 360 = 84.
        if (i % 6 == 0) {
            QImage img(256, 256, QImage::Format_ARGB32);
            img.fill(QColor::fromHsv((i * 37) % 360, 200, 230));
            const auto p = f.env.root() / ("icon" + std::to_string(i) + ".png");
            img.save(QString::fromStdString(p.string()));
            r.icon = p.string();
        }
        if (i == 7) r.icon = (f.env.root() / "anime.gif").string();
        auto g = library::make_record(r);
        if (i % 5 == 0) g->set("favorite", true);
        lib.push_back(g);
    }
    auto window = f.open(lib);
    ui::OrvanThelis& w = *window;
    w.resize(1280, 800);
    w.show();
    ORVAN_WAIT_FOR((w.grid()->count()) == (40), 2000);
    EXPECT_EQ(w.grid()->count(), 40);
    EXPECT_EQ(w.grid()->id_at_row(0), QStringLiteral("f0")) << "folders first";
    // Folders share one drawn icon, and games of one platform without a picture one badge.
    auto icon_of = [&](const char* id) {
        for (int i = 0; i < w.grid()->count(); ++i)
            if (w.grid()->id_at_row(i) == QLatin1String(id))
                return w.grid()->row_index(i).data(Qt::DecorationRole).value<QIcon>();
        // Two null icons have equal cache keys, so a missing id has to be recorded as a failure
        // here or the equality checks could pass on it.
        ADD_FAILURE() << id;
        return QIcon();
    };
    EXPECT_EQ(icon_of("f0").cacheKey(), icon_of("f2").cacheKey());
    // g12 is Epic too but has its own picture, being a multiple of 6, so g23 is the one to compare
    // with g1.
    EXPECT_EQ(icon_of("g1").cacheKey(), icon_of("g23").cacheKey());  // Epic, both
    EXPECT_NE(icon_of("g1").cacheKey(), icon_of("g2").cacheKey());   // Epic, GOG
    EXPECT_NE(icon_of("g1").cacheKey(), icon_of("f0").cacheKey());
    QTest::qWait(50);
    save_artifact(w, "main_window_sample_library.png");
}

TEST(Frame, TheSavedLayoutIsTheFirstView) {
    // Sort, search and chip restored together at start-up: the first pass has all of them.
    Fixture f;
    // Saved before the window is opened, since the window has to start with these values.
    ASSERT_TRUE(prefs::PrefsStore(f.p.prefs_file)
                    ._save_prefs({{"sort_mode", "Plus joués"}, {"search", "Jeu 1"}, {"chip_filter", "Steam"}}));
    library::Games lib;
    for (int i = 0; i < 40; ++i) {
        lib.push_back(library::make_record({.id = "g" + std::to_string(i), .name = "Jeu " + std::to_string(i),
                                            .platform = i % 2 ? "Steam" : "GOG", .command = "steam://run/" + std::to_string(i)}));
        // The record is held by pointer, so setting it after push_back still changes the one in
        // the list. Counts rise with the number, so the most played come in descending order of i.
        lib.back()->set("play_count", i);
    }
    auto w = f.open(lib);
    std::vector<std::string> ids;
    for (const auto& g : w->filtered()) ids.push_back(g->id());
    // Steam only, names holding "jeu" and "1", the most played first.
    EXPECT_EQ(ids, (std::vector<std::string>{"g31", "g21", "g19", "g17", "g15", "g13", "g11", "g1"}));
    // Neither show() nor a wait comes before this: the 8 matching games must be in the grid once
    // open() returns. g12 and g10 hold a 1 but are GOG.
    ASSERT_EQ(w->grid()->count(), 8);
    EXPECT_EQ(w->grid()->id_at_row(0), QStringLiteral("g31"));
    EXPECT_EQ(w->search_box()->text(), QStringLiteral("Jeu 1"));
}
