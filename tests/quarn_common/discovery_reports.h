#pragma once
// What one camera search reported, for the discovery tests of every link.

#include "quarn_common/camera_port.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

namespace TestSupport {

// The reports of one search, in order: serial numbers, then
// "finished <class>".
struct Reports
{
    std::vector<std::string> events;
    int finished = 0;

    template <class Search> void watch(Search& search)
    {
        QObject::connect(&search, &Search::sigCameraFound, [this](QuarnCommon::CameraPort::Handle port) {
            events.push_back(port->getSerialNumber().toStdString());
        });
        QObject::connect(&search, &Search::sigFinished, [this](QuarnCommon::CameraClass c) {
            ++finished;
            events.push_back("finished " + std::to_string(int(c)));
        });
    }

    // Runs the event loop until the search has ended (or a guard time passed).
    void waitForEnd()
    {
        if (finished)
            return;
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(20000);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (finished)
                loop.quit();
        });
        poll.start(5);
        loop.exec();
    }
};

} // namespace TestSupport
