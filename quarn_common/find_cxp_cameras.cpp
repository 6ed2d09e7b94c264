/*
 * Finds Quarn CoaXPress cameras through every GenTL producer ("*.cti") in the folders named by
 * GENICAM_GENTL64_PATH, walking each producer's interfaces, devices and port URLs and starting one
 * FindCXPCamera per URL. Two process-wide registries, both keyed by the producer's absolute path,
 * outlive any single search: the loaded producers and the system modules opened from them. A
 * system module is closed and reopened only when none of the ports made from it is still alive,
 * and onCameraFound is what records those ports. pendingWorkers and camerasFound live under mutex,
 * and the end of a search is reported either by find itself or by the last onThreadFinished.
 */
#include "quarn_common/find_cxp_cameras.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "quarn_common/camera_port_cxp.h"
#include "quarn_common/discovery_workers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <map>
#include <vector>

namespace QuarnCommon {

namespace {

// Producers loaded by any search, by absolute path: each stays loaded for
// the rest of the process.
std::map<QString, std::shared_ptr<GenTLProducer>>& loadedProducers()
{
    // A function-local static, built on first use and shared by every FindCXPCameras; nothing ever
    // erases from it, so a producer loaded once is reused by later searches.
    static std::map<QString, std::shared_ptr<GenTLProducer>> producers;
    return producers;
}

// The system module the latest search of a producer opened, with the
// interfaces and devices it opened (by ID) and the ports made from them.
// While such a port lives, a new search reuses these handles instead of
// closing the system module under it.
struct SystemModule
{
    // Stays null until TLOpen succeeds in searchProducer.
    GenTL::TL_HANDLE tl = nullptr;
    // Interface ID to open handle, so that a search reusing this module does not open the same
    // interface twice.
    std::map<QString, GenTL::IF_HANDLE> interfaces;
    // Device ID to its device handle and port handle; a device that reports no URLs is closed and
    // dropped from here.
    std::map<QString, std::pair<GenTL::DEV_HANDLE, GenTL::PORT_HANDLE>> devices;
    // Weak references only: the registry watches the ports and does not keep them alive.
    std::vector<std::weak_ptr<CameraPort>> ports;

    // Drops the expired references and reports whether any remain. For example, with three
    // recorded ports of which two have been destroyed, one is kept and the result is true.
    bool servesLivePorts()
    {
        std::vector<std::weak_ptr<CameraPort>> alive;
        for (const auto& port : ports)
            if (!port.expired())
                alive.push_back(port);
        ports.swap(alive);
        return !ports.empty();
    }
};

// Keyed by the same path as loadedProducers, which lets onCameraFound map a port's producer back
// to its module.
std::map<QString, SystemModule>& openTransportLayers()
{
    static std::map<QString, SystemModule> modules;
    return modules;
}

// A GenTL failure: "GenTL: <fileName><what>" and the producer's own text.
[[noreturn]] void failGenTL(GenTLProducer& producer, const QString& fileName, const QString& what)
{
    GenTL::GC_ERROR code = 0;
    char text[513] = {}; // one zero byte beyond the size given
    // 512 is passed as the size, so the 513th byte stays zero even when the producer fills the
    // whole buffer.
    size_t size = 512;
    const GenTL::GC_ERROR status = producer.GCGetLastError(&code, text, &size);
    QString message = QStringLiteral("GenTL: ") + fileName + what;
    // The producer's own text is appended only when GCGetLastError itself succeeded; otherwise the
    // status it returned is shown as a number.
    if (status == GenTL::GC_ERR_SUCCESS)
        message += QStringLiteral(". ") + QString::fromLocal8Bit(text);
    else
        message += QStringLiteral(" (GC_ERROR: %1).").arg(status);
    // Throws without logging, which leaves the log line to whoever catches the exception.
    COMMON_THROW_UNLOGGED(message);
}

// A text the producer writes: 255 bytes given, one zero byte beyond them.
struct TextBuffer
{
    char bytes[256] = {};
    // 255 is passed as the size, so the last of the 256 zeroed bytes always ends the text.
    size_t size = 255;
    // Reads up to the first zero byte; a buffer the producer never wrote gives an empty text.
    QString text() const { return QString::fromLocal8Bit(bytes); }
};

} // namespace

FindCXPCameras::FindCXPCameras(bool threaded) : threaded(threaded)
{
    // Discovery's registration runs on every construction, before any search.
    Discovery::registerTypes();
}

FindCXPCameras::~FindCXPCameras() = default;

void FindCXPCameras::find()
{
    {
        MutexLocker lock(mutex);
        camerasFound = 0;
    }
    try {
        // Structured exceptions raised inside a producer are turned into SE_Exception only while
        // this scope lives; the inner handler at the end catches them.
        Common::SeTranslatorScope translator;
        try {
            QStringList folders;
            // Splits on ';' or ':' and drops empty parts, so "/opt/a:/opt/b;" gives the two
            // folders "/opt/a" and "/opt/b".
            const QString value = QString::fromLocal8Bit(qgetenv("GENICAM_GENTL64_PATH"));
            for (const QString& part :
                 value.split(QRegularExpression(QStringLiteral("[;:]")), Qt::SkipEmptyParts))
                folders.append(part);
            if (folders.isEmpty()) {
                COMMON_LOG(5, QStringLiteral(
                                  "GenTL - Found no paths to search for GenTL producers. Check environment "
                                  "variable \"GENICAM_GENTL64_PATH\"."));
            }
            for (const QString& folder : folders) {
                COMMON_LOG(
                    5, QStringLiteral("GenTL - Searching for GenTL producers in folder \"%1\".").arg(folder));
                const QFileInfoList files =
                    QDir(folder).entryInfoList({QStringLiteral("*.cti")}, QDir::Files, QDir::Unsorted);
                COMMON_LOG(
                    5,
                    QStringLiteral("GenTL - Found %1 GenTL producer(s) in this folder.").arg(files.size()));
                for (const QFileInfo& file : files) {
                    // Each producer is searched inside its own try, so one producer that fails
                    // does not stop the search of the next one.
                    try {
                        searchProducer(file.absoluteFilePath(), file.fileName());
                    } catch (const Common::GeneralException& e) {
                        COMMON_LOG(7, QString::fromUtf8(e.message()));
                    } catch (const std::exception& e) {
                        // Not a GenTL failure but what a producer's answers
                        // did to us (memory, a text): the next producer may
                        // do better.
                        COMMON_LOG(7, QStringLiteral("GenTL - %1 - Search failed. %2")
                                          .arg(file.fileName(), QString::fromUtf8(e.what())));
                    }
                }
            }
        } catch (const SE_Exception& e) {
            COMMON_LOG(6, QStringLiteral("Can't find CoaXPress cameras. ") +
                              QString::fromStdString(e.message()));
        }
    } catch (...) {
        // A fault of ours or of the system; the search must still end.
        COMMON_LOG(7, QStringLiteral("Can't find CoaXPress cameras. ") + Discovery::currentExceptionText());
    }
    MutexLocker lock(mutex);
    // When threaded workers are still pending, the last onThreadFinished reports the end instead.
    if (!threaded || pendingWorkers == 0)
        reportEnd();
}

void FindCXPCameras::searchProducer(const QString& path, const QString& fileName)
{
    std::shared_ptr<GenTLProducer> producer;
    // A producer already loaded by an earlier search is reused and never loaded a second time.
    auto loaded = loadedProducers().find(path);
    if (loaded != loadedProducers().end()) {
        COMMON_LOG(5,
                   QStringLiteral("GenTL - %1 - GenTL producer \"%2\" already loaded.").arg(fileName, path));
        producer = loaded->second;
    } else {
        COMMON_LOG(5, QStringLiteral("GenTL - %1 - Loading GenTL producer \"%2\".").arg(fileName, path));
        producer = std::make_shared<GenTLProducer>(path);
        loadedProducers()[path] = producer;
    }
    const auto check = [&](GenTL::GC_ERROR result, const QString& what) {
        if (result != GenTL::GC_ERR_SUCCESS)
            failGenTL(*producer, fileName, what);
    };

    auto open = openTransportLayers().find(path);
    // The module is kept only if it still serves a live port. Otherwise the old one is closed and
    // erased, together with its interface and device maps, so that everything is opened anew from
    // a fresh TLOpen.
    if (open == openTransportLayers().end() || !open->second.servesLivePorts()) {
        if (open != openTransportLayers().end()) {
            check(producer->TLClose(open->second.tl), QStringLiteral("TLClose failed"));
            openTransportLayers().erase(open);
        }
        GenTL::TL_HANDLE tl = nullptr;
        check(producer->TLOpen(&tl), QStringLiteral("TLOpen failed"));
        // The new entry starts with empty interface and device maps.
        openTransportLayers()[path].tl = tl;
    }
    SystemModule& module = openTransportLayers()[path];

    TextBuffer vendor;
    TextBuffer model;
    GenTL::INFO_DATATYPE type = 0;
    // Vendor and model are informational only, so these results are not checked; a failed call
    // leaves the text empty.
    producer->TLGetInfo(module.tl, GenTL::TL_INFO_VENDOR, &type, vendor.bytes, &vendor.size);
    producer->TLGetInfo(module.tl, GenTL::TL_INFO_MODEL, &type, model.bytes, &model.size);
    check(producer->TLUpdateInterfaceList(module.tl, nullptr, GenTL::GENTL_INFINITE),
          QStringLiteral("TLUpdateInterfaceList failed"));
    uint32_t interfaceCount = 0;
    check(producer->TLGetNumInterfaces(module.tl, &interfaceCount),
          QStringLiteral("TLGetNumInterfaces failed"));
    COMMON_LOG(5, QStringLiteral("GenTL - %1 - Found %2 interface(s).").arg(fileName).arg(interfaceCount));

    // Only the first kMaxInterfaces are visited; for example, 300 reported interfaces give 256
    // visits.
    for (uint32_t i = 0; i < std::min(interfaceCount, kMaxInterfaces); ++i) {
        TextBuffer id;
        check(producer->TLGetInterfaceID(module.tl, i, id.bytes, &id.size),
              QStringLiteral("TLGetInterfaceID failed (Interface %1)").arg(i));
        const QString interfaceId = id.text();
        COMMON_LOG(5, QStringLiteral("GenTL - %1 - Searching for devices on interface \"%2\".")
                          .arg(fileName, interfaceId));
        auto known = module.interfaces.find(interfaceId);
        GenTL::IF_HANDLE iface = known != module.interfaces.end() ? known->second : nullptr;
        // A handle is opened only for an interface that this module has not opened yet.
        if (!iface) {
            check(producer->TLOpenInterface(module.tl, id.bytes, &iface),
                  QStringLiteral("TLOpenInterface failed \"%1\"").arg(interfaceId));
            module.interfaces[interfaceId] = iface;
        }
        // The timeout is given in milliseconds, as GenTL timeouts are, so the device list update
        // waits up to 5 seconds on each interface.
        check(producer->IFUpdateDeviceList(iface, nullptr, 5000),
              QStringLiteral("IFUpdateDeviceList failed \"%1\"").arg(interfaceId));
        uint32_t deviceCount = 0;
        check(producer->IFGetNumDevices(iface, &deviceCount),
              QStringLiteral("IFGetNumDevices failed \"%1\"").arg(interfaceId));
        COMMON_LOG(5, QStringLiteral("GenTL - %1 - Found %2 device(s) on interface \"%3\".")
                          .arg(fileName)
                          .arg(deviceCount)
                          .arg(interfaceId));

        for (uint32_t d = 0; d < std::min(deviceCount, kMaxDevices); ++d) {
            TextBuffer deviceBuffer;
            check(producer->IFGetDeviceID(iface, d, deviceBuffer.bytes, &deviceBuffer.size),
                  QStringLiteral("IFGetDeviceID failed \"%1\" (Device %2)").arg(interfaceId).arg(d));
            const QString deviceId = deviceBuffer.text();
            COMMON_LOG(
                5,
                QStringLiteral("GenTL - %1 - Searching for URLs for device \"%2\".").arg(fileName, deviceId));
            GenTL::DEV_HANDLE device = nullptr;
            GenTL::PORT_HANDLE port = nullptr;
            auto opened = module.devices.find(deviceId);
            // A device already opened through this module is reused together with its port,
            // because opening it again could fail while a live port still holds it.
            if (opened != module.devices.end()) {
                device = opened->second.first;
                port = opened->second.second;
            } else {
                check(
                    producer->IFOpenDevice(iface, deviceBuffer.bytes, GenTL::DEVICE_ACCESS_CONTROL, &device),
                    QStringLiteral("IFOpenDevice failed \"%1\"").arg(deviceId));
                check(producer->DevGetPort(device, &port),
                      QStringLiteral("DevGetPort failed \"%1\"").arg(deviceId));
            }
            uint32_t urlCount = 0;
            check(producer->GCGetNumPortURLs(port, &urlCount),
                  QStringLiteral("GCGetNumPortURLs failed \"%1\"").arg(deviceId));
            // A device with no URLs can serve no camera, so it is closed and forgotten; a later
            // search will open it again.
            if (urlCount == 0) {
                module.devices.erase(deviceId);
                check(producer->DevClose(device), QStringLiteral("DevClose failed \"%1\"").arg(deviceId));
                continue;
            }
            // Only devices that report URLs are kept open in the module.
            module.devices[deviceId] = {device, port};
            COMMON_LOG(5, QStringLiteral("GenTL - %1 - Found %2 URL(s) for device \"%3\".")
                              .arg(fileName)
                              .arg(urlCount)
                              .arg(deviceId));

            for (uint32_t u = 0; u < std::min(urlCount, kMaxUrls); ++u) {
                // Each URL gets its own try, so a failure costs only that URL and the loop goes on
                // with the next one.
                try {
                    const QString where = QStringLiteral("GCGetPortURLInfo failed \"%1,%2\" (URL %3)")
                                              .arg(interfaceId, deviceId)
                                              .arg(u);
                    size_t size = 0;
                    // The first call passes a null buffer and only asks for the size the URL
                    // needs.
                    check(producer->GCGetPortURLInfo(port, u, GenTL::URL_INFO_URL, &type, nullptr, &size),
                          where);
                    if (size == 0) {
                        COMMON_THROW(QStringLiteral("%1GCGetPortURLInfo urlSize is 0 \"%2,%3\" (URL %4)")
                                         .arg(fileName, interfaceId, deviceId)
                                         .arg(u));
                    }
                    // Guards the allocation below against a size the producer should never report.
                    if (size > kMaxUrlSize) {
                        COMMON_THROW(
                            QStringLiteral("%1GCGetPortURLInfo urlSize %2 is above %3 \"%4,%5\" (URL %6)")
                                .arg(fileName)
                                .arg(static_cast<qulonglong>(size))
                                .arg(static_cast<qulonglong>(kMaxUrlSize))
                                .arg(interfaceId, deviceId)
                                .arg(u));
                    }
                    // size + 1 bytes are allocated, so the text stays zero-terminated even if the
                    // producer fills all size bytes.
                    std::vector<char> text(size + 1, '\0'); // one zero byte beyond the size given
                    check(producer->GCGetPortURLInfo(port, u, GenTL::URL_INFO_URL, &type, text.data(), &size),
                          where);
                    const QString url = QString::fromLocal8Bit(text.data());
                    COMMON_LOG(
                        5,
                        QStringLiteral("GenTL - %1 - URL %2 is \"%3\".").arg(fileName).arg(u + 1).arg(url));
                    startWorker(producer, fileName, port, interfaceId, deviceId, url, vendor.text(),
                                model.text());
                } catch (const Common::GeneralException& e) {
                    COMMON_LOG(5, QStringLiteral("GenTL - %1 - GCGetPortURLInfo failed. %2")
                                      .arg(fileName, QString::fromUtf8(e.message())));
                } catch (const std::exception& e) {
                    // Memory or a text the producer's answer broke: that URL
                    // is lost, the next may serve.
                    COMMON_LOG(5, QStringLiteral("GenTL - %1 - GCGetPortURLInfo failed. %2")
                                      .arg(fileName, QString::fromUtf8(e.what())));
                }
            }
        }
    }
}

void FindCXPCameras::startWorker(const std::shared_ptr<GenTLProducer>& producer, const QString& fileName,
                                 void* portHandle, const QString& interfaceId, const QString& deviceId,
                                 const QString& url, const QString& producerVendor,
                                 const QString& producerModel)
{
    {
        MutexLocker lock(mutex);
        // Counted before the worker is started, so that a quick finish cannot bring the count to
        // zero too early.
        ++pendingWorkers;
    }
    // The interface ID goes to the worker as a local 8-bit pointer, and the worker converts it
    // back with fromLocal8Bit. The pointer stays valid only while id lives, and the constructor
    // copies it before id goes away.
    const QByteArray id = interfaceId.toLocal8Bit();
    if (threaded) {
        auto* worker = new FindCXPCamera(producer, fileName, portHandle, id.constData(), url, producerVendor,
                                         producerModel);
        Discovery::startOnOwnThread(this, worker, QStringLiteral("FindCXPCamera: ") + deviceId);
    } else {
        FindCXPCamera worker(producer, fileName, portHandle, id.constData(), url, producerVendor,
                             producerModel);
        Discovery::runHere(this, worker);
    }
}

void FindCXPCameras::onCameraFound(CameraPort::Handle handle)
{
    // Remember the port with its producer's system module, which must stay
    // open while the port lives.
    if (auto* cxp = dynamic_cast<CameraPortCXP*>(handle.get())) {
        for (auto& [path, producer] : loadedProducers()) {
            if (producer == cxp->getProducer()) {
                auto module = openTransportLayers().find(path);
                if (module != openTransportLayers().end())
                    module->second.ports.push_back(handle);
            }
        }
    }
    MutexLocker lock(mutex);
    ++camerasFound;
    emit sigCameraFound(handle);
}

void FindCXPCameras::onThreadFinished()
{
    MutexLocker lock(mutex);
    // The worker that brings the count to zero reports the end.
    --pendingWorkers;
    if (pendingWorkers == 0)
        reportEnd();
}

void FindCXPCameras::reportEnd()
{
    COMMON_LOG(5, QStringLiteral("GenTL - Found %1 Quarn CoaXPress camera(s).").arg(camerasFound));
    emit sigFinished(CameraClass::Cxp);
}

FindCXPCamera::FindCXPCamera(std::shared_ptr<GenTLProducer> producer, QString producerFileName,
                             void* portHandle, const char* interfaceId, QString url, QString producerVendor,
                             QString producerModel)
    : producer(std::move(producer)), producerFileName(std::move(producerFileName)), portHandle(portHandle),
      interfaceId(QString::fromLocal8Bit(interfaceId)), url(std::move(url)),
      producerVendor(std::move(producerVendor)), producerModel(std::move(producerModel))
{
}

void FindCXPCamera::find()
{
    const QString prefix = QStringLiteral("GenTL - %1 - %2 - ").arg(producerFileName, interfaceId);
    COMMON_LOG(5, prefix + QStringLiteral("Analyzing URL."));
    CameraPort::Handle handle;
    QString message;
    // Every exception is caught, so each worker reaches sigFinished and its search can end.
    try {
        handle = std::make_shared<CameraPortCXP>(producer, portHandle, interfaceId, url, producerVendor,
                                                 producerModel);
    } catch (const Common::GeneralException& e) {
        message = QStringLiteral("No camera found. ") + QString::fromUtf8(e.message());
    } catch (const std::exception& e) {
        message = QStringLiteral("No camera found. ") + QString::fromUtf8(e.what());
    } catch (...) {
        // Whatever the producer threw; the search must still end.
        message = QStringLiteral("No camera found. ") + Discovery::currentExceptionText();
    }
    COMMON_LOG(5, prefix + QStringLiteral("URL analysis complete."));
    // The handle is non-null only when the port was built successfully; otherwise message holds
    // the reason.
    if (handle) {
        COMMON_LOG(5, prefix + QStringLiteral("Found camera \"%1\".").arg(handle->getDescription()));
        emit sigCameraFound(handle);
    } else {
        COMMON_LOG(5, prefix + message);
    }
    emit sigFinished();
}

} // namespace QuarnCommon
