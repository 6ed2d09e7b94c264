#include "quarn_common/eeprom_access.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "quarn_common/eeprom_access_camera_link.h"
#include "quarn_common/eeprom_access_camera_link_12m.h"
#include "quarn_common/eeprom_access_cxp.h"
#include "quarn_common/eeprom_access_cxp_12m.h"
#include "quarn_common/eeprom_access_sdi.h"
#include "quarn_common/eeprom_access_sdi_12m.h"
#include "quarn_common/quarn_constants.h"

#include <QCoreApplication>
#include <QStatusBar>

#include <algorithm>
#include <cstring>

namespace QuarnCommon {

namespace {

// The EEPROM registers of a CoaXPress camera.
constexpr quint32 accessRegister = 0x80000000u;
constexpr quint32 pageRegister = 0x80000004u;
constexpr quint32 dataWindow = 0x80000008u;
constexpr quint32 storePageBit = 0x10000u;
constexpr unsigned registerTimeoutMs = 1000;

// Stands in for the access code wherever a command text may be shown.
const char* const hiddenAccessCode = "********";

QString hiddenWord(int digit)
{
    return QStringLiteral("...") + QString::number(digit);
}

QString hiddenWord(int digit, quint32 argument)
{
    return hiddenWord(digit) + QLatin1Char(' ') + QStringLiteral("%1").arg(argument, 8, 16, QLatin1Char('0'));
}

// The data word of a "...9" reply: exactly 1 to 8 hexadecimal digits. Blanks,
// a sign or a "0x" prefix mean the reply is not what the camera sends.
bool parseDataWord(const QString& reply, quint32* word)
{
    if (reply.isEmpty() || reply.size() > 8)
        return false;
    quint32 value = 0;
    for (const QChar c : reply) {
        const char16_t u = c.unicode();
        quint32 digit = 0;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            return false;
        value = value << 4 | digit;
    }
    *word = value;
    return true;
}

// Word `index` of a buffer: bytes 4i to 4i + 3, least significant first (host order).
quint32 wordAt(Common::Buffer& buffer, size_t index)
{
    quint32 word;
    std::memcpy(&word, buffer.data() + 4 * index, 4);
    return word;
}

void putWord(Common::Buffer& buffer, size_t index, quint32 word)
{
    std::memcpy(buffer.data() + 4 * index, &word, 4);
}

std::shared_ptr<Common::Buffer> zeroedBuffer(quint64 size)
{
    auto buffer = std::make_shared<Common::Buffer>(size);
    if (size != 0)
        buffer->zero(0);
    return buffer;
}

} // namespace

std::shared_ptr<EEPROMAccess> EEPROMAccess::create(CameraPort::Handle port, CameraClass cameraClass,
                                                   QStatusBar* statusBar)
{
    switch (static_cast<quint32>(cameraClass)) {
    case 0:
        return std::make_shared<EEPROMAccessCameraLink>(std::move(port), statusBar);
    case 1:
        return std::make_shared<EEPROMAccessSdi>(std::move(port), statusBar);
    case 2:
        return std::make_shared<EEPROMAccessCxp>(std::move(port), statusBar);
    case 3:
        return std::make_shared<EEPROMAccessCameraLink12M>(std::move(port), statusBar);
    case 4:
        return std::make_shared<EEPROMAccessCxp12M>(std::move(port), statusBar);
    case 5:
        return std::make_shared<EEPROMAccessSdi12M>(std::move(port), statusBar);
    default:
        COMMON_THROW(QStringLiteral("Invalid camera class"));
    }
}

EEPROMAccess::EEPROMAccess(CameraPort::Handle port, QStatusBar* statusBar)
    : port(std::move(port)), statusBar(statusBar)
{
}

EEPROMAccess::~EEPROMAccess() = default;

void EEPROMAccess::showStatus(QString text)
{
    if (!statusBar)
        return;
    statusBar->showMessage(text, 0);
    QCoreApplication::processEvents();
}

QString EEPROMAccess::readSerialNumber()
{
    showStatus(QStringLiteral("Reading EEPROM ... Serial number"));
    const BufferPtr page = readPage(0);
    return QStringLiteral("%1").arg(wordAt(*page, 0), 8, 16, QLatin1Char('0')).toUpper();
}

void EEPROMAccess::resetSerialNumber(QString serialNumber)
{
    showStatus(QStringLiteral("Updating EEPROM ... Reseting serial number"));
    const BufferPtr page = readPage(0);
    quint32 word = 0xFFFFFFFFu;
    if (!serialNumber.isEmpty()) {
        bool ok = false;
        const qulonglong value = serialNumber.toULongLong(&ok, 16);
        // A number wider than the word would be stored cut to its last eight
        // digits, a different serial number from the one asked for.
        if (!ok || value > 0xFFFFFFFFull)
            COMMON_THROW(QStringLiteral("Invalid serial number \"%1\"").arg(serialNumber));
        word = static_cast<quint32>(value);
    }
    putWord(*page, 0, word);
    writePage(0, page, false);
}

void EEPROMAccess::writeLocalXmlFileName(QString) {}

void EEPROMAccess::setFirmwareUpdateFlag() {}

quint8 EEPROMAccess::readVersion()
{
    return readVersionByte(8);
}

quint8 EEPROMAccess::readVersionByte(unsigned offset)
{
    showStatus(QStringLiteral("Reading EEPROM ... Version"));
    const BufferPtr page = readPage(0);
    return static_cast<quint8>(*page->dataAt(offset) + 1);
}

void EEPROMAccess::resetUserSetNames()
{
    const BufferPtr page = std::make_shared<Common::Buffer>(pageSizeInBytes());
    for (quint32 n = 1; n <= 8; ++n) {
        page->zero(0);
        const QByteArray name = QStringLiteral("User Set %1").arg(n).toLatin1();
        std::memcpy(page->data(), name.constData(), static_cast<size_t>(name.size()));
        writePage(firstUserSetPage_ + n - 1, page, false);
    }
}

quint32 EEPROMAccess::defectiveRowCapacity()
{
    return 0;
}

quint32 EEPROMAccess::defectiveColumnCapacity()
{
    return 0;
}

void EEPROMAccess::readBadPixelMap(std::vector<PixelCoordinate>&)
{
    COMMON_THROW(QStringLiteral("Function not implemented"));
}

void EEPROMAccess::writeBadPixelMap(const std::vector<PixelCoordinate>&, const std::set<std::uint32_t>*,
                                    const std::set<std::uint32_t>*)
{
    COMMON_THROW(QStringLiteral("Function not implemented"));
}

void EEPROMAccess::writeLocalXmlRegion(const QString& location, Origin origin)
{
    const BufferPtr region = zeroedBuffer(quint64(dwordsPerPage_) * localXmlPageCount_ * 4);
    if (static_cast<quint64>(location.size()) > region->size())
        Common::throwError(
            QStringLiteral("The local xml file string is too big. Maxiumum size: %1. Current size: %2.")
                .arg(region->size())
                .arg(location.size()),
            origin.file, origin.line);
    const QByteArray bytes = location.toLatin1();
    std::memcpy(region->data(), bytes.constData(), std::min<size_t>(bytes.size(), region->size()));
    writePages(localXmlStartPage_, localXmlPageCount_, region, true);
}

// --- hidden EEPROM mode ---------------------------------------------------

bool EEPROMAccess::sendHidden(const QString& command, QString* reply)
{
    return port->sendCommand(command, reply, true);
}

bool EEPROMAccess::enterEepromMode()
{
    const QString code = QString::fromLatin1(Constants::kEepromAccessCode);
    try {
        return sendHidden(hiddenWord(0) + QLatin1Char(' ') + code);
    } catch (const Common::GeneralException& e) {
        // The port names the rejected command in its text; the access code
        // must not reach a log, a message box or a caller.
        QString text = QString::fromUtf8(e.message());
        text.replace(code, QString::fromLatin1(hiddenAccessCode));
        throw Common::GeneralException(text.toUtf8().constData(), e.file().c_str(), e.line(), e.code(),
                                       e.subCode());
    }
}

bool EEPROMAccess::exitEepromMode()
{
    return sendHidden(hiddenWord(1));
}

bool EEPROMAccess::resetTransfer()
{
    return sendHidden(hiddenWord(2));
}

void EEPROMAccess::setStartPageAddress(quint32 page)
{
    if (page >= pageCount_)
        COMMON_THROW(QStringLiteral("setStartPageAddress failed. Page address too large"));
    sendHidden(hiddenWord(3, page));
}

void EEPROMAccess::setWritePageCount(quint32 count)
{
    if (count >= pageCount_)
        COMMON_THROW(QStringLiteral("setWritePageCount failed. Page count too large"));
    // The camera is told the count less one; 0 would go out as ffffffff.
    if (count == 0)
        COMMON_THROW(QStringLiteral("setWritePageCount failed. Page count is zero"));
    sendHidden(hiddenWord(4, count - 1));
}

void EEPROMAccess::setReadDwordCount(quint32 count)
{
    if (quint64(count) >= quint64(pageCount_) * dwordsPerPage_)
        COMMON_THROW(QStringLiteral("setReadDwordCount failed. Count too large"));
    if (count == 0)
        COMMON_THROW(QStringLiteral("setReadDwordCount failed. Count is zero"));
    sendHidden(hiddenWord(5, count - 1));
}

void EEPROMAccess::writeDword(quint32 word)
{
    sendHidden(hiddenWord(6, word));
}

bool EEPROMAccess::commitWrite()
{
    return sendHidden(hiddenWord(7));
}

bool EEPROMAccess::startRead()
{
    return sendHidden(hiddenWord(8));
}

void EEPROMAccess::readDword(quint32* word)
{
    *word = 0;
    QString reply;
    sendHidden(hiddenWord(9), &reply);
    quint32 value = 0;
    if (!parseDataWord(reply, &value)) {
        // Taking a garbled word as 0 would pass bad data on as EEPROM contents.
        const int shown = 32;
        COMMON_THROW(QStringLiteral("Reading EEPROM failed. The data word \"%1\" sent by the camera is not a "
                                    "hexadecimal number")
                         .arg(reply.size() > shown ? reply.left(shown) + QStringLiteral("...") : reply));
    }
    *word = value;
}

// --- page transfers over the hidden EEPROM mode ---------------------------

void EEPROMAccess::checkReadPage(quint32 page, Origin origin) const
{
    if (page >= pageCount_)
        Common::throwError(QStringLiteral("Reading EEPROM page failed. Page %1 is out of range").arg(page),
                           origin.file, origin.line);
}

// The sum is taken in 64 bits, so a huge count cannot wrap round into range.
void EEPROMAccess::checkRunEnd(const char* verb, quint32 startPage, quint32 count, Origin origin) const
{
    if (quint64(startPage) + count > pageCount_)
        Common::throwError(
            QStringLiteral("%1 EEPROM pages failed. Start page (%2) + page count (%3) is out of range")
                .arg(QLatin1String(verb))
                .arg(startPage)
                .arg(count),
            origin.file, origin.line);
}

void EEPROMAccess::checkReadPages(quint32 startPage, quint32 count, Origin origin) const
{
    if (startPage >= pageCount_)
        Common::throwError(
            QStringLiteral("Reading EEPROM pages failed. Start page (%1) is out of range").arg(startPage),
            origin.file, origin.line);
    checkRunEnd("Reading", startPage, count, origin);
}

void EEPROMAccess::checkWritePage(quint32 page, const Common::Buffer& data, Origin origin) const
{
    if (page >= pageCount_)
        Common::throwError(QStringLiteral("Writing EEPROM pages failed. Page %1 is out of range").arg(page),
                           origin.file, origin.line);
    if (data.size() < pageSizeInBytes())
        Common::throwError(QStringLiteral("Writing EEPROM pages failed. Buffer too small"), origin.file,
                           origin.line);
}

void EEPROMAccess::checkWritePages(quint32 startPage, quint32 count, const Common::Buffer& data,
                                   Origin origin) const
{
    if (startPage >= pageCount_)
        Common::throwError(
            QStringLiteral("Writing EEPROM pages failed. Start page %1 is out of range").arg(startPage),
            origin.file, origin.line);
    checkRunEnd("Writing", startPage, count, origin);
    if (data.size() < quint64(count) * pageSizeInBytes())
        Common::throwError(QStringLiteral("Writing EEPROM pages failed. Buffer too small"), origin.file,
                           origin.line);
}

void EEPROMAccess::readWordsByCommands(quint32 startPage, quint32 count, Common::Buffer& target)
{
    const quint64 words = quint64(count) * dwordsPerPage_;
    enterEepromMode();
    resetTransfer();
    setStartPageAddress(startPage);
    setReadDwordCount(static_cast<quint32>(words));
    startRead();
    for (quint64 i = 0; i < words; ++i) {
        quint32 word;
        readDword(&word);
        putWord(target, i, word);
    }
    exitEepromMode();
}

void EEPROMAccess::writeWordsByCommands(quint32 startPage, quint32 count, Common::Buffer& data)
{
    const quint64 words = quint64(count) * dwordsPerPage_;
    enterEepromMode();
    resetTransfer();
    setStartPageAddress(startPage);
    setWritePageCount(count);
    for (quint64 i = 0; i < words; ++i)
        writeDword(wordAt(data, i));
    commitWrite();
    exitEepromMode();
}

void EEPROMAccess::verifyPages(quint32 startPage, quint32 count, bool single, const BufferPtr& data,
                               Origin origin)
{
    const BufferPtr back = single ? readPage(startPage) : readPages(startPage, count);
    if (data->compare(back, nullptr, nullptr) == 0)
        return;
    if (single)
        Common::throwError(
            QStringLiteral("Writing EEPROM page %1 failed. Write not confirmed").arg(startPage), origin.file,
            origin.line);
    Common::throwError(QStringLiteral("Writing EEPROM pages %1 to %2 failed. Write not confirmed")
                           .arg(startPage)
                           .arg(quint64(startPage) + count - 1),
                       origin.file, origin.line);
}

EEPROMAccess::BufferPtr EEPROMAccess::commandReadPage(quint32 page, Origin origin)
{
    checkReadPage(page, origin);
    const BufferPtr buffer = zeroedBuffer(pageSizeInBytes());
    readWordsByCommands(page, 1, *buffer);
    return buffer;
}

EEPROMAccess::BufferPtr EEPROMAccess::commandReadPages(quint32 startPage, quint32 count, Origin origin)
{
    checkReadPages(startPage, count, origin);
    const BufferPtr buffer = zeroedBuffer(quint64(count) * pageSizeInBytes());
    // A run of no pages has nothing to ask the camera for.
    if (count != 0)
        readWordsByCommands(startPage, count, *buffer);
    return buffer;
}

void EEPROMAccess::commandWritePage(quint32 page, const BufferPtr& data, bool verify, Origin origin)
{
    checkWritePage(page, *data, origin);
    writeWordsByCommands(page, 1, *data);
    if (verify)
        verifyPages(page, 1, true, data, origin);
}

void EEPROMAccess::commandWritePages(quint32 startPage, quint32 count, const BufferPtr& data, bool verify,
                                     Origin origin)
{
    checkWritePages(startPage, count, *data, origin);
    // A run of no pages writes nothing and has nothing to confirm.
    if (count == 0)
        return;
    writeWordsByCommands(startPage, count, *data);
    if (verify)
        verifyPages(startPage, count, false, data, origin);
}

// --- page transfers of the CoaXPress families -----------------------------

EEPROMAccess::Path EEPROMAccess::registerPathFor(Origin origin)
{
    const InterfaceType type = port->getInterfaceType();
    if (type == InterfaceType::Com)
        return Path::Commands;
    if (type == InterfaceType::CoaXPress)
        return Path::Registers;
    Common::throwError(QStringLiteral("Unsupported port type \"%1\"").arg(interfaceTypeName(type)),
                       origin.file, origin.line);
}

void EEPROMAccess::switchRegisterWindow(bool enable, bool& windowOpen, Origin origin)
{
    if (enable == windowOpen)
        return;
    if (port->getInterfaceType() == InterfaceType::CoaXPress) {
        const quint32 word = enable ? Constants::kEepromEnableWord : 0u;
        port->write(reinterpret_cast<const char*>(&word), 4, accessRegister);
        const BufferPtr back = port->read(4, registerTimeoutMs, accessRegister);
        if (!back || back->size() < 4 || wordAt(*back, 0) != word)
            Common::throwError(QStringLiteral("Failed to enable/disable EEPROM access."), origin.file,
                               origin.line);
    }
    windowOpen = enable;
}

EEPROMAccess::BufferPtr EEPROMAccess::readWindow(Origin origin)
{
    const BufferPtr page = port->read(pageSizeInBytes(), registerTimeoutMs, dataWindow);
    if (!page || page->size() != pageSizeInBytes())
        Common::throwError(
            QStringLiteral("Reading EEPROM page failed. The data window gave %1 bytes instead of %2")
                .arg(page ? page->size() : 0)
                .arg(pageSizeInBytes()),
            origin.file, origin.line);
    return page;
}

EEPROMAccess::BufferPtr EEPROMAccess::registerReadPage(quint32 page, bool& windowOpen, Origin origin)
{
    checkReadPage(page, origin);
    if (registerPathFor(origin) == Path::Commands) {
        const BufferPtr buffer = zeroedBuffer(pageSizeInBytes());
        readWordsByCommands(page, 1, *buffer);
        return buffer;
    }
    switchRegisterWindow(true, windowOpen, origin);
    port->write(reinterpret_cast<const char*>(&page), 4, pageRegister);
    const BufferPtr buffer = readWindow(origin);
    switchRegisterWindow(false, windowOpen, origin);
    return buffer;
}

EEPROMAccess::BufferPtr EEPROMAccess::registerReadPages(quint32 startPage, quint32 count, bool& windowOpen,
                                                        Origin origin)
{
    checkReadPages(startPage, count, origin);
    const BufferPtr result = zeroedBuffer(quint64(count) * pageSizeInBytes());
    const Path path = registerPathFor(origin);
    if (count == 0)
        return result;
    if (path == Path::Commands) {
        readWordsByCommands(startPage, count, *result);
        return result;
    }
    switchRegisterWindow(true, windowOpen, origin);
    for (quint32 p = startPage; p < startPage + count; ++p) {
        port->write(reinterpret_cast<const char*>(&p), 4, pageRegister);
        const BufferPtr page = readWindow(origin);
        std::memcpy(result->dataAt(quint64(p - startPage) * pageSizeInBytes()), page->data(),
                    pageSizeInBytes());
    }
    switchRegisterWindow(false, windowOpen, origin);
    return result;
}

void EEPROMAccess::registerWritePage(quint32 page, const BufferPtr& data, bool verify, bool& windowOpen,
                                     Origin origin)
{
    checkWritePage(page, *data, origin);
    if (registerPathFor(origin) == Path::Commands) {
        writeWordsByCommands(page, 1, *data);
    } else {
        switchRegisterWindow(true, windowOpen, origin);
        port->write(reinterpret_cast<const char*>(data->data()), pageSizeInBytes(), dataWindow);
        const quint32 command = page | storePageBit;
        port->write(reinterpret_cast<const char*>(&command), 4, pageRegister);
        switchRegisterWindow(false, windowOpen, origin);
    }
    if (verify)
        verifyPages(page, 1, true, data, origin);
}

void EEPROMAccess::registerWritePages(quint32 startPage, quint32 count, const BufferPtr& data, bool verify,
                                      bool& windowOpen, Origin origin)
{
    checkWritePages(startPage, count, *data, origin);
    const Path path = registerPathFor(origin);
    if (count == 0)
        return;
    if (path == Path::Commands) {
        writeWordsByCommands(startPage, count, *data);
    } else {
        switchRegisterWindow(true, windowOpen, origin);
        for (quint32 p = startPage; p < startPage + count; ++p) {
            port->write(
                reinterpret_cast<const char*>(data->dataAt(quint64(p - startPage) * pageSizeInBytes())),
                pageSizeInBytes(), dataWindow);
            const quint32 command = p | storePageBit;
            port->write(reinterpret_cast<const char*>(&command), 4, pageRegister);
        }
        switchRegisterWindow(false, windowOpen, origin);
    }
    if (verify)
        verifyPages(startPage, count, false, data, origin);
}

} // namespace QuarnCommon
