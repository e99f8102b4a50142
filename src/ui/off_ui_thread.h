#pragma once
// Runs one blocking call (an OS-layer call that waits for a verdict, …) on Qt's global pool and
// hands its result to a continuation on the UI thread. Called on the UI thread.

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

namespace orvan::ui {

// `work` runs on a pool thread and touches no widget; `done(result)` runs on the UI thread once
// it has returned, unless `context` is gone by then (the result is dropped). The result is moved
// out of the future, not copied: no second owner of it is left in the watcher, so whatever
// `done` hands elsewhere (a large map freed on a pool thread, …) is not freed here later.
template <class Work, class Done>
void run_off_ui_thread(QObject* context, Work work, Done done) {
    using Result = std::invoke_result_t<Work>;
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         done(watcher->future().takeResult());
                     });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

}  // namespace orvan::ui
