#include "quarn_common/flash_access.h"

#include "Common/common/buffer.h"
#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "Common/common/system.h"
#include "quarn_common/quarn_common.h"
#include "quarn_common/quarn_constants.h"
#include "quarn_common/quarn_models.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>

#include <algorithm>
#include <climits>
#include <cstring>

namespace QuarnCommon {

namespace {

constexpr unsigned char ack = 0x06;
constexpr unsigned char nak = 0x15;

// Bytes other than an answer are skipped while waiting for the camera's
// verdict on a page; a line that keeps sending them is not a camera that
// will ever answer.
constexpr unsigned maxStrayReplyBytes = 4096;

constexpr unsigned replyTimeoutMs = 5000;
constexpr unsigned accessCheckTimeoutMs = 1000;

void putBigEndian(unsigned char* out, quint32 value)
{
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

unsigned percent(unsigned done, unsigned total)
{
    return static_cast<unsigned>(quint64(done) * 100 / total);
}

QString notSupported(const QString& model, const char* what)
{
    return QString("Camera model \"%1\" %2").arg(model, QString::fromLatin1(what));
}

} // namespace

void buildPageFrame(unsigned page, const void* data, unsigned pageSize, unsigned char* frame)
{
    // The CRC is taken over whole 32-bit words, so the frame is assembled in
    // word storage before it is copied out.
    std::vector<quint32> words(pageSize / 4 + 2);
    auto* bytes = reinterpret_cast<unsigned char*>(words.data());
    putBigEndian(bytes, page);
    std::memcpy(bytes + 4, data, pageSize);
    const quint32 crc =
        Common::crc32Words(words.data(), pageSize / 4 + 1, true, Constants::kFlashPageCrcSeed);
    putBigEndian(bytes + 4 + pageSize, crc);
    std::memcpy(frame, bytes, pageSize + 8);
}

std::shared_ptr<FlashAccess> FlashAccess::create(CameraPort::Handle port, const QString& model,
                                                 const QString& serial, unsigned firmwareVersion,
                                                 QStatusBar* statusBar)
{
    if (isCoaXPressModel(model) && is12MFamilyModel(model))
        return std::make_shared<SpansionFlash>(std::move(port), model, serial, firmwareVersion, statusBar);
    return std::make_shared<AtmelFlash>(std::move(port), model, serial, firmwareVersion, statusBar);
}

FlashAccess::FlashAccess(CameraPort::Handle port, const QString& model, const QString& serial,
                         unsigned firmwareVersion, QStatusBar* statusBar)
    : port(std::move(port)),
      modelId(static_cast<unsigned>(QuarnCommon::getModelId(model, serial, firmwareVersion))),
      statusBar(statusBar), cameraClass(QuarnCommon::getCameraClass(model)), model(model), serial(serial),
      firmwareVersion(firmwareVersion)
{
}

FlashAccess::~FlashAccess() = default;

void FlashAccess::writeLuts()
{
    COMMON_THROW(notSupported(model, "does not support writing LUT data to the flash"));
}

void FlashAccess::writeLut(unsigned, const quint16*)
{
    COMMON_THROW(notSupported(model, "does not support writing LUT data to the flash"));
}

void FlashAccess::initializeColumnDarkOffsetTables(std::optional<int>)
{
    COMMON_THROW(notSupported(model, "does not support writing column dark offset data to the flash"));
}

void FlashAccess::initializeColumnFpnTables(std::optional<int>)
{
    COMMON_THROW(notSupported(model, "does not support writing column FPN data to the flash"));
}

void FlashAccess::initializeColumnFpnTablesByClock(std::optional<int>)
{
    COMMON_THROW(notSupported(model, "does not support writing column FPN data to the flash"));
}

void FlashAccess::writeColumnDarkOffsetTable(unsigned, const std::vector<double>&)
{
    COMMON_THROW(notSupported(model, "does not support writing column dark offset data to the flash"));
}

void FlashAccess::writeColumnFpnTable(unsigned, const std::vector<double>&, const std::vector<double>&, bool,
                                      bool)
{
    COMMON_THROW(notSupported(model, "does not support writing column FPN data to the flash"));
}

void FlashAccess::writeColumnFpnTableByClock(unsigned, const std::vector<double>&, const std::vector<double>&,
                                             bool, bool)
{
    COMMON_THROW(notSupported(model, "does not support writing column FPN data to the flash"));
}

void FlashAccess::writeFullGammaTables()
{
    COMMON_THROW(notSupported(model, "does not support full gamma tables in its flash"));
}

void FlashAccess::writeBlackGammaTables()
{
    COMMON_THROW(notSupported(model, "does not support black gamma tables in its flash"));
}

void FlashAccess::writeWhiteGammaTables()
{
    COMMON_THROW(notSupported(model, "does not support white gamma tables in its flash"));
}

void FlashAccess::writePageOfSize(unsigned page, const void* data, bool rawFrame, unsigned pageSize)
{
    const unsigned frameSize = pageSize + 8;
    if (port->getInterfaceType() == InterfaceType::CoaXPress) {
        // The register window takes plain page data; the camera numbers the
        // page from the register, so a ready-made frame is never sent here.
        port->write(static_cast<const char*>(data), pageSize, flashPageDataRegister);
        const quint32 number = page;
        port->write(reinterpret_cast<const char*>(&number), 4, flashPageNumberRegister);
        return;
    }

    // A late answer to an earlier command must not be taken for this page's
    // acceptance.
    port->discardReceived();
    port->writeString(QStringLiteral(",,, "));
    if (rawFrame) {
        port->write(static_cast<const char*>(data), frameSize, 0);
    } else {
        std::vector<unsigned char> frame(frameSize);
        buildPageFrame(page, data, pageSize, frame.data());
        port->write(reinterpret_cast<const char*>(frame.data()), frameSize, 0);
    }
    port->writeString(QStringLiteral("\r"));

    for (unsigned stray = 0; stray <= maxStrayReplyBytes; ++stray) {
        const auto reply = port->read(1, replyTimeoutMs, 0);
        if (!reply || reply->size() == 0)
            break;
        const auto byte = static_cast<unsigned char>(reply->data()[0]);
        if (byte == ack || byte == '+')
            return;
        if (byte == nak || byte == '-')
            COMMON_THROW(QString("Page:%1. NAK received.").arg(page));
    }
    COMMON_THROW(QString("Page:%1. No acknowledgement from camera.").arg(page));
}

void FlashAccess::enableFlashAccess(bool enable)
{
    if (enable == accessEnabled)
        return;
    if (port->getInterfaceType() == InterfaceType::CoaXPress) {
        const quint32 value = enable ? Constants::kFlashAccessGuardWord : 0;
        port->write(reinterpret_cast<const char*>(&value), 4, flashAccessRegister);
        const auto readBack = port->read(4, accessCheckTimeoutMs, flashAccessRegister);
        quint32 actual = ~value;
        if (readBack && readBack->size() >= 4)
            std::memcpy(&actual, readBack->data(), 4);
        if (actual != value)
            COMMON_THROW(QStringLiteral("Failed to enable/disable Flash access."));
    }
    accessEnabled = enable;
}

void FlashAccess::showStatus(const QString& text)
{
    if (!statusBar)
        return;
    statusBar->showMessage(text);
    // The write blocks the window's thread; let it repaint between pages.
    QCoreApplication::processEvents();
}

namespace {

// Runs a content writer with flash access enabled, and disabled again
// afterwards whether the writer finished or failed.
template <typename Write> void withFlashAccess(FlashAccess& flash, Write write)
{
    try {
        flash.enableFlashAccess(true);
        write();
    } catch (...) {
        try {
            flash.enableFlashAccess(false);
        } catch (const Common::GeneralException&) {
            // Already logged; the first failure is the one the caller needs.
        }
        throw;
    }
    flash.enableFlashAccess(false);
}

} // namespace

void FlashAccess::writeFpgaPages(const char* records, unsigned count, const Progress& progress,
                                 unsigned pageSize)
{
    const unsigned frameSize = pageSize + 8;
    withFlashAccess(*this, [&] {
        showStatus(QStringLiteral("Writing Flash ... FPGA file 0%"));
        const bool coaxpress = port->getInterfaceType() == InterfaceType::CoaXPress;
        for (unsigned i = 0; i < count; ++i) {
            const char* record = records + std::size_t(i) * frameSize;
            if (coaxpress)
                writePageOfSize(i, record + 4, false, pageSize);
            else
                writePageOfSize(i, record, true, pageSize);
            showStatus(QString("Writing Flash ... FPGA file %1%").arg(percent(i + 1, count)));
            if (progress)
                progress(i + 1);
        }
    });
}

void FlashAccess::writeXmlPages(const char* data, unsigned size, const Progress& progress, unsigned pageSize,
                                unsigned firstPage, unsigned maxPages, unsigned maxBytes)
{
    withFlashAccess(*this, [&] {
        const unsigned pages = size / pageSize + (size % pageSize ? 1 : 0);
        if (pages > maxPages)
            COMMON_THROW(QString("The XML file is too big. Maximum size: \"%1. File size: %2")
                             .arg(maxBytes)
                             .arg(size));
        showStatus(QStringLiteral("Writing Flash ... Xml file 0%"));
        std::vector<char> lastPage(pageSize);
        for (unsigned i = 0; i < pages; ++i) {
            const char* pageData = data + std::size_t(i) * pageSize;
            if (i + 1 == pages) {
                // The caller's text ends inside this page: pad a copy with
                // zero bytes rather than reading past the end of its data.
                const std::size_t rest = size - std::size_t(i) * pageSize;
                std::memcpy(lastPage.data(), pageData, rest);
                pageData = lastPage.data();
            }
            writePageOfSize(firstPage + i, pageData, false, pageSize);
            showStatus(QString("Writing Flash ... Xml file %1%").arg(percent(i + 1, pages)));
            if (progress)
                progress(i + 1);
        }
    });
}

void FlashAccess::writeModelXmlDescription()
{
    const QString path = getModelXmlFile(model, true);
    if (!QFileInfo::exists(path))
        COMMON_THROW(QString("XML file for model \"%1\" not found").arg(model));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        COMMON_THROW(QString("Cannot access XML file for model \"%1\" not found").arg(model));
    // A file larger than any flash is refused by the size check of the
    // writer before a byte of it is used, so it is not read at all.
    constexpr qint64 readLimit = 16 * 1024 * 1024;
    const qint64 fileSize = file.size();
    if (fileSize > readLimit) {
        file.close();
        writeXmlFile(nullptr, static_cast<unsigned>(std::min<qint64>(fileSize, UINT_MAX)), Progress());
        return;
    }
    const QByteArray text = file.readAll();
    file.close();
    writeXmlFile(text.constData(), static_cast<unsigned>(text.size()), Progress());
}

AtmelFlash::AtmelFlash(CameraPort::Handle port, const QString& model, const QString& serial,
                       unsigned firmwareVersion, QStatusBar* statusBar)
    : FlashAccess(std::move(port), model, serial, firmwareVersion, statusBar),
      pageSize(is12MFamilyModel(model) ? 256 : 528), frameSize(pageSize + 8)
{
}

void AtmelFlash::writePage(unsigned page, const void* data, bool rawFrame)
{
    writePageOfSize(page, data, rawFrame, pageSize);
}

void AtmelFlash::writeFpgaFile(const char* records, unsigned count, Progress progress)
{
    writeFpgaPages(records, count, progress, pageSize);
}

void AtmelFlash::writeXmlFile(const char* data, unsigned size, Progress progress)
{
    writeXmlPages(data, size, progress, pageSize, xmlFirstPage, xmlMaxPages, pageSize * xmlMaxPages);
}

unsigned AtmelFlash::getLutStartPage() const
{
    switch (cameraClass) {
    case CameraClass::CameraLink:
    case CameraClass::Sdi:
        return 3200;
    case CameraClass::Cxp:
        return 3584;
    default:
        COMMON_THROW(QStringLiteral("Camera does not support LUTs stored in serial flash"));
    }
}

void AtmelFlash::initializeDefaults()
{
    switch (cameraClass) {
    case CameraClass::CameraLink:
        writeLuts();
        if (!is12MFamilyModelId(static_cast<int>(modelId)))
            initializeColumnFpnTablesByClock(std::nullopt);
        break;
    case CameraClass::Sdi:
        writeFullGammaTables();
        writeBlackGammaTables();
        writeWhiteGammaTables();
        writeLuts();
        initializeColumnDarkOffsetTables(std::nullopt);
        initializeColumnFpnTables(std::nullopt);
        break;
    case CameraClass::Cxp:
        writeModelXmlDescription();
        writeLuts();
        break;
    default:
        break;
    }
}

SpansionFlash::SpansionFlash(CameraPort::Handle port, const QString& model, const QString& serial,
                             unsigned firmwareVersion, QStatusBar* statusBar)
    : FlashAccess(std::move(port), model, serial, firmwareVersion, statusBar)
{
}

void SpansionFlash::writePage(unsigned page, const void* data, bool rawFrame)
{
    writePageOfSize(page, data, rawFrame, pageSize);
}

void SpansionFlash::writeFpgaFile(const char* records, unsigned count, Progress progress)
{
    writeFpgaPages(records, count, progress, pageSize);
}

void SpansionFlash::writeXmlFile(const char* data, unsigned size, Progress progress)
{
    writeXmlPages(data, size, progress, pageSize, xmlFirstPage, xmlMaxPages, xmlMaxBytes);
}

void SpansionFlash::initializeDefaults()
{
    if (cameraClass != CameraClass::Cxp12M)
        COMMON_THROW(QString("Spansion Flash not present in camera model \"%1\"").arg(model));
    writeModelXmlDescription();
}

} // namespace QuarnCommon
