#include "ui/discovery/scan_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>
#include <filesystem>
#include <system_error>

#include "core/discovery/providers.h"
#include "scan_test_support.h"
#include "support/log_capture.h"

namespace orvan::ui {
namespace {

using namespace std::chrono_literals;
using scantest::game;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(ScanTask, GivesCopiesOfTheRecordsAndLogsTheRun) {
    orvan::testing::LogCapture logs;
    auto a = game("a", "Alpha", "Steam", "steam://rungameid/1");
    auto b = game("b", "Beta", "Epic", "com.epicgames.launcher://apps/b?action=launch");
    const library::Games found =
        ScanTask::execute(QStringLiteral("Steam"), scantest::returning({a, b}), 2s);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->id(), "a");
    EXPECT_EQ(found[1]->name(), "Beta");
    // Nothing the scanner's thread holds is shared with the receiver.
    EXPECT_NE(found[0].get(), a.get());
    a->set("name", "Changé");
    EXPECT_EQ(found[0]->name(), "Alpha");
    const std::string text = logs.text();
    EXPECT_THAT(text, HasSubstr("Début du scan: Steam"));
    EXPECT_THAT(text, ::testing::ContainsRegex("Scan Steam terminé en [0-9]+\\.[0-9]{2} secondes: "
                                               "2 jeux trouvés"));
}

TEST(ScanTask, EntriesThatAreNotRecordsAreDropped) {
    orvan::testing::LogCapture logs;
    library::Games bad{nullptr, game("ok", "Ok", "GOG", "C:/g/ok.exe"),
                       std::make_shared<library::GameRecord>(json::Json::array({1, 2})),
                       std::make_shared<library::GameRecord>(json::Json("texte"))};
    const auto found = ScanTask::execute(QStringLiteral("GOG"), scantest::returning(bad), 2s);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->id(), "ok");
    EXPECT_THAT(scantest::line_with(logs.text(), "Le scan GOG a retourné 3 entrée(s) invalide(s)"),
                HasSubstr("[WARNING]"));
    EXPECT_THAT(logs.text(), HasSubstr("Scan GOG terminé en"));
    EXPECT_THAT(logs.text(), HasSubstr("1 jeux trouvés"));
}

TEST(ScanTask, FailuresAreClassifiedAndCostOnlyTheirRecords) {
    struct Case {
        const char* title;
        std::function<void()> raise;
        const char* level;
        std::string line;
    };
    namespace fs = std::filesystem;
    const std::vector<Case> cases = {
        {"Epic", [] { throw discovery::ScanTimeoutError("trop long"); }, "ERROR",
         "Scan timeout pour Epic"},
        {"GOG",
         [] { throw std::system_error(std::make_error_code(std::errc::permission_denied), "GOG"); },
         "ERROR", "Erreur de permission lors du scan GOG: "},
        {"Ubisoft",
         [] {
             throw fs::filesystem_error("lecture", fs::path("/x/y"),
                                        std::make_error_code(std::errc::io_error));
         },
         "ERROR", "Erreur système lors du scan Ubisoft: "},
        {"Xbox (PC)", [] { throw std::runtime_error("format inconnu"); }, "ERROR",
         "Erreur inattendue lors du scan Xbox (PC): format inconnu"},
        {"Rockstar Games", [] { throw 42; }, "ERROR",
         "Erreur inattendue lors du scan Rockstar Games: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        orvan::testing::LogCapture logs;
        auto raise = c.raise;
        const auto found = ScanTask::execute(
            QString::fromUtf8(c.title),
            [raise]() -> library::Games {
                raise();
                return {game("never", "Never", "Steam", "x")};
            },
            2s);
        EXPECT_TRUE(found.empty());
        const std::string text = logs.text();
        EXPECT_THAT(scantest::line_with(text, c.line), HasSubstr(std::string("[") + c.level + "]"));
        EXPECT_THAT(text, HasSubstr(std::string("Scan ") + c.title + " terminé en"));
        EXPECT_THAT(text, HasSubstr("0 jeux trouvés"));
    }
}

TEST(ScanTask, AScannerPastTheLimitIsAbandonedAndItsLateResultDropped) {
    orvan::testing::LogCapture logs;
    auto gate = std::make_shared<scantest::Gate>();
    auto late = game("late", "Late", "Steam", "steam://rungameid/9");
    const auto start = std::chrono::steady_clock::now();
    const auto found =
        ScanTask::execute(QStringLiteral("Lent"), scantest::gated(gate, {late}), 100ms);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(found.empty());
    EXPECT_LT(waited, 5s);  // bounded by the limit, not by the scanner
    EXPECT_THAT(scantest::line_with(logs.text(), "Scan timeout pour Lent"), HasSubstr("[ERROR]"));
    EXPECT_THAT(logs.text(), HasSubstr("Scan Lent terminé en"));
    // The abandoned scanner still runs; it finishes later into nothing.
    EXPECT_TRUE(gate->wait_entered(2s));
    gate->release();
}

TEST(ScanTask, RunsOnThePoolAndDeliversDoneThroughTheEventLoop) {
    orvan::testing::LogCapture logs;
    auto* task = new ScanTask(QStringLiteral("Epic"),
                              scantest::returning({game("e", "E", "Epic", "epic://e")}), 2s);
    EXPECT_EQ(task->time_limit(), 2s);
    QObject receiver;
    int calls = 0;
    QString title;
    Qt::HANDLE thread = nullptr;
    QObject::connect(
        task, &ScanTask::done, &receiver,
        [&](const library::Games& found, const QString& t) {
            ++calls;
            title = t;
            thread = QThread::currentThreadId();
            EXPECT_EQ(found.size(), 1u);
        },
        Qt::QueuedConnection);
    QThreadPool::globalInstance()->start(task);  // deletes the task after its run
    ASSERT_TRUE(scantest::wait_until([&] { return calls == 1; }));
    EXPECT_EQ(title, QStringLiteral("Epic"));
    EXPECT_EQ(thread, QThread::currentThreadId());
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
}

TEST(ScanTask, DefaultLimitIsFiveMinutes) {
    ScanTask task(QStringLiteral("x"), {});
    task.setAutoDelete(false);
    EXPECT_EQ(SCAN_TIMEOUT_SECONDS, 300);
    EXPECT_EQ(task.time_limit(), 300s);
    orvan::testing::LogCapture logs;
    EXPECT_TRUE(ScanTask::execute(QStringLiteral("Vide"), {}, 1s).empty());
    EXPECT_THAT(logs.text(), HasSubstr("Erreur inattendue lors du scan Vide"));
}

// The quit path: the application waits for its pool, so tasks must stop waiting for their
// scanners. Run in a child process because the abandon is process-wide and final.
TEST(ScanTaskDeathTest, AbandonLetsThePoolDrainAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto gate = std::make_shared<scantest::Gate>();
            QThreadPool pool;
            pool.start(new ScanTask(QStringLiteral("Bloqué"), scantest::gated(gate, {}), 60s));
            const bool entered = gate->wait_entered(5s);
            ScanTask::abandon_all_waits();
            const bool drained = pool.waitForDone(5000);
            // A task started afterwards gives up without running its scanner.
            const bool later_empty =
                ScanTask::execute(QStringLiteral("Après"),
                                  scantest::returning({game("x", "X", "GOG", "x")}), 60s)
                    .empty();
            std::_Exit(entered && drained && later_empty && ScanTask::waits_abandoned() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvan::ui
