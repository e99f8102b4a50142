// The main window in each theme with an open combo-box pop-up and a tool tip, at two screen
// sizes, saved to the artifacts; pop-ups and tool tips follow the theme.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLinearGradient>
#include "ui/view/game_list.h"
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <QFontInfo>
#include <fstream>

#include "qt_support/artifacts.h"
#include "ui/effects/themes.h"
#include "window_fixture.h"

using namespace orvan;

namespace {

int luminance(const QColor& c) {
    return (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000;
}

QWidget* shown_tool_tip() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

TEST(ThemeScreens, PopUpsAndToolTipsFollowEveryTheme) {
    orvan::testing::WindowFixture fx;
    const std::filesystem::path bg = fx.env.work() / "fond.png";
    {
        QImage img(1920, 1080, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 1920, 1080);
        g.setColorAt(0, QColor(10, 30, 60));
        g.setColorAt(1, QColor(60, 10, 40));
        p.fillRect(img.rect(), g);
        p.end();
        ASSERT_TRUE(img.save(QString::fromStdString(bg.string())));
    }
    library::Games lib;
    for (int i = 0; i < 12; ++i)
        lib.push_back(library::make_record({.id = "g" + std::to_string(i),
                                            .name = (i % 2 ? "Échecs " : "Zorba ") + std::to_string(i),
                                            .platform = i % 3 ? "Steam" : "GOG",
                                            .command = "C:/Jeux/j.exe"}));
    auto w = fx.open(lib, bg);
    struct Case {
        QString theme;
        int brightness;
    };
    const Case cases[] = {{QStringLiteral("Thelis"), 0},
                          {QStringLiteral("Rouge"), 60},
                          {QStringLiteral("Cyber-vert"), 0}};
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        w->resize(size);
        w->show();
        for (const Case& c : cases) {
            const std::string what = c.theme.toStdString() + " " + std::to_string(size.width());
            w->theme_box()->setCurrentText(c.theme);
            w->set_brightness_alpha(c.brightness);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
            QTest::qWait(150);  // the grid's first batches
            w->grid()->select_id(w->grid()->id_at_row(1));
            // The floating tutorial button's text fits its fixed size under every theme's font.
            EXPECT_LE(w->tutorial_button()->sizeHint().width(), w->tutorial_button()->width()) << what;

            QComboBox* box = w->sort_box();
            box->showPopup();
            QWidget* popup = box->view()->window();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
            ui::GameList* grid = w->grid();
            const QRect cell = grid->visualRect(grid->row_index(0));
            QToolTip::showText(grid->viewport()->mapToGlobal(cell.center()), grid->row_index(0).data(Qt::ToolTipRole).toString(),
                               grid->viewport());
            QWidget* tip = shown_tool_tip();
            ASSERT_NE(tip, nullptr) << what;
            QApplication::processEvents();

            // Pop-up and tool tip are dark like the theme, not white bands or default yellow.
            const QImage popup_img = popup->grab().toImage();
            EXPECT_LT(luminance(popup_img.pixelColor(4, popup_img.height() - 3)), 80) << what;
            EXPECT_LT(luminance(popup_img.pixelColor(4, popup_img.height() / 2)), 80) << what;
            const QImage tip_img = tip->grab().toImage();
            EXPECT_LT(luminance(tip_img.pixelColor(tip_img.width() / 2, 3)), 80) << what;
            EXPECT_GE(QFontInfo(tip->font()).pixelSize(), 14) << what << ": readable tool tip";

            QPixmap shot = w->grab();
            {
                QPainter p(&shot);
                p.drawPixmap(w->mapFromGlobal(popup->mapToGlobal(QPoint())), popup->grab());
                p.drawPixmap(w->mapFromGlobal(tip->mapToGlobal(QPoint())), tip->grab());
            }
            const QString file = QStringLiteral("theme_window_%1_%2x%3.png")
                                     .arg(c.theme.toLower())
                                     .arg(size.width())
                                     .arg(size.height());
            EXPECT_TRUE(orvan::testing::save_test_picture(shot.toImage(), QStringLiteral("themes"), file)) << what;
            box->hidePopup();
            QToolTip::hideText();
        }
    }
}

namespace {

// Counts the style changes of the main window itself (one for each style sheet it is given).
struct WindowStyleChanges : QObject {
    int count = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::StyleChange && qobject_cast<ui::OrvanThelis*>(o)) ++count;
        return false;
    }
};

}  // namespace

TEST(ThemeScreens, TheSavedThemeIsAppliedOnceWhileTheWindowIsBuilt) {
    // Applying "Thelis" at the default scale first, then the saved scale and theme, styled every
    // control two or three times at each start.
    // The same for a saved interface scale (its font is in the sheet).
    const struct {
        const char* saved;
        const char* scale;
        const char* shown;
        int font_px;
    } cases[] = {{R"("Rouge")", "100", "Rouge", 16},
                 {R"("Bleu")", "100", "Thelis", 16},
                 {"5", "100", "Thelis", 16},
                 {R"("Thelis")", "100", "Thelis", 16},
                 {R"("Rouge")", "125", "Rouge", 20},
                 {R"("Thelis")", "150", "Thelis", 24},
                 {R"("Rouge")", R"("grand")", "Rouge", 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.saved) + " " + c.scale);
        orvan::testing::WindowFixture fx;
        std::filesystem::create_directories(fx.p.prefs_file.parent_path());
        std::ofstream(fx.p.prefs_file) << R"({"theme": )" << c.saved << R"(, "ui_scale_percent": )" << c.scale
                                       << R"(, "focus_visible": true})";
        WindowStyleChanges changes;
        qApp->installEventFilter(&changes);
        auto w = fx.open({});
        qApp->removeEventFilter(&changes);
        EXPECT_EQ(changes.count, 1) << "one style sheet for the window";
        ui::TopBar* top = w->top_bar();
        constexpr auto kTheme = ui::TopBar::Selector::Theme;
        EXPECT_EQ(top->selector_text(kTheme), QString::fromLatin1(c.shown));
        const QString at_start = w->styleSheet();
        EXPECT_TRUE(at_start.contains(QStringLiteral("outline: 2px solid #00F5A0"))) << "with the accessibility rules";
        EXPECT_TRUE(at_start.contains(QStringLiteral("QWidget{font-size:%1px;}").arg(c.font_px)));
        // The same sheet as choosing the theme afterwards gives.
        top->select_text(kTheme, top->selector_text(kTheme) == QStringLiteral("Thelis") ? QStringLiteral("Rouge")
                                                                                        : QStringLiteral("Thelis"));
        top->select_text(kTheme, QString::fromLatin1(c.shown));
        EXPECT_EQ(w->styleSheet().section(QStringLiteral("\n*:focus"), 0, 0), at_start.section(QStringLiteral("\n*:focus"), 0, 0));
        // Once built, the display preferences (the options dialog applies them) select Thelis.
        w->apply_display_prefs();
        EXPECT_EQ(top->selector_text(kTheme), QStringLiteral("Thelis"));
    }
}
