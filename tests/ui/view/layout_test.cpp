// Display preferences, zoom and the layout saved and restored, over a small frame of real
// widgets wired like the main window's.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>

#include "qt_support/artifacts.h"
#include "qt_support/media_fixtures.h"
#include "qt_support/wait.h"
#include "core/library/game_record.h"
#include "core/library/store.h"
#include "core/utils/json.h"
#include "core/utils/prefs.h"
#include "core/view/filter.h"
#include "qt_support/scripted_prompts.h"
#include "support/recording_os.h"
#include "support/test_env.h"
#include "ui/effects/themes.h"
#include "ui/shell/orvanthelis.h"
#include "ui/shell/side_bar.h"
#include "ui/shell/top_bar.h"
#include "ui/view/game_list.h"
#include "ui/view/grid_controller.h"
#include "ui/view/layout_controller.h"

namespace fs = std::filesystem;
using namespace orvan;
using json::Json;
using ui::LayoutController;

namespace {

// Builds the string from the view's byte length, because a string_view need not end in a zero
// byte. The bytes are read as UTF-8, which the "↓" of the sort button needs.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The main window's controls and state, wired the way the window wires them.
struct Frame {
    // Must stay the first member: members are initialised in declaration order, and both the prefs
    // path and the store below are derived from its root.
    orvan::testing::TestEnv env;
    fs::path prefs_file = env.root() / "data" / "prefs.json";
    prefs::PrefsStore prefs{prefs_file};
    orvan::testing::ScriptedPrompts prompts;

    // Qt parent of the bar, the side bar, the grid and the status label, so the raw pointers below
    // own nothing and are valid only as long as this window lives.
    QWidget window;
    ui::TopBar* top_bar = nullptr;
    ui::SideBar* side_bar = nullptr;
    QHBoxLayout* top = nullptr;
    QLineEdit* search = nullptr;
    QComboBox* profile = nullptr;
    QComboBox* scan_mode = nullptr;
    QComboBox* sort = nullptr;
    QComboBox* theme = nullptr;
    QPushButton* sort_dir = nullptr;
    QButtonGroup* chips = nullptr;
    QList<QFrame*> separators;
    ui::GameList* grid = nullptr;
    QLabel* status = nullptr;

    // State the window keeps.
    library::Games games;
    int icon_px = 150;
    int base_font_px = 16;
    QString chip_filter;
    bool sort_desc = false;
    QVariant brightness;
    QStringList themes_applied;
    int filter_passes = 0;
    // Declared last so that it is destroyed first, while the widgets, the store and the state its
    // hooks reach through `this` still exist. It is null until the end of the constructor, which
    // apply_filters checks for.
    std::unique_ptr<LayoutController> ctl;

    // The four games are chosen so that each filter gives a recognisable pair: g1 and g3 are
    // Steam, g0 and g2 are GOG; g0 and g1 were never played, g2 and g3 have 3 launches. The
    // widgets must be built before LayoutWidgets is filled, since it takes their pointers.
    Frame() {
        for (int i = 0; i < 4; ++i)
            games.push_back(
                std::make_shared<library::GameRecord>(Json{{"id", "g" + std::to_string(i)},
                                                           {"name", "Jeu " + std::to_string(i)},
                                                           {"platform", i % 2 ? "Steam" : "GOG"},
                                                           {"play_count", i < 2 ? 0 : 3}}));
        build();
        ui::LayoutWidgets w;
        w.window = &window;
        w.top_bar = top_bar;
        w.side_bar = side_bar;
        w.grid = grid;
        w.status = status;
        ui::LayoutHooks h;
        h.apply_filters = [this](bool) { apply_filters(); };
        h.icon_px = [this] { return icon_px; };
        // Changes both the remembered size and the grid, so a test may read the result from either
        // one.
        h.set_icon_px = [this](int px) {
            icon_px = px;
            grid->set_icon_px(px);
        };
        // Just stores the number. It reaches the style sheet with the next apply_theme, so a new
        // font size shows once the theme is applied after it.
        h.set_base_font_px = [this](int px) { base_font_px = px; };
        h.apply_theme = [this](const QString& name) { apply_theme(name); };
        // Keeps the variant as received instead of a number, so that a test can tell an invalid
        // value from a real 0.
        h.set_brightness_alpha = [this](const QVariant& v) { brightness = v; };
        h.chip_filter = [this] { return chip_filter; };
        h.set_chip_filter = [this](const QString& k) { chip_filter = k; };
        h.sort_desc = [this] { return sort_desc; };
        // The button's text is updated here too, because the window's arrow has to follow a
        // direction that is restored and not clicked.
        h.set_sort_desc = [this](bool d) {
            sort_desc = d;
            sort_dir->setText(qs(view::sort_dir_text(d)));
        };
        ctl = std::make_unique<LayoutController>(w, prefs, prompts, h);
        // Gives the window a sheet to start from. It also leaves one "Thelis" in themes_applied,
        // which a test has to clear if it wants to see just the later calls.
        apply_theme(QStringLiteral("Thelis"));
    }

    // Creates the real bar, side bar and grid and routes their signals: search, profile, sort and
    // chip changes end in apply_filters, a theme change in apply_theme. The pointers copied from
    // the bar and the side bar are shortcuts to the same widgets, so setting them in a test drives
    // these connections.
    void build() {
        window.resize(1100, 520);
        auto* root = new QVBoxLayout(&window);
        top_bar = new ui::TopBar(env.root() / "program", &window);
        top = top_bar->bar_layout();
        search = top_bar->search();
        profile = top_bar->profile_box();
        scan_mode = top_bar->scan_mode_box();
        sort = top_bar->sort_box();
        theme = top_bar->theme_box();
        sort_dir = top_bar->sort_dir_button();
        separators = top_bar->separators();
        // Done before the connections below, so filling the box starts no filter pass through
        // them. Index 0 makes "Action" the profile a fresh frame starts with.
        top_bar->set_profiles({QStringLiteral("Action"), QStringLiteral("All")}, 0);
        QObject::connect(top_bar, &ui::TopBar::searchChanged, &window, [this] { apply_filters(); });
        QObject::connect(top_bar, &ui::TopBar::profileChanged, &window, [this] { apply_filters(); });
        QObject::connect(top_bar, &ui::TopBar::sortChanged, &window, [this] { apply_filters(); });
        QObject::connect(top_bar, &ui::TopBar::themeChanged, &window,
                         [this](const QString& t) { apply_theme(t); });
        root->addWidget(top_bar);

        auto* centre = new QHBoxLayout();
        side_bar = new ui::SideBar(&window);
        chips = side_bar->chip_group();
        // The key is stored before the pass runs, because apply_filters reads chip_filter and
        // would otherwise filter by the previous chip.
        QObject::connect(side_bar, &ui::SideBar::chipSelected, &window, [this](const QString& key) {
            chip_filter = key;
            apply_filters();
        });
        centre->addWidget(side_bar);
        auto* column = new QVBoxLayout();
        grid = new ui::GameList(&window);
        column->addWidget(grid, 1);
        status = new QLabel(QStringLiteral("Prêt."), &window);
        column->addWidget(status);
        centre->addLayout(column, 1);
        root->addLayout(centre, 1);
    }

    // Logs the name, then sets the theme with the font size now in force. The dark rule is
    // appended afterwards, as it extends the sheet the theme has just set; appended earlier it
    // would be lost.
    void apply_theme(const QString& name) {
        themes_applied.push_back(name);
        ui::apply_theme(&window, name, base_font_px, env.root() / "program");
        // No background picture: the window's dark rule follows the theme.
        window.setStyleSheet(window.styleSheet() +
                             QStringLiteral("\nQWidget{background-color:#0b1020;}"));
    }

    // The filter pass: the view, the grid rebuilt, the autosave asked for.
    void apply_filters() {
        ++filter_passes;
        // The inputs are read from the widgets at the time of the call, not from the signal that
        // caused it. A pass run halfway through a restore therefore sees a mix of old and new
        // controls, and the last pass is the one that counts.
        view::FilterInputs in;
        in.search = search->text().toStdString();
        in.profile = profile->currentText().toStdString();
        in.chip = chip_filter.toStdString();
        in.sort_text = sort->currentText().toStdString();
        in.sort_desc = sort_desc;
        const auto r = view::filter_pass(games, in);
        grid->set_entries(r.filtered);
        // ctl is still null while the constructor builds the frame; a pass at that stage fills the
        // grid without asking for a save.
        if (ctl) ctl->_schedule_autosave();
    }

    QStringList grid_ids() const {
        QStringList ids;
        for (int i = 0; i < grid->count(); ++i) ids.push_back(grid->id_at_row(i));
        return ids;
    }
    // Returns void because ASSERT_TRUE leaves its function with a plain return. A failed write
    // thus marks the test as failed but leaves just this helper, and the test body goes on. The
    // tests count on the document replacing the whole file: a key left out goes back to its
    // default.
    void write_prefs(const Json& j) { ASSERT_TRUE(prefs._save_prefs(j)); }
    Json saved() const { return prefs._load_prefs(); }
    // Finds a chip by the key in its "chip_key" property. An empty key finds the chip that filters
    // nothing; a key that no chip carries, such as "never", gives null, so check before using the
    // result.
    QPushButton* chip(const QString& key) const {
        for (auto* b : chips->buttons())
            if (b->property("chip_key").toString() == key) return qobject_cast<QPushButton*>(b);
        return nullptr;
    }
};

// Sends a wheel event straight to the target and returns once it has been handled. A `dy` of 120
// is one notch of an ordinary mouse wheel, and its sign gives the direction. `consumed` may be
// null.
void wheel(QWidget* target, int dy, Qt::KeyboardModifiers mods, bool* consumed) {
    const QPointF pos(10, 10);
    QWheelEvent ev(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, dy), Qt::NoButton, mods,
                   Qt::NoScrollPhase, false);
    // A new event counts as accepted, so the flag is cleared first; otherwise `consumed` would be
    // true even if nobody handled the wheel.
    ev.setAccepted(false);
    QApplication::sendEvent(target, &ev);
    if (consumed) *consumed = ev.isAccepted();
}

void save_artifact(QWidget& w, const char* name) {
    orvan::testing::save_test_picture(w.grab().toImage(), QString(), QString::fromUtf8(name));
}

}  // namespace

TEST(LayoutZoom, StepsClampAndReset) {
    Frame f;
    // Three steps of 16 from the starting 150 give 102. The cell is then 102 × 1.45 = 147.9, cut
    // to 147, by 102 × 1.6 = 163.2, cut to 163.
    for (int i = 0; i < 3; ++i) f.ctl->zoom_out();
    EXPECT_EQ(f.icon_px, 102);
    EXPECT_EQ(f.grid->iconSize(), QSize(102, 102));
    EXPECT_EQ(f.grid->gridSize(), QSize(147, 163)) << "1.45 and 1.6 times, truncated";
    // A value set directly goes through the same 72 to 280 limits as the steps: 300 becomes 280
    // and 10 becomes 72, and a further step outwards stays at the limit.
    f.ctl->set_zoom(300);
    EXPECT_EQ(f.icon_px, 280);
    f.ctl->zoom_in();
    EXPECT_EQ(f.icon_px, 280) << "at 280 a step up stays 280";
    f.ctl->set_zoom(10);
    EXPECT_EQ(f.icon_px, 72);
    f.ctl->zoom_out();
    EXPECT_EQ(f.icon_px, 72);
    f.ctl->zoom_reset();
    EXPECT_EQ(f.icon_px, 170) << "the reset goes to 170, not the start value";
    EXPECT_TRUE(f.ctl->autosave_pending()) << "a zoom asks for the autosave";
}

TEST(LayoutZoom, CtrlWheelZoomsAndAPlainWheelIsLeftAlone) {
    Frame f;
    // The controller sees the wheel as an event filter on the viewport, ahead of the grid's own
    // scrolling; without this line Ctrl and wheel would not reach it.
    f.grid->viewport()->installEventFilter(f.ctl.get());
    bool consumed = false;
    wheel(f.grid->viewport(), 120, Qt::ControlModifier, &consumed);
    EXPECT_EQ(f.icon_px, 166);
    EXPECT_TRUE(consumed);
    // Two notches down from 166 take off 2 × 16, which gives 134.
    wheel(f.grid->viewport(), -120, Qt::ControlModifier, &consumed);
    wheel(f.grid->viewport(), -120, Qt::ControlModifier, &consumed);
    EXPECT_EQ(f.icon_px, 134);
    wheel(f.grid->viewport(), 120, Qt::NoModifier, &consumed);
    EXPECT_EQ(f.icon_px, 134) << "without Ctrl the wheel only scrolls";
}

TEST(LayoutDisplay, StoredSizesAndScalesAreClamped) {
    // The stored value is held as Json so that numbers, text and null can share one table. Numbers
    // are limited to 64 to 256 and lose their fraction (110.7 gives 110); text and null leave the
    // starting 150.
    struct Case {
        Json icon_size;
        int icon_px;
    };
    for (const Case& c : {Case{300, 256}, Case{10, 64}, Case{110.7, 110}, Case{"grand", 150},
                          Case{nullptr, 150}, Case{190, 190}}) {
        // A new frame for each case, because the wrong-typed cases expect the starting size and
        // would otherwise show what the case before them left.
        Frame f;
        f.write_prefs({{"icon_size_px", c.icon_size}});
        f.ctl->apply_display_prefs();
        EXPECT_EQ(f.icon_px, c.icon_px) << c.icon_size.dump();
    }
    // The base is 16 px: 125 percent gives 20, 150 gives 24, and 110 gives 18, where the exact
    // product is 17.6. 120 and 200 are not recognised and fall back to 16 instead of being
    // computed or limited to the nearest scale.
    struct Scale {
        Json percent;
        int font;
    };
    for (const Scale& s : {Scale{100, 16}, Scale{110, 18}, Scale{125, 20}, Scale{150, 24},
                           Scale{120, 16}, Scale{200, 16}}) {
        Frame f;
        f.write_prefs({{"ui_scale_percent", s.percent}});
        f.ctl->apply_display_prefs();
        EXPECT_EQ(f.base_font_px, s.font) << s.percent.dump();
        // Looks for the size in the sheet as well as in the stored number, which proves that the
        // theme was applied after the font size was set and not before.
        EXPECT_TRUE(
            f.window.styleSheet().contains(QStringLiteral("QWidget{font-size:%1px;}").arg(s.font)));
    }
    // The zoom level restored is clamped to 72..280; missing, it keeps the icon size in force.
    for (const auto& [stored, expected] :
         std::vector<std::pair<Json, int>>{{300, 280}, {50, 72}, {"x", 190}}) {
        // Two keys take part: icon_size_px is the options' size, applied first, and icon_px is the
        // last zoom level, restored over it. A stored 300 ends at 280, the zoom's limit, not at
        // the 256 of the options; the text "x" leaves the 190 already applied.
        Frame f;
        f.write_prefs({{"icon_size_px", 190}, {"icon_px", stored}});
        f.ctl->apply_display_prefs();
        f.ctl->_restore_prefs();
        EXPECT_EQ(f.icon_px, expected) << stored.dump();
    }
    Frame f;
    f.write_prefs({{"icon_size_px", 190}});
    f.ctl->apply_display_prefs();
    f.ctl->_restore_prefs();
    EXPECT_EQ(f.icon_px, 190);
}

TEST(LayoutDisplay, EachStepAppliesOnItsOwnAndWrongTypesSkipOnlyTheirStep) {
    Frame f;
    library::Games shown;
    for (const char* name : {"Zorba", "Hadès"}) shown.push_back(library::make_record({.id = name, .name = name}));
    f.grid->set_entries(shown);
    // Moves the selector away from "Thelis" so that its return to it, checked below, is a visible
    // effect of applying the preferences.
    f.theme->setCurrentText(QStringLiteral("Rouge"));
    f.write_prefs({{"grid_show_labels", false},
                   {"topbar_density", 12},  // wrong type: only the density is skipped
                   {"topbar_groups", true},
                   {"contrast_high", true},
                   {"animations_enabled", false}});
    // Forgets the themes applied by the constructor and by the selector, so that what the list
    // holds afterwards comes from apply_display_prefs.
    f.themes_applied.clear();
    f.ctl->apply_display_prefs();
    // Hiding the labels empties what is displayed, while the label itself stays in its own role,
    // ready to be shown again.
    EXPECT_EQ(f.grid->row_index(0).data(Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(f.grid->row_index(1).data(ui::kLabelRole).toString(), ui::GridController::label_for(*shown[1]));
    // The window is never shown in this test, so isVisible() would be false either way;
    // isVisibleTo() asks whether the separator would appear if the window did. That they appear
    // also proves the steps after the wrong-typed density still ran.
    EXPECT_TRUE(f.separators[0]->isVisibleTo(&f.window));
    EXPECT_TRUE(f.separators[1]->isVisibleTo(&f.window));
    EXPECT_EQ(f.theme->currentText(), QStringLiteral("Thelis"));
    ASSERT_FALSE(f.themes_applied.isEmpty());
    EXPECT_EQ(f.themes_applied.back(), QStringLiteral("Thelis"));
    EXPECT_FALSE(f.ctl->animations_enabled());
    const QString sheet = f.window.styleSheet();
    const QString contrast = QStringLiteral(
        "QPushButton, QLineEdit, QComboBox { border:2px solid #00F5A0 !important; } "
        "QListWidget::item:selected, orvan--ui--GameList::item:selected { border:2px solid #00F5A0 !important; }");
    const QString focus =
        QStringLiteral("*:focus { outline: 2px solid #00F5A0; outline-offset: 2px; }");
    // Checks the end of the sheet because the extra rules must follow the theme's own. The focus
    // rule is there although focus_visible is not stored: it is on by default.
    EXPECT_TRUE(sheet.endsWith(QStringLiteral("\n") + contrast + focus))
        << sheet.right(300).toStdString();
    EXPECT_FALSE(sheet.contains(QStringLiteral("rgba(15,20,22,255)")));
    // Applied again, the theme replaces the sheet first: the rules are not piled up.
    f.ctl->apply_display_prefs();
    EXPECT_EQ(f.window.styleSheet().count(focus), 1);

    // This document leaves out the separators, the contrast and the animations, so the checks
    // below also cover the defaults: separators hidden, no contrast rule, animations on.
    f.write_prefs(
        {{"grid_show_labels", true}, {"transparency_enabled", false}, {"focus_visible", false}});
    f.ctl->apply_display_prefs();
    EXPECT_EQ(f.grid->row_index(0).data(Qt::DisplayRole).toString(), ui::GridController::label_for(*shown[0]));
    EXPECT_FALSE(f.separators[0]->isVisibleTo(&f.window));
    EXPECT_TRUE(f.window.styleSheet().endsWith(
        QStringLiteral("\nQDialog, #sidebar, QListWidget, orvan--ui--GameList, QPushButton, QLineEdit, QComboBox "
                       "{ background: rgba(15,20,22,255) !important; }")));
    EXPECT_TRUE(f.ctl->animations_enabled());

    // A theme applied later drops the rules until the display preferences are applied again.
    f.apply_theme(QStringLiteral("Cyber-vert"));
    EXPECT_FALSE(f.window.styleSheet().contains(QStringLiteral("rgba(15,20,22,255)")));
}

TEST(LayoutDisplay, DensityAlignmentAndTheSpacersOfSpacedAlignment) {
    Frame f;
    // Each row is a density with the margin used on all four sides and the spacing between items.
    // An unknown word such as "énorme" gives the values of "normal".
    for (const auto& [density, margin, spacing] : std::vector<std::tuple<const char*, int, int>>{
             {"compact", 2, 4}, {"large", 12, 16}, {"normal", 6, 8}, {"énorme", 6, 8}}) {
        f.ctl->_apply_topbar_density(QString::fromUtf8(density));
        EXPECT_EQ(f.top->contentsMargins(), QMargins(margin, margin, margin, margin)) << density;
        EXPECT_EQ(f.top->spacing(), spacing) << density;
    }
    const int items = f.top->count();
    // Keeps the item pointers, so the later checks prove that the very same items are still in the
    // bar and in the same order, not merely as many of them.
    QList<QLayoutItem*> before;
    for (int i = 0; i < items; ++i) before.push_back(f.top->itemAt(i));

    f.ctl->_apply_topbar_alignment(QStringLiteral("espacé"));
    EXPECT_EQ(f.top->alignment(), Qt::AlignVCenter);
    ASSERT_EQ(f.top->count(), 2 * items - 1) << "one spacer between every two neighbours";
    // With a spacer between neighbours, the old item k now sits at index 2k and the odd indexes
    // are spacers: index 4, for instance, must hold before[2].
    for (int i = 0; i < f.top->count(); ++i) {
        if (i % 2 == 0) {
            EXPECT_EQ(f.top->itemAt(i), before[i / 2]) << "the items keep their order";
            continue;
        }
        QSpacerItem* s = f.top->itemAt(i)->spacerItem();
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(s->sizeHint(), QSize(10, 10));
        EXPECT_EQ(s->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        EXPECT_EQ(s->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    }
    f.ctl->_apply_topbar_alignment(QStringLiteral("espacé"));
    EXPECT_EQ(f.top->count(), 2 * items - 1) << "applied twice, the spacers are not doubled";

    // Leaves the spaced mode through the stored preference this time. Going back must take out
    // exactly the spacers that were put in, hence the comparison of both the count and the items.
    f.write_prefs({{"topbar_alignment", "gauche"}});
    f.ctl->apply_display_prefs();
    EXPECT_EQ(f.top->count(), items);
    EXPECT_EQ(f.ctl->inserted_spacer_count(), 0);
    for (int i = 0; i < items; ++i) EXPECT_EQ(f.top->itemAt(i), before[i]);
    EXPECT_EQ(f.top->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    f.ctl->_apply_topbar_alignment(QStringLiteral("centré"));
    EXPECT_EQ(f.top->alignment(), Qt::AlignHCenter);
    EXPECT_EQ(f.top->count(), items);
}

TEST(LayoutRestore, EveryControlComesBackInItsOrder) {
    Frame f;
    // Each value differs from what a fresh frame shows, so a control that was skipped by the
    // restore cannot pass unnoticed.
    f.write_prefs({{"brightness_alpha", 150},
                   {"icon_px", 200},
                   {"sort_mode", "Plus joués"},
                   {"sort_desc", true},
                   {"profile", "All"},
                   {"theme", "Rouge"},
                   {"search", "jeu"},
                   {"chip_filter", "Steam"},
                   {"scan_mode", "Agressif"}});
    f.ctl->_restore_prefs();
    EXPECT_EQ(f.brightness.toLongLong(), 150) << "the overlay clamps it itself";
    EXPECT_EQ(f.icon_px, 200);
    EXPECT_EQ(f.sort->currentText(), QStringLiteral("Plus joués"));
    EXPECT_TRUE(f.sort_desc);
    EXPECT_EQ(f.sort_dir->text(), QStringLiteral("↓"));
    EXPECT_EQ(f.profile->currentText(), QStringLiteral("All"));
    EXPECT_EQ(f.theme->currentText(), QStringLiteral("Rouge"));
    EXPECT_EQ(f.themes_applied.back(), QStringLiteral("Rouge"))
        << "the selector's change applies the theme";
    EXPECT_EQ(f.search->text(), QStringLiteral("jeu"));
    EXPECT_EQ(f.chip_filter, QStringLiteral("Steam"));
    EXPECT_TRUE(f.chip(QStringLiteral("Steam"))->isChecked());
    EXPECT_FALSE(f.chip(QString())->isChecked());
    EXPECT_EQ(f.scan_mode->currentText(), QStringLiteral("Agressif"))
        << "the saved scan mode wins over Ultra";
    // The Steam chip leaves g1 and g3, and both names match "jeu". With the descending flag set,
    // g1 with 0 launches comes before g3 with 3.
    EXPECT_EQ(f.grid_ids(), (QStringList{QStringLiteral("g1"), QStringLiteral("g3")}))
        << "the last pass sees every restored control";
    EXPECT_TRUE(f.ctl->autosave_pending());

    // Texts that are not entries leave the selectors as they were; the scan mode stays Ultra.
    Frame g;
    // None of these texts is an entry of its selector, so each selector must keep its starting
    // choice. The keys left out, search and sort_desc, must leave their controls alone as well.
    g.write_prefs({{"sort_mode", "Par couleur"},
                   {"profile", "Inconnu"},
                   {"theme", "Bleu"},
                   {"scan_mode", "Turbo"},
                   {"brightness_alpha", "clair"}});
    g.ctl->_restore_prefs();
    EXPECT_EQ(g.sort->currentText(), QStringLiteral("Nom (A→Z)"));
    EXPECT_EQ(g.profile->currentText(), QStringLiteral("Action"));
    EXPECT_EQ(g.theme->currentText(), QStringLiteral("Thelis"));
    EXPECT_EQ(g.scan_mode->currentText(), QStringLiteral("Ultra"));
    EXPECT_FALSE(g.brightness.isValid()) << "not a number: the overlay counts it as 0";
    EXPECT_EQ(g.search->text(), QString());
    EXPECT_FALSE(g.sort_desc);
}

TEST(LayoutRestore, NeverChipFiltersWhileTousStaysChecked) {
    Frame f;
    f.write_prefs({{"chip_filter", "never"}, {"profile", "All"}});
    f.ctl->_restore_prefs();
    EXPECT_EQ(f.chip_filter, QStringLiteral("never"));
    // g0 and g1 are the two games with a play_count of 0. The filter works from the stored key
    // alone, so it applies even though no chip can show it.
    EXPECT_EQ(f.grid_ids(), (QStringList{QStringLiteral("g0"), QStringLiteral("g1")}));
    EXPECT_TRUE(f.chip(QString())->isChecked()) << "no chip carries the key";
    EXPECT_EQ(f.chips->checkedButton(), f.chip(QString()));
}

TEST(LayoutSave, KeysAreWrittenOthersKeptAndAFailedWriteIsShown) {
    Frame f;
    // Two of these keys, "custom" and grid_show_labels, are not layout controls and must survive
    // the save; "search" is one and must be overwritten.
    f.write_prefs({{"grid_show_labels", false}, {"custom", {{"a", 1}}}, {"search", "ancien"}});
    f.ctl->set_zoom(118);
    f.search->setText(QStringLiteral("Élan"));
    f.chip(QStringLiteral("fav"))->click();
    f.sort->setCurrentIndex(2);
    ASSERT_TRUE(f.ctl->_manual_save_layout());
    EXPECT_EQ(f.status->text(), QStringLiteral("Organisation enregistrée."));
    const Json s = f.saved();
    // Compares the whole document, so a key added or lost by the save fails here too. The scan
    // mode is "Normal" because this test never calls _restore_prefs, which is what would set
    // Ultra.
    EXPECT_EQ(s, (Json{{"grid_show_labels", false},
                       {"custom", {{"a", 1}}},
                       {"search", "Élan"},
                       {"icon_px", 118},
                       {"scan_mode", "Normal"},
                       {"sort_mode", "Derniers joués"},
                       {"sort_desc", false},
                       {"profile", "Action"},
                       {"chip_filter", "fav"},
                       {"theme", "Thelis"}}));

    // The autosave writes the same keys silently: the status line keeps what it showed.
    f.status->setText(QStringLiteral("Jeu lancé."));
    f.search->setText(QStringLiteral("Zorba"));
    f.ctl->_auto_save_now();
    EXPECT_EQ(f.status->text(), QStringLiteral("Jeu lancé."));
    EXPECT_EQ(f.saved().value("search", ""), "Zorba");
    f.search->setText(QStringLiteral("Élan"));

    // prefs.json cannot be replaced: a warning, false, the status line untouched.
    fs::remove(f.prefs_file);
    // A directory with something in it now stands where the file should be, so the new file cannot
    // take its place. The old file has to be removed first, or the directory could not be created
    // under that name.
    fs::create_directories(f.prefs_file / "bloque");
    f.status->setText(QStringLiteral("Prêt."));
    EXPECT_FALSE(f.ctl->_manual_save_layout());
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.prompts.shown[0].kind, "warning");
    EXPECT_EQ(f.prompts.shown[0].title, "OrvanThelis");
    EXPECT_EQ(f.prompts.shown[0].text, "Impossible d’écrire (un dossier porte ce nom):\n" + f.prefs_file.string());
    // The automatic save meets the same obstacle; it must not touch the status line either.
    f.ctl->_auto_save_now();
    EXPECT_EQ(f.status->text(), QStringLiteral("Prêt."));
    EXPECT_EQ(f.search->text(), QStringLiteral("Élan")) << "the layout stays on screen";
}

TEST(LayoutAutosave, ABurstOfChangesGivesOneWriteHalfASecondAfterTheLast) {
    Frame f;
    QElapsedTimer since_last;
    // Five changes 50 ms apart stay well inside the half-second delay, so each one postpones the
    // save. The clock restarts with every change and there is no wait after the fifth, which makes
    // it measure from the last one.
    for (int i = 0; i < 5; ++i) {
        f.search->setText(QStringLiteral("z%1").arg(i));
        since_last.start();
        if (i < 4) QTest::qWait(50);
    }
    EXPECT_EQ(f.ctl->saves_attempted(), 0);
    ORVAN_WAIT_FOR((f.ctl->saves_attempted()) == 1, 3000);
    EXPECT_EQ(f.ctl->saves_attempted(), 1);
    // The 25 ms allowed is 5 percent of the delay, the inaccuracy Qt permits its coarse timers,
    // which may fire a little early.
    EXPECT_GE(since_last.elapsed(), 500 - 25) << "not before half a second after the last change";
    EXPECT_EQ(f.saved().value("search", ""), "z4");
    EXPECT_NE(f.status->text(), QStringLiteral("Modifications enregistrées.")) << "autosaves are silent";
    EXPECT_NE(f.status->text(), QStringLiteral("Organisation enregistrée."));
    // Longer than another full delay, so a second write still waiting from the burst would show up
    // in the count.
    QTest::qWait(700);
    EXPECT_EQ(f.ctl->saves_attempted(), 1) << "one write for the whole burst";

    // A short delay is raised to the 100 ms floor.
    QElapsedTimer t;
    t.start();
    // A delay of 0 is asked for, yet the save may not come before about 100 ms; the 5 ms allowed
    // is again 5 percent.
    f.ctl->_schedule_autosave(0);
    ORVAN_WAIT_FOR((f.ctl->saves_attempted()) == 2, 3000);
    EXPECT_EQ(f.ctl->saves_attempted(), 2);
    EXPECT_GE(t.elapsed(), 100 - 5);
}

TEST(LayoutAutosave, AnEndlessStreamOfRequestsStillSaves) {
    // An animated icon changes its grid item many times a second; the layout is saved anyway.
    Frame f;
    QTimer stream;
    QObject::connect(&stream, &QTimer::timeout, f.ctl.get(), &LayoutController::_on_bound_change);
    // A request every 50 ms would push a half-second delay back for ever. The save can come only
    // because the postponing itself has a limit.
    stream.start(50);
    f.sort->setCurrentIndex(3);
    ORVAN_WAIT_FOR(f.ctl->saves_attempted() >= 1, 8000);
    // The requests must still be coming when the save is seen; had the stream stopped, an ordinary
    // delayed save would pass the test as well.
    EXPECT_TRUE(stream.isActive());
    EXPECT_EQ(f.saved().value("sort_mode", ""), "Plus joués");
}

TEST(LayoutAutosave, OptionsReapplicationIsNotUndoneByALaterAutosave) {
    Frame f;
    f.ctl->apply_display_prefs();
    f.ctl->_restore_prefs();
    // The zoom and the theme are changed on screen, and their save is still waiting when the
    // options are written below. If it kept the older values, it would put 230 and "Rouge" back
    // into the file.
    f.ctl->set_zoom(230);
    f.theme->setCurrentText(QStringLiteral("Rouge"));
    // The options dialog writes its display keys, then has them applied.
    Json p = f.saved();
    // The document is read, changed and written back whole, so that the keys the options do not
    // deal with stay in it.
    p["icon_size_px"] = 110;
    p["topbar_density"] = "large";
    p["topbar_groups"] = true;
    f.write_prefs(p);
    f.ctl->apply_display_prefs();
    EXPECT_EQ(f.icon_px, 110) << "the options' icon size undoes the zoom";
    EXPECT_EQ(f.theme->currentText(), QStringLiteral("Thelis"));
    // Counts from here and asks for a save explicitly, so the wait ends on a write made after the
    // options were applied.
    const int before = f.ctl->saves_attempted();
    f.ctl->_schedule_autosave();
    ORVAN_WAIT_FOR(f.ctl->saves_attempted() > before, 3000);
    const Json s = f.saved();
    EXPECT_EQ(s.value("icon_size_px", 0), 110);
    EXPECT_EQ(s.value("topbar_density", ""), "large");
    EXPECT_EQ(s.value("topbar_groups", false), true);
    // The zoom key takes the size now on screen, 110. With both size keys equal, a later restore
    // does not bring the old zoom back.
    EXPECT_EQ(s.value("icon_px", 0), 110);
    EXPECT_EQ(s.value("theme", ""), "Thelis");
}

TEST(LayoutAutosave, EveryWidgetAndSignalIsBoundOnceAndLaterWidgetsAreNot) {
    Frame f;
    auto* plain = new QPushButton(QStringLiteral("Lancer ▶"), &f.window);
    auto* edit = new QLineEdit(&f.window);
    auto* action = new QAction(QStringLiteral("Éditer"), &f.window);
    f.ctl->_bind_autosave_everywhere();
    // The second call must add nothing: the names of the signals already bound are kept in a
    // property of each widget, and a double connection would show below as two requests for one
    // click.
    f.ctl->_bind_autosave_everywhere();
    EXPECT_EQ(plain->property("_orvan_autosave_bound").toStringList(),
              (QStringList{QStringLiteral("toggled"), QStringLiteral("clicked")}));

    // Requests are counted instead of saves, because the delay would merge several into one write
    // and hide a double connection.
    auto requests = [&] { return f.ctl->autosave_requests(); };
    int n = requests();
    plain->click();  // pressed, released, clicked: only clicked is bound
    EXPECT_EQ(requests(), n + 1);
    n = requests();
    edit->setText(QStringLiteral("x"));  // textChanged (textEdited is for typing)
    EXPECT_EQ(requests(), n + 1);
    n = requests();
    action->trigger();
    EXPECT_EQ(requests(), n + 1);
    // The count is read again after this line, so requests caused by the refill are not taken for
    // those of the selection.
    f.grid->set_entries({library::make_record({.id = "a", .name = "a"})});
    n = requests();
    f.grid->set_selected(QStringLiteral("a"), true);  // itemSelectionChanged
    EXPECT_EQ(requests(), n + 1);
    n = requests();
    f.scan_mode->setCurrentIndex(
        1);  // currentIndexChanged, currentTextChanged, and the selector's own request
    EXPECT_EQ(requests(), n + 3);

    auto* later = new QPushButton(QStringLiteral("plus tard"), &f.window);
    n = requests();
    later->click();
    EXPECT_EQ(requests(), n) << "widgets made after the binding are not connected";
}

TEST(LayoutArtifacts, TwoDensitiesOnScreen) {
    Frame f;
    f.window.show();
    f.profile->setCurrentText(QStringLiteral("All"));
    for (const char* density : {"compact", "large"}) {
        f.write_prefs(
            {{"topbar_density", density}, {"topbar_groups", true}, {"icon_size_px", 110}});
        // Applied to a window already shown, so the picture taken after the pending events shows
        // the bar laid out with the new density.
        f.ctl->apply_display_prefs();
        QApplication::processEvents();
        save_artifact(f.window, (std::string("layout_density_") + density + ".png").c_str());
    }
    EXPECT_EQ(f.top->spacing(), 16);
}

// The controller over the main window's own widgets.
TEST(LayoutOnMainWindow, ZoomRestoreAndSpacersOnTheRealFrame) {
    orvan::testing::TestEnv env;
    orvan::testing::ScopedRecordingOs os;
    auto prompts = std::make_shared<orvan::testing::ScriptedPrompts>();
    const auto paths = env.app_paths();
    library::Games lib;
    for (int i = 0; i < 3; ++i) {
        auto g = library::make_record({.id = "m" + std::to_string(i),
                                       .name = "Jeu " + std::to_string(i),
                                       .platform = "Steam",
                                       .command = "steam://run/" + std::to_string(i)});
        // Only m1 has been played, so the "never" chip must leave m0 and m2 further down.
        g->set("play_count", i == 1 ? 4 : 0);
        lib.push_back(g);
    }
    // The library has to be on disk before the window is built, since the window is given paths
    // and not the games themselves.
    library::LibraryStore(paths.db_file).save_db(lib);
    ui::AppContext ctx;
    ctx.paths = paths;
    ctx.safe_mode = true;
    ctx.prompts = prompts;
    ui::OrvanThelis w(ctx);

    ui::LayoutWidgets lw;
    lw.window = &w;
    lw.top_bar = w.top_bar();
    lw.side_bar = w.side_bar();
    lw.grid = w.grid();
    lw.status = w.status_label();
    ASSERT_NE(lw.top_bar, nullptr);
    ASSERT_EQ(lw.top_bar->separators().size(), 2);
    // The hooks below capture this local by reference, so it must outlive the controller; being
    // declared before it, it does. It starts from the window's own size so that the zoom steps
    // count from there.
    int icon_px = w.icon_px();
    ui::LayoutHooks h;
    h.apply_filters = [&](bool animated) { w.apply_filters(animated); };
    h.icon_px = [&] { return icon_px; };
    h.set_icon_px = [&](int px) {
        icon_px = px;
        w.grid()->set_icon_px(px);
        w.grid_controller()->set_icon_px(px);
    };
    h.chip_filter = [&] { return w.chip_filter(); };
    h.set_chip_filter = [&](const QString& k) { w._on_chip_clicked(k); };
    h.sort_desc = [&] { return w.sort_desc(); };
    // The window offers a toggle and no setter, so it is called just when the direction differs;
    // an unconditional call would reverse a direction that is already right.
    h.set_sort_desc = [&](bool d) {
        if (d != w.sort_desc()) w.toggle_sort_dir();
    };
    LayoutController ctl(lw, w.prefs(), w.prompts(), h);

    for (int i = 0; i < 3; ++i) ctl.zoom_out();
    EXPECT_EQ(w.grid()->iconSize(), QSize(102, 102));
    EXPECT_EQ(w.grid_controller()->icon_px(), 102);

    // The three values cover three outcomes in one restore: a chip key without a button still
    // filters, an unknown sort is ignored, and a zoom of 300 is limited to 280.
    ASSERT_TRUE(w.prefs()._save_prefs(
        {{"chip_filter", "never"}, {"sort_mode", "Par couleur"}, {"icon_px", 300}}));
    ctl._restore_prefs();
    EXPECT_EQ(icon_px, 280);
    EXPECT_EQ(w.sort_box()->currentText(), QStringLiteral("Nom (A→Z)"));
    EXPECT_EQ(w.chip_filter(), QStringLiteral("never"));
    EXPECT_TRUE(w.chip_button(QString())->isChecked());
    ASSERT_EQ(w.filtered().size(), 2u);
    EXPECT_EQ(w.filtered()[0]->id(), "m0");
    EXPECT_EQ(w.filtered()[1]->id(), "m2");

    const int items = lw.top_bar->bar_layout()->count();
    ctl._apply_topbar_alignment(QStringLiteral("espacé"));
    EXPECT_EQ(lw.top_bar->bar_layout()->count(), 2 * items - 1);
    ctl._apply_topbar_alignment(QStringLiteral("gauche"));
    EXPECT_EQ(lw.top_bar->bar_layout()->count(), items);
    ctl._apply_group_separators(true);
    // The window is not shown here, so isHidden() is used: it tells whether the separator itself
    // was hidden, whatever the state of its parents.
    for (QFrame* s : lw.top_bar->separators()) EXPECT_FALSE(s->isHidden());
    ASSERT_TRUE(ctl._manual_save_layout());
    EXPECT_EQ(w.status_label()->text(), QStringLiteral("Organisation enregistrée."));
    EXPECT_EQ(w.prefs()._load_prefs().value("chip_filter", ""), "never");
}

// An animated icon on screen changes its grid item ten times a second; that is no change of the
// layout, so prefs.json stays as it was, while a real change is still saved.
TEST(LayoutAutosave, AnimatedIconsOnScreenNeverRewriteThePreferences) {
    if (!orvan::testing::have_ffmpeg()) GTEST_SKIP() << "ffmpeg is needed to make the GIF";
    orvan::testing::TestEnv env;
    orvan::testing::ScopedRecordingOs os;
    const fs::path gif = env.root() / "anim.gif";
    ASSERT_TRUE(orvan::testing::make_clip(QString::fromStdString(gif.string()), 64, 64, 10));
    const auto paths = env.app_paths();
    auto g = library::make_record({.id = "a1", .name = "Animé", .platform = "Custom",
                                   .command = "steam://run/1"});
    g->set("icon", gif.string());
    library::LibraryStore(paths.db_file).save_db({g});
    ui::AppContext ctx;
    ctx.paths = paths;
    ctx.safe_mode = true;
    ctx.prompts = std::make_shared<orvan::testing::ScriptedPrompts>();
    ui::OrvanThelis w(ctx);
    // The icon plays only when it is on screen, so without this the wait for a running movie would
    // fail.
    w.show();
    LayoutController& ctl = *w.layout_controller();
    ORVAN_WAIT_FOR(w.grid_controller()->animated_icons().running_movies() == 1, 3000);
    ASSERT_EQ(w.grid_controller()->animated_icons().running_movies(), 1);
    // The counters and the file time below are the reference values; taken with the start-up save
    // still waiting, they would change later for a reason that has nothing to do with the
    // animation.
    ORVAN_WAIT_FOR(!ctl.autosave_pending(), 3000);  // the start-up's own save

    int frames = 0;
    // Counts the grid's change signals. The test would prove nothing if the animation sent none,
    // hence the minimum of 10 checked after the wait.
    QObject::connect(w.grid(), &ui::GameList::itemChanged, [&] { ++frames; });
    const int requests = ctl.autosave_requests();
    const int saves = ctl.saves_attempted();
    // The file may not exist yet, and asking for its time would then throw; the default time
    // stands in and is not compared unless the file turns up.
    const auto written = fs::exists(paths.prefs_file) ? fs::last_write_time(paths.prefs_file)
                                                      : fs::file_time_type{};
    QTest::qWait(3600);  // longer than the 3 s cap of a postponed save
    EXPECT_GE(frames, 10) << "the icon really played";
    // Requests are checked as well as saves: a request that was made and is still postponed would
    // leave the save count unchanged.
    EXPECT_EQ(ctl.autosave_requests(), requests);
    EXPECT_EQ(ctl.saves_attempted(), saves);
    EXPECT_FALSE(ctl.autosave_pending());
    if (fs::exists(paths.prefs_file)) {
        EXPECT_EQ(fs::last_write_time(paths.prefs_file), written);
    }

    // A label change of the same item is a real change and is saved, animation or not.
    w.grid()->model()->setData(w.grid()->row_index(0), QStringLiteral("Autre"), ui::kLabelRole);
    // The same item and the same change signal as the icon frames, but another role: what was
    // changed decides whether a save is asked for.
    EXPECT_TRUE(ctl.autosave_pending());
    w.search_box()->setText(QStringLiteral("anim"));
    // The search text set just before gives the write something recognisable, so the file can be
    // checked for content and not just for having been written.
    ORVAN_WAIT_FOR(ctl.saves_attempted() > saves, 3000);
    EXPECT_EQ(w.prefs()._load_prefs().value("search", ""), "anim");
}
