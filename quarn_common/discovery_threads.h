#pragma once

// What every camera search shares: the report types registered for queued
// calls, and a worker started on a thread of its own.

#include "quarn_common/camera_port.h"

#include <QObject>
#include <QThread>

namespace QuarnCommon {

// Reports cross threads in queued calls, which need the types by name.
inline void registerDiscoveryTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<CameraPort::Handle>("QuarnCommon::CameraPort::Handle");
        qRegisterMetaType<CameraClass>("QuarnCommon::CameraClass");
        return true;
    }();
    (void)registered;
}

// Moves `worker` (made with new) to a new thread named `name` with the
// inherited priority and starts it: the worker's find runs there, its
// cameras reach the searcher's onCameraFound, and the thread's end its
// onThreadFinished; worker and thread delete themselves.
template <class Searcher, class Worker>
void startWorkerThread(Searcher* searcher, Worker* worker, const QString& name)
{
    auto* thread = new QThread;
    thread->setObjectName(name);
    QObject::connect(worker, &Worker::sigCameraFound, searcher, &Searcher::onCameraFound);
    QObject::connect(worker, &Worker::sigFinished, thread, &QThread::quit);
    QObject::connect(worker, &Worker::sigFinished, worker, &QObject::deleteLater);
    QObject::connect(thread, &QThread::started, worker, &Worker::find);
    QObject::connect(thread, &QThread::finished, searcher, &Searcher::onThreadFinished);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    worker->moveToThread(thread);
    thread->start(QThread::InheritPriority);
}

} // namespace QuarnCommon
