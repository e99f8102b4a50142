// A blocking call run on the pool and its result handed to the UI thread.
#include <gtest/gtest.h>

#include <QObject>
#include <QThread>
#include <memory>
#include <thread>

#include "qt_support/wait.h"
#include "ui/off_ui_thread.h"

using namespace orvan;

TEST(OffUiThread, TheResultReachesTheUiThreadWithNoOtherOwnerLeft) {
    // A result handed on elsewhere (a large map freed on a pool thread) must not be freed later
    // on the UI thread by a copy the watcher kept.
    QObject context;
    std::thread::id worked_on;
    long owners = -1;
    bool on_ui_thread = false;
    bool done = false;
    ui::run_off_ui_thread(
        &context,
        [&worked_on] {
            worked_on = std::this_thread::get_id();
            return std::make_shared<int>(42);
        },
        [&](std::shared_ptr<int> result) {
            owners = result.use_count();
            on_ui_thread = QThread::currentThread() == context.thread();
            done = *result == 42;
        });
    ORVAN_WAIT_FOR(done, 5000);
    EXPECT_EQ(owners, 1) << "the watcher keeps no copy of the result";
    EXPECT_TRUE(on_ui_thread);
    EXPECT_NE(worked_on, std::this_thread::get_id());
}

TEST(OffUiThread, NothingIsCalledOnceTheContextIsGone) {
    bool called = false;
    {
        QObject context;
        ui::run_off_ui_thread(
            &context, [] { QThread::msleep(50); return 1; }, [&called](int) { called = true; });
    }
    QThread::msleep(120);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}
