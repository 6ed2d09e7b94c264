#pragma once

#include "Common/gentl/gentl_producer.h"
#include "quarn_common/camera_port.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace QuarnCommon {

// Searches the GenTL producers ("*.cti") in the folders of
// GENICAM_GENTL64_PATH for Quarn CoaXPress cameras: loads each producer once
// per process, opens its system module, walks its interfaces, devices and
// port URLs, and starts one worker per URL, on a thread of its own when the
// search is threaded. Every search ends with exactly one sigFinished(2).
// Only one CoaXPress search may run at a time (the registries of loaded
// producers and open system modules have no lock).
class FindCXPCameras : public QObject
{
    Q_OBJECT
public:
    // Bounds on what a producer reports. A URL is a short text; a larger
    // size fails that URL. Of larger counts only this many are visited, so
    // that a search always ends.
    static constexpr size_t kMaxUrlSize = 64 * 1024;
    static constexpr uint32_t kMaxInterfaces = 256;
    static constexpr uint32_t kMaxDevices = 256;
    static constexpr uint32_t kMaxUrls = 16;

    explicit FindCXPCameras(bool threaded);
    ~FindCXPCameras() override;

signals:
    void sigCameraFound(QuarnCommon::CameraPort::Handle handle);
    void sigFinished(QuarnCommon::CameraClass cameraClass);

public slots:
    void find();
    void onThreadFinished();
    void onCameraFound(QuarnCommon::CameraPort::Handle handle);

private:
    void searchProducer(const QString& path, const QString& fileName);
    void startWorker(const std::shared_ptr<GenTLProducer>& producer, const QString& fileName,
                     void* portHandle, const QString& interfaceId, const QString& deviceId,
                     const QString& url, const QString& producerVendor, const QString& producerModel);
    void reportEnd();

    bool threaded;
    int pendingWorkers = 0;
    int camerasFound = 0;
    Mutex mutex;
};

// Tries one port URL: builds the CoaXPress port on the device's port, which
// loads the description and identifies the camera, logs the attempt and
// reports a camera found. Always ends with sigFinished.
class FindCXPCamera : public QObject
{
    Q_OBJECT
public:
    FindCXPCamera(std::shared_ptr<GenTLProducer> producer, QString producerFileName, void* portHandle,
                  const char* interfaceId, QString url, QString producerVendor, QString producerModel);

signals:
    void sigCameraFound(QuarnCommon::CameraPort::Handle handle);
    void sigFinished();

public slots:
    void find();

private:
    std::shared_ptr<GenTLProducer> producer;
    QString producerFileName;
    void* portHandle;
    QString interfaceId;
    QString url;
    QString producerVendor;
    QString producerModel;
};

} // namespace QuarnCommon
