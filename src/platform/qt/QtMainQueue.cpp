/*
 * Hands jobs to Qt's event loop as queued calls on the application object, so post() returns
 * before the job runs, even on the application's own thread.
 */
#include "platform/qt/QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace platform {

void QtMainQueue::post(Job job) {
    auto* application = QCoreApplication::instance();
    if (application == nullptr) return;
    QMetaObject::invokeMethod(application, std::move(job), Qt::QueuedConnection);
}

bool QtMainQueue::isCurrent() const {
    const auto* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

} // namespace platform
