/*
 * Checks how a window's style sheet is put together and how the brightness overlay lightens its
 * background. A sheet is the theme's text, then a font size rule, then the override files found in
 * a program folder, then optional extra text; this order matters because later rules win over
 * equal earlier ones. The tests compare the composed text, and also the palettes of polished
 * widgets, since a correct sheet only counts once it reaches them. The overlay tests look at its
 * place among the window's children and at grabbed pixels, and the last test saves a picture of
 * each theme.
 */
#include "ui/effects/themes.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "core/library/game_record.h"
#include "effects_test_support.h"
#include "support/test_env.h"
#include "ui/view/game_list.h"

namespace orvan::ui {
namespace {

namespace fs = std::filesystem;
using testing::Backdrop;

class ThemeTest : public ::testing::Test {
protected:
    // Each test gets its folder under its own TestEnv; override files go here, and the same path
    // is handed to the theme functions.
    fs::path root() const { return env.root() / "program"; }
    void write_override(const std::string& name, const std::string& text) const {
        orvan::testing::write_text(root() / name, text);
    }
    ThemeTest() { fs::create_directories(root()); }

    orvan::testing::TestEnv env;
};

TEST_F(ThemeTest, ThreeThemesInSelectorOrderAndThelisForUnknownNames) {
    EXPECT_EQ(theme_names(), (QStringList{QStringLiteral("Thelis"), QStringLiteral("Rouge"),
                                          QStringLiteral("Cyber-vert")}));
    const QString thelis = theme_style_sheet(QStringLiteral("Thelis"));
    const QString rouge = theme_style_sheet(QStringLiteral("Rouge"));
    const QString cyber = theme_style_sheet(QStringLiteral("Cyber-vert"));
    EXPECT_TRUE(
        thelis.startsWith(QStringLiteral("QWidget {\n    background: transparent;\n"
                                         "    color:#CFFFEF;")));
    EXPECT_TRUE(thelis.contains(QStringLiteral("QLabel#logo {\n    color:#00F5A0;")));
    EXPECT_TRUE(thelis.contains(QStringLiteral("QFormLayout > * {\n    min-height: 28px;\n}")));
    // Every theme is complete: pop-ups, tool tips, scroll bars, dialog lists, the selected label.
    for (const QString& sheet : {thelis, rouge, cyber})
        for (const char* rule : {"QComboBox QAbstractItemView {", "QComboBox QFrame {", "QToolTip {",
                                 "QScrollBar::handle {", "QHeaderView::section {", "QDialog QAbstractItemView"})
            EXPECT_TRUE(sheet.contains(QLatin1String(rule))) << rule;
    // 255,59,59 is #FF3B3B in decimal, so the translucent rules use the same red as the solid ones
    // below.
    EXPECT_TRUE(rouge.contains(QStringLiteral("rgba(255,59,59,0.45)"))) << "in the theme's own colours";
    EXPECT_TRUE(rouge.contains(QStringLiteral("color:#FF3B3B;")));
    EXPECT_TRUE(cyber.contains(QStringLiteral("font-family:Consolas,Segoe UI,Arial;")));
    // A name in the wrong case counts as unknown and gives Thelis, as does an empty one.
    EXPECT_EQ(theme_style_sheet(QStringLiteral("rouge")), thelis);  // names are exact
    EXPECT_EQ(theme_style_sheet(QString()), thelis);
}

TEST_F(ThemeTest, TheFontSizeRuleComesRightAfterTheTheme) {
    QWidget window;
    // Between rules of equal weight the later one wins, so the size rule has to follow the theme
    // to override a size set there.
    apply_theme(&window, QStringLiteral("Rouge"), 20, root());
    EXPECT_EQ(window.styleSheet(), theme_style_sheet(QStringLiteral("Rouge")) +
                                       QStringLiteral("\nQWidget{font-size:20px;}"));
    apply_theme(&window, QStringLiteral("Nope"), 16, root());
    EXPECT_EQ(window.styleSheet(), theme_style_sheet(QStringLiteral("Thelis")) +
                                       QStringLiteral("\nQWidget{font-size:16px;}"));
}

TEST_F(ThemeTest, TheSameThemeAgainLeavesTheWindowAlone) {
    // Every new style sheet re-polishes the whole window; the same text again must not.
    struct Counter : QObject {
        int changes = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::StyleChange) ++changes;
            // Returning false lets the event go on to the window, so counting does not alter what
            // is being counted.
            return false;
        }
    } counter;
    QWidget window;
    window.show();
    // The filter goes in after show(), so style changes caused by showing the window are not
    // counted.
    window.installEventFilter(&counter);
    apply_theme(&window, QStringLiteral("Rouge"), 16, root());
    const int first = counter.changes;
    EXPECT_GT(first, 0);
    apply_theme(&window, QStringLiteral("Rouge"), 16, root());
    EXPECT_EQ(counter.changes, first);
    // The extra text makes the sheet differ, so it is applied again, and the text ends up at the
    // very end.
    apply_theme(&window, QStringLiteral("Rouge"), 16, root(),
                QStringLiteral("\nQWidget{color:red;}"));
    EXPECT_GT(counter.changes, first);
    EXPECT_TRUE(
        window.styleSheet().endsWith(QStringLiteral("font-size:16px;}\nQWidget{color:red;}")));
}

TEST_F(ThemeTest, OverrideFilesFollowInTheirOrderWhateverTheTheme) {
    // The files are written in a different order from the one they are applied in: thelis, then
    // the general file, then rouge, whichever theme is active.
    write_override("theme_rouge_overrides.qss", "QLabel{color:#123456;}");
    // The accented letter takes two bytes in UTF-8, so it only survives if the file is decoded as
    // such.
    write_override("theme_overrides.qss", "QPushButton{color:#É0;}\n");
    // A directory under the file's name exists but cannot be read as text. It adds nothing to the
    // sheet, not even the line break put before each file.
    fs::create_directories(root() / "theme_thelis_overrides.qss");  // unreadable: skipped

    QWidget window;
    // The window's earlier sheet is replaced as a whole, so this rule must not appear in the
    // result.
    window.setStyleSheet(QStringLiteral("QListWidget{font-size:40px;}"));  // display rules
    apply_theme(&window, QStringLiteral("Thelis"), 18, root());
    EXPECT_EQ(window.styleSheet(), theme_style_sheet(QStringLiteral("Thelis")) +
                                       QStringLiteral("\nQWidget{font-size:18px;}") +
                                       QStringLiteral("\nQPushButton{color:#É0;}\n") +
                                       QStringLiteral("\nQLabel{color:#123456;}"));

    fs::remove(root() / "theme_thelis_overrides.qss");
    write_override("theme_thelis_overrides.qss", "QMenu{padding:1px;}");
    // Each file's text follows a line break and is kept as it stands, so the general file's own
    // final line break produces the blank line before the rouge rule.
    EXPECT_TRUE(compose_theme(QStringLiteral("Cyber-vert"), 16, root())
                    .endsWith(QStringLiteral("QWidget{font-size:16px;}\nQMenu{padding:1px;}\n"
                                             "QPushButton{color:#É0;}\n\nQLabel{color:#123456;}")));
}

// Override files give the grid its look as a list widget: those rules reach the grid's own
// class too, each where its file stands; other rules and list-widget items are left alone.
TEST_F(ThemeTest, OverrideRulesForTheListWidgetReachTheGrid) {
    // Of the first rule only the list widget selector is carried over; the comment and the QLabel
    // selector are dropped from the copy. QListWidgetItem is a different class name and is not
    // copied, while the descendant selector in the last rule keeps its QDialog part.
    write_override("theme_overrides.qss",
                   "/* grid { } */ QListWidget::item:selected, QLabel { color:#ABCDEF; }\n"
                   "QListWidgetItem{color:red;}\nQDialog QListWidget{border:0;}\n");
    write_override("theme_rouge_overrides.qss", "QLabel{color:#123456;}");
    const QString sheet = compose_theme(QStringLiteral("Thelis"), 16, root());
    // The double hyphens stand for the :: of a C++ namespace, which a Qt style sheet cannot write
    // in a class name. The copies come before the rouge file's rule, so a later file can still
    // override them.
    EXPECT_TRUE(sheet.endsWith(QStringLiteral(
        "QDialog QListWidget{border:0;}\n"
        "\norvan--ui--GameList::item:selected { color:#ABCDEF; }"
        "\nQDialog orvan--ui--GameList {border:0;}"
        "\nQLabel{color:#123456;}")))
        << sheet.right(300).toStdString();
    // The class name has to match as a whole: QListWidgets merely begins with it, so nothing is
    // produced.
    EXPECT_EQ(grid_rules_from(QStringLiteral("QLabel{a:b;} QListWidgets{c:d;}")), QString());
}

TEST_F(ThemeTest, SwitchingThemesLeavesNoRuleOfThePreviousOne) {
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("Lancer ▶"), &window);
    apply_theme(&window, QStringLiteral("Cyber-vert"), 16, root());
    // Widgets that are not shown are polished late, so without this the palettes would not yet
    // carry the theme's colours.
    window.ensurePolished();
    edit->ensurePolished();
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(0x77, 0xFF, 0x77));

    apply_theme(&window, QStringLiteral("Rouge"), 16, root());
    const QString sheet = window.styleSheet();
    EXPECT_FALSE(sheet.contains(QStringLiteral("77FF77"), Qt::CaseInsensitive));
    EXPECT_FALSE(sheet.contains(QStringLiteral("Consolas")));
    // Polished once more after the switch, so that the palette is read with the new sheet in
    // effect.
    edit->ensurePolished();
    button->ensurePolished();
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(0xFF, 0x3B, 0x3B));
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(0xFF, 0x3B, 0x3B));
}

TEST_F(ThemeTest, TheHiddenSelectorHoldsTheNamesWithThelisSelected) {
    QComboBox box;
    box.addItem(QStringLiteral("old"));
    fill_theme_box(&box);
    // The old entry is gone: the box is emptied before the three names go in.
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(2), QStringLiteral("Cyber-vert"));
    EXPECT_EQ(box.currentText(), QStringLiteral("Thelis"));
    EXPECT_TRUE(box.isHidden());
}

TEST(Brightness, ValuesAreClampedAndDoubled) {
    struct Case {
        QVariant value;
        int alpha;
    };
    // Numbers are cut to whole ones, held between 0 and 100, then doubled: 55.7 becomes 55 and
    // gives 110, where doubling first would give 111. The shifted value has 32 zero low bits, so
    // narrowing it to a 32-bit int would give 0 instead of 200. Text and booleans are not numbers
    // here, so true gives 0 and not 2.
    const Case cases[] = {
        {0, 0},
        {100, 200},
        {150, 200},
        {-5, 0},
        {55.7, 110},
        {qlonglong(1) << 40, 200},
        {std::nan(""), 0},
        {QStringLiteral("80"), 0},
        {QVariant(), 0},
        {true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(brightness_overlay_alpha(c.value), c.alpha) << c.value.toString().toStdString();
    }
    EXPECT_EQ(brightness_style_sheet(200),
              QStringLiteral("background-color: rgba(255,255,255,200);"));
}

class OverlayTest : public ThemeTest {
protected:
    // The children are made from bottom to top: label, grid, footer. The tests rely on this
    // starting order, and the window deletes all three.
    OverlayTest() {
        window.resize(500, 300);
        bg = new QLabel(&window);
        grid = new QListWidget(&window);
        grid->setGeometry(100, 50, 300, 200);
        footer = new QPushButton(QStringLiteral("Sauvegarder"), &window);
    }
    int index_of(QObject* o) const { return window.children().indexOf(o); }

    Backdrop window;
    QLabel* bg = nullptr;
    QListWidget* grid = nullptr;
    QPushButton* footer = nullptr;
};

TEST_F(OverlayTest, TheOverlayLiesDirectlyUnderTheGridAndLightensTheBackground) {
    apply_theme(&window, QStringLiteral("Thelis"), 16, root());
    QPointer<QWidget> bg_light = create_brightness_overlay(&window, grid);
    ASSERT_TRUE(bg_light);
    EXPECT_TRUE(bg_light->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(bg_light->geometry(), window.rect());
    // Neighbouring positions among the siblings mean that nothing lies between the overlay and the
    // grid.
    EXPECT_EQ(index_of(bg_light) + 1, index_of(grid));
    EXPECT_LT(index_of(bg), index_of(bg_light));
    EXPECT_EQ(bg_light->styleSheet(), QStringLiteral("background-color: rgba(255,255,255,0);"));

    window.show();
    // This point lies outside the grid, which spans 100 to 399 across and 50 to 249 down, so it
    // shows the background and the overlay.
    const QColor dark = window.grab().toImage().pixelColor(20, 280);
    set_brightness_alpha(&window, grid, bg_light, 100);
    EXPECT_EQ(bg_light->styleSheet(), QStringLiteral("background-color: rgba(255,255,255,200);"));
    const QColor light = window.grab().toImage().pixelColor(20, 280);
    // White at 200/255 closes about 78 percent of the gap to 255: a red of 4 rises by roughly 197,
    // well over the 150 asked for.
    EXPECT_GT(light.red(), dark.red() + 150);  // white at 200/255 over the night blue
    EXPECT_TRUE(testing::save_artifact(window.grab(), QStringLiteral("brightness_100.png")));
}

TEST_F(OverlayTest, AMissingOverlayIsMadeAgain) {
    QPointer<QWidget> bg_light = create_brightness_overlay(&window, grid);
    // Deleting the widget clears the guarded pointer, the same state as when the overlay has never
    // been made.
    delete bg_light.data();
    ASSERT_FALSE(bg_light);
    // The pointer itself is updated by the call, and the new overlay gets the requested value at
    // once: 30 doubled is 60.
    set_brightness_alpha(&window, grid, bg_light, 30);
    ASSERT_TRUE(bg_light);
    EXPECT_EQ(bg_light->parentWidget(), &window);
    EXPECT_EQ(bg_light->styleSheet(), QStringLiteral("background-color: rgba(255,255,255,60);"));
    EXPECT_EQ(index_of(bg_light) + 1, index_of(grid));

    // A grid inside a container: under the container. No grid at all: at the bottom.
    auto* column = new QWidget(&window);
    auto* inner = new QListWidget(column);
    // The grid is not a direct child of the window here, so the overlay is placed by the ancestor
    // that is, the column.
    QPointer<QWidget> second = create_brightness_overlay(&window, inner);
    EXPECT_EQ(index_of(second) + 1, index_of(column));
    QPointer<QWidget> third = create_brightness_overlay(&window, nullptr);
    EXPECT_EQ(index_of(third), 0);
}

// A small tree of the widgets the themes style, shown over the night backdrop.
void build_sample(QWidget* window) {
    // The widgets below are made without a parent; adding them to layouts that belong to the
    // window hands them over to it.
    auto* root = new QVBoxLayout(window);
    auto* top = new QHBoxLayout;
    auto* logo = new QLabel(QStringLiteral("ORVANTHELIS"));
    // The object name is what lets the theme's QLabel#logo rule match this label.
    logo->setObjectName(QStringLiteral("logo"));
    top->addWidget(logo);
    auto* search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("Rechercher (nom/tags/plateforme)…"));
    top->addWidget(search, 3);
    auto* sort = new QComboBox;
    sort->addItems({QStringLiteral("Nom (A→Z)"), QStringLiteral("Favoris d'abord")});
    top->addWidget(sort, 1);
    top->addWidget(new QPushButton(QStringLiteral("⚙️ Options")));
    root->addLayout(top);

    auto* centre = new QHBoxLayout;
    auto* sidebar = new QFrame;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    auto* side = new QVBoxLayout(sidebar);
    side->addWidget(new QLabel(QStringLiteral("Filtres")));
    auto* chip = new QPushButton(QStringLiteral("Steam (12)"));
    // A button has to be checkable first, otherwise setChecked(true) is ignored and the picture
    // would lack a checked chip.
    chip->setCheckable(true);
    chip->setChecked(true);
    side->addWidget(chip);
    side->addWidget(new QPushButton(QStringLiteral("Epic (3)")));
    auto* check = new QCheckBox(QStringLiteral("Afficher les noms"));
    check->setChecked(true);
    side->addWidget(check);
    side->addWidget(new QRadioButton(QStringLiteral("centré")));
    side->addStretch(1);
    centre->addWidget(sidebar);
    auto* grid = new GameList;
    library::Games games;
    for (const char* name : {"Élan", "Zorba", "Hadès"})
        games.push_back(library::make_record({.id = name, .name = name, .platform = "Steam"}));
    grid->set_icon_px(80);  // three cells in the small sample
    grid->set_entries(games);
    // The selection refers to an entry by its id, so it comes after set_entries; it puts the
    // selected look of a cell into the picture.
    grid->select_id(QStringLiteral("Zorba"));
    centre->addWidget(grid, 1);
    root->addLayout(centre, 1);

    auto* footer = new QHBoxLayout;
    footer->addWidget(new QPushButton(QStringLiteral("Lancer ▶")));
    footer->addWidget(new QPushButton(QStringLiteral("Basculer ★")));
    footer->addWidget(new QLabel(QStringLiteral("Prêt.")), 1);
    root->addLayout(footer);
}

TEST_F(ThemeTest, ScreenshotsOfEachTheme) {
    for (const QString& name : theme_names()) {
        // A new window for each theme means that no style from the previous pass can show up in
        // the next picture.
        Backdrop window;
        window.resize(640, 360);
        build_sample(&window);
        apply_theme(&window, name, 16, root());
        window.show();
        const QPixmap shot = window.grab();
        EXPECT_FALSE(shot.isNull());
        QString file = QStringLiteral("theme_%1.png").arg(name.toLower());
        EXPECT_TRUE(testing::save_artifact(shot, file)) << file.toStdString();
    }
}

}  // namespace
}  // namespace orvan::ui
