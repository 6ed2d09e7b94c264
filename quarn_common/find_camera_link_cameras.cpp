#include "quarn_common/find_camera_link_cameras.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "platform/cl_serial.h"
#include "quarn_common/camera_port_cl.h"
#include "quarn_common/discovery_workers.h"

#include <algorithm>

namespace QuarnCommon {

namespace {

constexpr std::uint32_t kErrorTextSize = 256;

} // namespace

FindCameraLinkCameras::FindCameraLinkCameras(bool threaded, int maxBaudRate, bool reverseOrder,
                                             const std::set<int>& portsToSkip)
    : threaded(threaded), maxBaudRate(maxBaudRate), reverseOrder(reverseOrder), portsToSkip(portsToSkip)
{
    Discovery::registerTypes();
}

FindCameraLinkCameras::~FindCameraLinkCameras() = default;

void FindCameraLinkCameras::find()
{
    // The search itself counts as one pending worker until every worker has
    // been started, so that the end is reported exactly once, after the last
    // of them, however many were started before something failed.
    {
        MutexLocker lock(mutex);
        camerasFound = 0;
        pendingWorkers = 1;
    }
    try {
        startWorkers(countPorts());
    } catch (...) {
        // A library that loads but lacks an entry point used here, outside the
        // translator, or a fault of ours: the search must still end.
        COMMON_LOG(7, QStringLiteral("Can't find Camera Link cameras. ") + Discovery::currentExceptionText());
    }
    onThreadFinished();
}

unsigned FindCameraLinkCameras::countPorts()
{
    std::uint32_t count = 0;
    Common::SeTranslatorScope translator;
    try {
        const std::int32_t status = Platform::clGetNumPorts(&count);
        if (status != Platform::kClErrNoErr) {
            char text[kErrorTextSize] = {};
            std::uint32_t size = kErrorTextSize;
            Platform::clGetErrorText("", status, text, &size);
            COMMON_LOG(7, QStringLiteral("Can't determine number of Camera Link ports. ") +
                              QString::fromLatin1(Platform::terminatedText(text, kErrorTextSize).c_str()));
            count = 0;
        } else if (count != 0) {
            COMMON_LOG(5, QStringLiteral("CameraLink - Found %1 Camera Link port(s).").arg(count));
        } else {
            COMMON_LOG(6, QStringLiteral("Found no Camera Link ports"));
        }
    } catch (const SE_Exception& e) {
        COMMON_LOG(6,
                   QStringLiteral("Can't find Camera Link cameras. ") + QString::fromStdString(e.message()));
        count = 0;
    }
    return std::min<std::uint32_t>(count, kMaxPorts);
}

void FindCameraLinkCameras::startWorkers(unsigned count)
{
    for (unsigned visited = 0; visited < count; ++visited) {
        const int index = static_cast<int>(reverseOrder ? count - 1 - visited : visited);
        if (portsToSkip.count(index))
            continue;
        if (threaded) {
            auto* worker = new FindCameraLinkCamera(maxBaudRate, index);
            {
                MutexLocker lock(mutex);
                ++pendingWorkers;
            }
            Discovery::startOnOwnThread(this, worker, QStringLiteral("FindCameraLinkCamera: %1").arg(index));
        } else {
            FindCameraLinkCamera worker(maxBaudRate, index);
            Discovery::runHere(this, worker);
        }
    }
}

void FindCameraLinkCameras::onCameraFound(CameraPort::Handle handle)
{
    MutexLocker lock(mutex);
    ++camerasFound;
    emit sigCameraFound(handle);
}

void FindCameraLinkCameras::onThreadFinished()
{
    MutexLocker lock(mutex);
    --pendingWorkers;
    if (pendingWorkers == 0)
        reportEnd();
}

void FindCameraLinkCameras::reportEnd()
{
    COMMON_LOG(5, QStringLiteral("CameraLink - Found %1 Quarn Camera Link camera(s).").arg(camerasFound));
    emit sigFinished(CameraClass::CameraLink);
}

FindCameraLinkCamera::FindCameraLinkCamera(int maxBaudRate, int portIndex)
    : maxBaudRate(maxBaudRate), portIndex(portIndex),
      portName(CameraPortCL::portName(static_cast<unsigned>(portIndex)))
{
}

void FindCameraLinkCamera::find()
{
    try {
        COMMON_LOG(5, QStringLiteral("CameraLink - %1 - Searching for camera.").arg(portName));
        CameraPort::Handle handle = std::make_shared<CameraPortCL>(static_cast<unsigned>(portIndex),
                                                                   static_cast<unsigned>(maxBaudRate));
        COMMON_LOG(
            5,
            QStringLiteral("CameraLink - %1 - Found camera \"%2\".").arg(portName, handle->getDescription()));
        emit sigCameraFound(handle);
    } catch (const Common::GeneralException& e) {
        COMMON_LOG(5, QStringLiteral("CameraLink - %1 - No camera found.").arg(portName) +
                          QString::fromUtf8(e.message()));
    } catch (...) {
        // Not a camera failure but a fault of ours, of the system or of the
        // serial interface library; the search must still end, so it is
        // logged and the port given up.
        COMMON_LOG(7, QStringLiteral("CameraLink - %1 - Search failed. ").arg(portName) +
                          Discovery::currentExceptionText());
    }
    emit sigFinished();
}

} // namespace QuarnCommon
