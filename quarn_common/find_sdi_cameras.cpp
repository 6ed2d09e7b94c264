/*
 * Tries every serial port the platform lists for a Quarn SDI camera, with one FindSDICamera per
 * port, either on its own thread or run in place. In threaded mode pendingWorkers is set to the
 * port count before any worker starts, and the last onThreadFinished reports the end. Unthreaded,
 * or with no ports, find reports it itself.
 */
#include "quarn_common/find_sdi_cameras.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "platform/serial_port_list.h"
#include "quarn_common/camera_port_sdi.h"
#include "quarn_common/discovery_workers.h"

#include <exception>

namespace QuarnCommon {

FindSDICameras::FindSDICameras(bool threaded) : threaded(threaded)
{
    Discovery::registerTypes();
}

FindSDICameras::~FindSDICameras() = default;

void FindSDICameras::find()
{
    const QStringList ports = Platform::availableSerialPorts();
    {
        MutexLocker lock(mutex);
        camerasFound = 0;
        // Set before any worker starts, so an early finish cannot reach zero too soon. With 3
        // ports, the count only reaches zero at the third finish.
        pendingWorkers = threaded ? ports.size() : 0;
    }

    for (const QString& portName : ports) {
        if (threaded) {
            Discovery::startOnOwnThread(this, new FindSDICamera(portName),
                                        QStringLiteral("FindSDICamera: ") + portName);
        } else {
            FindSDICamera worker(portName);
            Discovery::runHere(this, worker);
        }
    }

    // With no ports no worker runs, so no onThreadFinished comes and find must report the end
    // itself.
    if (!threaded || ports.isEmpty()) {
        MutexLocker lock(mutex);
        reportEnd();
    }
}

void FindSDICameras::onCameraFound(CameraPort::Handle handle)
{
    MutexLocker lock(mutex);
    ++camerasFound;
    emit sigCameraFound(handle);
}

void FindSDICameras::onThreadFinished()
{
    MutexLocker lock(mutex);
    --pendingWorkers;
    if (pendingWorkers == 0)
        reportEnd();
}

void FindSDICameras::reportEnd()
{
    COMMON_LOG(5, QString("Found %1 Quarn SDI camera(s).").arg(camerasFound));
    emit sigFinished(CameraClass::Sdi);
}

FindSDICamera::FindSDICamera(QString portName) : portName(std::move(portName)) {}

void FindSDICamera::find()
{
    // Every path, including unknown exceptions, falls through to sigFinished, which the search
    // needs in order to end.
    try {
        COMMON_LOG(5, QString("Searching for camera on SDI port \"%1\"").arg(portName));
        CameraPort::Handle handle = std::make_shared<CameraPortSDI>(portName);
        COMMON_LOG(
            5, QString("Found camera \"%1\" on SDI port \"%2\".").arg(handle->getDescription(), portName));
        emit sigCameraFound(handle);
    } catch (const Common::GeneralException& e) {
        COMMON_LOG(5, QString::fromUtf8(e.message()));
    } catch (const std::exception& e) {
        // Not a camera failure but a fault of ours or of the system; the
        // search must still end, so it is logged and the port given up.
        COMMON_LOG(
            7, QString("Search on SDI port \"%1\" failed: %2").arg(portName, QString::fromUtf8(e.what())));
    } catch (...) {
        COMMON_LOG(7, QString("Search on SDI port \"%1\" failed with an unknown error.").arg(portName));
    }
    emit sigFinished();
}

} // namespace QuarnCommon
