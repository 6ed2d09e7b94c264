#pragma once

// How every camera search runs its one-port workers: each on a thread of its
// own that ends when the worker has finished, or one after
// another on the searcher's thread. Shared by the searchers of all links so
// that their workers are wired alike.

#include "quarn_common/camera_port.h"

#include <QObject>
#include <QString>
#include <QThread>

namespace QuarnCommon {
namespace Discovery {

// Registers the types the searchers' reports carry across threads.
void registerTypes();

// Moves `worker` (made with new, without parent) to a new thread named
// `threadName` and starts it. The worker's reports reach the searcher's
// onCameraFound, and the thread's end its onThreadFinished; the worker
// deletes itself, the searcher the thread.
template <class Searcher, class Worker>
void startOnOwnThread(Searcher* searcher, Worker* worker, const QString& threadName)
{
    auto* thread = new QThread;
    thread->setObjectName(threadName);
    QObject::connect(worker, &Worker::sigCameraFound, searcher, &Searcher::onCameraFound);
    QObject::connect(worker, &Worker::sigFinished, thread, &QThread::quit);
    QObject::connect(worker, &Worker::sigFinished, worker, &QObject::deleteLater);
    QObject::connect(thread, &QThread::started, worker, &Worker::find);
    // The thread is deleted by the searcher before it counts the worker as
    // done: a deleteLater could still be queued when the searcher's own
    // thread ends after its last report, and the thread would never be freed.
    QObject::connect(thread, &QThread::finished, searcher, [thread] {
        thread->wait();
        delete thread;
    });
    QObject::connect(thread, &QThread::finished, searcher, &Searcher::onThreadFinished);
    worker->moveToThread(thread);
    thread->start(QThread::InheritPriority);
}

// Runs `worker` here and now; its reports reach the searcher at once.
template <class Searcher, class Worker> void runHere(Searcher* searcher, Worker& worker)
{
    QObject::connect(&worker, &Worker::sigCameraFound, searcher, &Searcher::onCameraFound);
    worker.find();
}

// The text of the exception being handled, whatever its type: for the log
// records of a search's thread boundaries. Call only inside a catch block.
QString currentExceptionText();

} // namespace Discovery
} // namespace QuarnCommon
