// The maintenance actions in the window: the footer's backup and restore, the full clean with
// its box and re-pointed icons, and the progress dialog that keeps the window responsive.
#include "ui/maintenance/maintenance_actions.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "../shell/window_fixture.h"
#include "core/library/backup.h"
#include "qt_support/artifacts.h"
#include "qt_support/wait.h"
#include "services/media/media_files.h"
#include "ui/maintenance/progress_runner.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::testing;

namespace {

QPushButton* button(QWidget* w, const QString& text) {
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

library::GamePtr record(const std::string& id, const std::string& name, const std::optional<std::string>& icon = {}) {
    library::Json j = {{"id", id}, {"name", name}, {"platform", "Custom"}, {"command", "/bin/" + id},
                       {"icon", icon ? library::Json(*icon) : library::Json(nullptr)}, {"parent", nullptr}};
    return std::make_shared<library::GameRecord>(j);
}

}  // namespace

TEST(MaintenanceActions, TheWindowKeepsAnsweringWhileTheWorkRunsBehindItsProgressDialog) {
    WindowFixture f;
    auto w = f.open({});
    w->resize(1280, 800);
    w->show();
    std::atomic<bool> release{false};
    bool done = false;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QProgressDialog* dlg = ui::run_with_progress(
        w.get(), QStringLiteral("Nettoyage et dédoublonnage en cours…"),
        [&release] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return 42;
        },
        [&done](int v) { done = v == 42; });
    ORVAN_WAIT_FOR(dlg->isVisible(), 3000);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("OrvanThelis"));
    EXPECT_TRUE(dlg->isModal() || dlg->windowModality() == Qt::WindowModal);
    const int before = ticks;
    QTest::qWait(100);
    EXPECT_GT(ticks, before + 3) << "the event loop keeps running";
    save_test_picture(dlg->grab().toImage(), QStringLiteral("ui"), QStringLiteral("maintenance_progress.png"));
    release = true;
    ORVAN_WAIT_FOR(done, 3000);
}

TEST(MaintenanceActions, TheFullCleanRepointsIconsSavesOnceAndShowsItsFiveLines) {
    WindowFixture f;
    fs::create_directories(f.p.web_icon_dir);
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(services::to_qpath(f.p.web_icon_dir / "b.png")));
    fs::copy_file(f.p.web_icon_dir / "b.png", f.p.web_icon_dir / "a.png");
    const std::string deleted = paths::to_utf8(f.p.web_icon_dir / "b.png");
    auto w = f.open({record("g1", "Jeu", deleted), record("g2", "Autre")});
    int commits = 0;
    w->library().add_listener([&](const library::Change&) { ++commits; });
    QString line;
    bool finished = false;
    ui::clean_and_deduplicate_all(
        ui::host_of(*w), [&](const QString& l) { line = l; }, [&] { finished = true; });
    ORVAN_WAIT_FOR(finished, 10000);
    ASSERT_EQ(f.prompts->shown.size(), 1u);
    EXPECT_EQ(f.prompts->shown[0].kind, "information");
    EXPECT_EQ(f.prompts->shown[0].title, "OrvanThelis");
    EXPECT_EQ(f.prompts->shown[0].text.rfind("Nettoyage complet terminé.\nLogs/Cache : ", 0), 0u);
    EXPECT_NE(f.prompts->shown[0].text.find("\nDoublons web : 1/2 supprimés\nEspace total récupéré : 0.0 Mo"),
              std::string::npos)
        << f.prompts->shown[0].text;
    EXPECT_EQ(line.left(8), QStringLiteral("Icônes: "));
    EXPECT_EQ(commits, 1);
    const std::string kept = paths::to_utf8(f.p.web_icon_dir / "a.png");
    EXPECT_EQ(w->_get_by_id("g1")->icon(), kept);
    EXPECT_NE(read_text(f.p.db_file).find(kept), std::string::npos) << "saved";
}

TEST(MaintenanceActions, TheFooterSavesAndRestoresTheLibrary) {
    WindowFixture f;
    auto w = f.open({record("g1", "Élan"), record("g2", "Zorba")});
    w->show();
    const fs::path zip = f.env.root() / "sauvegarde.zip";
    f.prompts->texts.push_back(services::to_qpath(zip));
    QTest::mouseClick(button(w.get(), QStringLiteral("Sauvegarder")), Qt::LeftButton);
    ORVAN_WAIT_FOR(f.prompts->shown.size() == 2, 5000);
    EXPECT_EQ(f.prompts->shown[0].kind, "save_file");
    EXPECT_EQ(f.prompts->shown[0].title, "Sauvegarder la bibliothèque");
    EXPECT_EQ(f.prompts->shown[0].text, "Zip (*.zip)");
    EXPECT_EQ(f.prompts->shown[1].text, "Sauvegarde terminée.");
    ASSERT_TRUE(fs::exists(zip));

    library::LibraryStore(f.p.db_file).save_db({record("g3", "Autre")});
    f.prompts->shown.clear();
    f.prompts->texts.push_back(services::to_qpath(zip));
    QTest::mouseClick(button(w.get(), QStringLiteral("Restaurer")), Qt::LeftButton);
    ORVAN_WAIT_FOR(f.prompts->shown.size() == 2, 5000);
    EXPECT_EQ(f.prompts->shown[0].title, "Restaurer la bibliothèque");
    EXPECT_EQ(f.prompts->shown[1].kind, "information");
    EXPECT_EQ(f.prompts->shown[1].text, "Restauration terminée.");
    ASSERT_EQ(w->games().size(), 2u);
    EXPECT_EQ(w->games()[0]->name(), "Élan");
    ORVAN_WAIT_FOR(w->filtered().size() == 2, 2000);

    f.prompts->shown.clear();
    write_text(zip, "pas une archive");
    f.prompts->texts.push_back(services::to_qpath(zip));
    QTest::mouseClick(button(w.get(), QStringLiteral("Restaurer")), Qt::LeftButton);
    ORVAN_WAIT_FOR(f.prompts->shown.size() == 2, 5000);
    EXPECT_EQ(f.prompts->shown[1].kind, "critical");
    EXPECT_EQ(f.prompts->shown[1].text, "Échec de la restauration:\nce fichier n'est pas une archive zip");
    EXPECT_EQ(w->games().size(), 2u);

    f.prompts->shown.clear();  // a cancelled chooser does nothing
    QTest::mouseClick(button(w.get(), QStringLiteral("Sauvegarder")), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(f.prompts->shown.size(), 1u);
}
