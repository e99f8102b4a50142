// The built-in user guide: its five tabs, their texts, and a screenshot of each.
#include "ui/shell/tutorial_dialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include "qt_support/artifacts.h"
#include "support/test_env.h"
#include "ui/effects/themes.h"

namespace orvan::ui {
namespace {

TEST(TutorialDialog, FiveTabsOfFinishedFrenchText) {
    TutorialDialog dialog;
    QTabWidget* tabs = dialog.tabs();
    ASSERT_EQ(tabs->count(), 5);
    const QStringList titles{QStringLiteral("🖥️ Interface"), QStringLiteral("🔍 Scanner"),
                             QStringLiteral("🎮 Jeux"), QStringLiteral("⚙️ Options"),
                             QStringLiteral("☁️ Steam Web API")};
    // A word each page must explain.
    const QStringList subjects{QStringLiteral("Rechercher (nom/tags/plateforme)…"),
                               QStringLiteral("Scan dossier(s)"), QStringLiteral("Envoyer vers ▶"),
                               QStringLiteral("F8"), QStringLiteral("Steam ID")};
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(titles[i].toStdString());
        EXPECT_EQ(tabs->tabText(i), titles[i]);
        auto* text = qobject_cast<QTextBrowser*>(tabs->widget(i));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isReadOnly());
        const QString plain = text->toPlainText();
        EXPECT_GT(plain.size(), 800);
        EXPECT_TRUE(plain.contains(subjects[i]));
        // Every key and button mark-up was turned into rich text; nothing was mis-decoded.
        for (const char* left : {"[[", "]]", "{{", "}}", "\xEF\xBF\xBD"})
            EXPECT_FALSE(plain.contains(QString::fromUtf8(left))) << left;
    }
}

TEST(TutorialDialog, TheSecretStaysOutOfTheConfigurationFile) {
    // The Steam page tells where the key is kept, and never suggests a clear-text file.
    const QString steam = tutorial_pages().back().html;
    EXPECT_TRUE(steam.contains(QStringLiteral("magasin d’identifiants")));
    EXPECT_TRUE(steam.contains(QStringLiteral("jamais dans ses journaux")));
}

TEST(TutorialDialog, CloseButtonEndsTheDialog) {
    TutorialDialog dialog;
    dialog.show();
    auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    QPushButton* close = box->button(QDialogButtonBox::Close);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Fermer"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(TutorialDialog, ScreenshotsOfEveryTab) {
    orvan::testing::TestEnv env;
    // Shown over a themed window, as the program shows it.
    QWidget window;
    apply_theme(&window, QStringLiteral("Thelis"), 16, env.root());
    TutorialDialog dialog(&window);
    dialog.show();
    for (int i = 0; i < dialog.tabs()->count(); ++i) {
        dialog.tabs()->setCurrentIndex(i);
        QCoreApplication::processEvents();
        const QString file = QStringLiteral("tutorial_tab%1.png").arg(i + 1);
        EXPECT_TRUE(testing::save_test_picture(dialog.grab().toImage(), QStringLiteral("shell"), file))
            << file.toStdString();
    }
}

}  // namespace
}  // namespace orvan::ui
