#pragma once

#include "quarn_common/camera_port.h"

#include <QObject>
#include <QString>

namespace QuarnCommon {

// Searches every serial port for an SDI camera. One worker per port opens and
// identifies the camera, on a thread of its own when the search is threaded
// (the firmware programmer's "-m"), else one after another inside find() (the
// SDI control utility). Each camera found is reported once per port through
// sigCameraFound; every search ends with exactly one sigFinished.
// pendingWorkers and camerasFound are guarded by mutex.
class FindSDICameras : public QObject
{
    Q_OBJECT
public:
    explicit FindSDICameras(bool threaded);
    ~FindSDICameras() override;

signals:
    void sigCameraFound(QuarnCommon::CameraPort::Handle handle);
    void sigFinished(QuarnCommon::CameraClass cameraClass);

public slots:
    void find();
    void onThreadFinished();
    void onCameraFound(QuarnCommon::CameraPort::Handle handle);

private:
    void reportEnd();

    bool threaded;
    int pendingWorkers = 0;
    Mutex mutex;
    int camerasFound = 0;
};

// Tries one serial port: builds the SDI camera port on it, which opens the
// port and identifies the camera, and reports it. Always ends with
// sigFinished, whatever went wrong, so that its search can end.
class FindSDICamera : public QObject
{
    Q_OBJECT
public:
    explicit FindSDICamera(QString portName);

signals:
    void sigCameraFound(QuarnCommon::CameraPort::Handle handle);
    void sigFinished();

public slots:
    void find();

private:
    QString portName;
};

} // namespace QuarnCommon
