#pragma once

#include "quarn_common/camera_port.h"

#include <QObject>
#include <QString>

#include <set>

namespace QuarnCommon {

// Searches every Camera Link serial port of the PC's frame grabbers for a
// camera. The port count is read under the structured-exception translator,
// so that a missing serial interface library ends the search with a log line
// instead of a crash. Ports are visited in index order or in reverse, chosen
// indexes are skipped, and one worker per port opens and identifies the
// camera at up to maxBaudRate, on a thread of its own when the search is
// threaded (the firmware programmer's "-m"). Each camera found is reported
// once per port through sigCameraFound; every search ends with exactly one
// sigFinished, whatever fails. pendingWorkers and camerasFound are guarded by
// mutex; the settings are fixed at construction.
class FindCameraLinkCameras : public QObject
{
    Q_OBJECT
public:
    FindCameraLinkCameras(bool threaded, int maxBaudRate, bool reverseOrder,
                          const std::set<int>& portsToSkip);
    ~FindCameraLinkCameras() override;

    // More ports than any frame grabbers hold; a larger count from the
    // interface is cut to this many.
    static constexpr unsigned kMaxPorts = 256;

signals:
    void sigCameraFound(QuarnCommon::CameraPort::Handle handle);
    void sigFinished(QuarnCommon::CameraClass cameraClass);

public slots:
    void find();
    void onThreadFinished();
    void onCameraFound(QuarnCommon::CameraPort::Handle handle);

private:
    unsigned countPorts();
    void startWorkers(unsigned count);
    void reportEnd();

    Mutex mutex;
    bool threaded;
    int maxBaudRate;
    bool reverseOrder;
    std::set<int> portsToSkip;
    int pendingWorkers = 0;
    int camerasFound = 0;
};

// Tries one Camera Link port: builds the Camera Link camera port on it, which
// opens the port, finds the camera's baud rate and identifies the camera, and
// reports it. The port's display name is looked up when the worker is made.
// Always ends with sigFinished, whatever went wrong, so that its search can
// end.
class FindCameraLinkCamera : public QObject
{
    Q_OBJECT
public:
    FindCameraLinkCamera(int maxBaudRate, int portIndex);

signals:
    void sigCameraFound(QuarnCommon::CameraPort::Handle handle);
    void sigFinished();

public slots:
    void find();

private:
    int maxBaudRate;
    int portIndex;
    QString portName;
};

} // namespace QuarnCommon
