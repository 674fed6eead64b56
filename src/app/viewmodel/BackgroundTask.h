#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <memory>
#include <type_traits>
#include <utility>

namespace tarnwick::app {

// Runs `work` on a pool thread and hands its value to `apply` on the main
// thread, in one step. `work` gets nothing from the caller but what it
// captured by value. When `owner` is gone by the time the value arrives, the
// value is dropped.
template <class Work, class Apply>
void runInBackground(QThreadPool& pool, QObject* owner, Work work, Apply apply) {
    using Result = std::invoke_result_t<Work&>;
    QPointer<QObject> guard(owner);
    pool.start([guard, work = std::move(work), apply = std::move(apply)]() mutable {
        auto result = std::make_shared<Result>(work());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, apply = std::move(apply), result]() mutable {
                if (guard) apply(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace tarnwick::app
