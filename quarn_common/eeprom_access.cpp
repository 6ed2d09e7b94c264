/*
 * Holds the EEPROM logic shared by all camera families. create picks the family subclass by camera
 * class. Pages move either by hidden command lines, word by word, or on CoaXPress through a
 * register window. On top of readPage, readPages, writePage and writePages it builds the records:
 * serial number, version, user set and LUT names, power-up set, bad-pixel maps, dumps, data files
 * and raw LUT images. Geometry comes from members such as pageCount_ and dwordsPerPage_; status
 * text goes to an optional status bar.
 */
#include "quarn_common/eeprom_access.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "quarn_common/eeprom_access_camera_link.h"
#include "quarn_common/eeprom_access_camera_link_12m.h"
#include "quarn_common/eeprom_access_cxp.h"
#include "quarn_common/eeprom_access_cxp_12m.h"
#include "quarn_common/eeprom_access_sdi.h"
#include "quarn_common/eeprom_access_sdi_12m.h"
#include "quarn_common/quarn_common.h"
#include "quarn_common/quarn_constants.h"

#include "Common/gui/wait_cursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStatusBar>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace QuarnCommon {

namespace {

// The EEPROM registers of a CoaXPress camera.
constexpr quint32 accessRegister = 0x80000000u;
// Writing a page number here selects that page for the data window; writing it with storePageBit
// stores the window's contents into that page.
constexpr quint32 pageRegister = 0x80000004u;
// A whole page, pageSizeInBytes bytes, is read or written here in one transfer.
constexpr quint32 dataWindow = 0x80000008u;
// Page 5 with the bit set gives 0x10005.
constexpr quint32 storePageBit = 0x10000u;
// Passed to port->read as its time-out.
constexpr unsigned registerTimeoutMs = 1000;

// Stands in for the access code wherever a command text may be shown.
const char* const hiddenAccessCode = "********";

// hiddenWord(3) is "...3".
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
    // More than 8 digits cannot fit 32 bits. "1A" gives 0x1A and "ff00ff00" gives 0xFF00FF00,
    // while "123456789" is refused.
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
        // Four bits per digit, most significant first; with at most 8 digits nothing shifts out.
        value = value << 4 | digit;
    }
    *word = value;
    return true;
}

// Word `index` of a buffer: bytes 4i to 4i + 3, least significant first (host order).
quint32 wordAt(Common::Buffer& buffer, size_t index)
{
    quint32 word;
    // memcpy reads the word without depending on how the buffer is aligned.
    std::memcpy(&word, buffer.data() + 4 * index, 4);
    return word;
}

// The inverse of wordAt, also in host order.
void putWord(Common::Buffer& buffer, size_t index, quint32 word)
{
    std::memcpy(buffer.data() + 4 * index, &word, 4);
}

std::shared_ptr<Common::Buffer> zeroedBuffer(quint64 size)
{
    auto buffer = std::make_shared<Common::Buffer>(size);
    // An empty buffer is left as it is.
    if (size != 0)
        buffer->zero(0);
    return buffer;
}

// Ends an end-marked list. An encoded (65536, 65536) would have the same value, so
// checkBadPixelMapForWriting refuses that pixel.
constexpr quint32 badPixelEndMarker = 0xFFFFFFFFu;
// The counted format keeps the count in word 0 of this page and the list from the next page on.
constexpr quint32 badPixelCountPage = 128;
constexpr quint32 badPixelListPage = 129;

// Row - 1 in the upper and column - 1 in the lower 16 bits.
quint32 encodePixel(const PixelCoordinate& pixel)
{
    // Row 2, column 3 gives 1 * 65536 + 2 = 0x00010002.
    return (pixel.row - 1) * 65536u + (pixel.column - 1);
}

PixelCoordinate decodePixel(quint32 word)
{
    // 0x00010002 gives row 2, column 3, the inverse of encodePixel.
    return PixelCoordinate((word >> 16) + 1, (word & 0xFFFFu) + 1);
}

} // namespace

std::shared_ptr<EEPROMAccess> EEPROMAccess::create(CameraPort::Handle port, CameraClass cameraClass,
                                                   QStatusBar* statusBar)
{
    // The numeric class: 0 Camera Link, 1 SDI, 2 CoaXPress, then the 12M classes 3 Camera Link, 4
    // CoaXPress and 5 SDI. Any other value throws.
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

// The wait cursor belongs to the GUI thread: an object used on a worker
// thread (the firmware writer's) or in a process without a GUI shows none.
EEPROMAccess::BusyCursor::BusyCursor(Qt::CursorShape shape)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app && QThread::currentThread() == app->thread())
        cursor = std::make_unique<WaitCursor>(shape);
}

EEPROMAccess::BusyCursor::~BusyCursor() = default;

// Installing the defaults at once means saveFileDialog and warningBox are never empty.
EEPROMAccess::EEPROMAccess(CameraPort::Handle port, QStatusBar* statusBar)
    : port(std::move(port)), statusBar(statusBar)
{
    setSaveFileDialog(nullptr);
    setWarningBox(nullptr);
}

EEPROMAccess::~EEPROMAccess() = default;

void EEPROMAccess::showStatus(QString text)
{
    if (!statusBar)
        return;
    statusBar->showMessage(text, 0);
    // processEvents lets the message paint while a long transfer holds the thread.
    QCoreApplication::processEvents();
}

QString EEPROMAccess::readSerialNumber()
{
    showStatus(QStringLiteral("Reading EEPROM ... Serial number"));
    const BufferPtr page = readPage(0);
    // Word 0 of page 0 as 8 upper-case hex digits: 0x00A1B2C3 gives "00A1B2C3".
    return QStringLiteral("%1").arg(wordAt(*page, 0), 8, 16, QLatin1Char('0')).toUpper();
}

// Only word 0 changes; the rest of page 0 is written back as it was read, without verify. An
// invalid serial number throws in serialNumberWord before anything is written.
void EEPROMAccess::resetSerialNumber(QString serialNumber)
{
    showStatus(QStringLiteral("Updating EEPROM ... Reseting serial number"));
    const BufferPtr page = readPage(0);
    putWord(*page, 0, serialNumber.isEmpty() ? 0xFFFFFFFFu : serialNumberWord(serialNumber));
    writePage(0, page, false);
}

// Defaults for families without this feature: nothing is written and no flag is set.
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
    // The stored byte plus one: a stored 4 reads as version 5.
    return static_cast<quint8>(*page->dataAt(offset) + 1);
}

// The buffer is zeroed before every name, so the rest of each page is zero. For n = 3, page
// firstUserSetPage_ + 2 gets "User Set 3".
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

// No defective-row or defective-column storage unless a family overrides this.
quint32 EEPROMAccess::defectiveRowCapacity()
{
    return 0;
}

quint32 EEPROMAccess::defectiveColumnCapacity()
{
    return 0;
}

QString EEPROMAccess::loadRawLutFile(QString, unsigned)
{
    return QString();
}

QString EEPROMAccess::loadRgbLutFile(QString, unsigned)
{
    return QString();
}

void EEPROMAccess::writeDataFile(QString, quint32) {}

// The region is localXmlPageCount_ pages from localXmlStartPage_, zero-filled with the Latin-1
// location at its start, and written with verify. For example, 4 pages of 16 dwords hold 256
// bytes, and a 40-character location leaves 216 zero bytes. A longer location throws, naming the
// caller's origin, before any write.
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
    // Every hidden step goes through here with dropCR set; any exception from the port passes
    // through unchanged.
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
        // Every occurrence is replaced; the file, line and codes of the original error are kept.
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
    // With 64 pages, 63 is the last page accepted.
    if (page >= pageCount_)
        COMMON_THROW(QStringLiteral("setStartPageAddress failed. Page address too large"));
    sendHidden(hiddenWord(3, page));
}

// Counts at or above pageCount_ are refused. A count of 3 goes out as "...4 00000002".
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
    // The bound pageCount_ * dwordsPerPage_ is formed in 64 bits. A count of 16 goes out as "...5
    // 0000000f".
    if (quint64(count) >= quint64(pageCount_) * dwordsPerPage_)
        COMMON_THROW(QStringLiteral("setReadDwordCount failed. Count too large"));
    if (count == 0)
        COMMON_THROW(QStringLiteral("setReadDwordCount failed. Count is zero"));
    sendHidden(hiddenWord(5, count - 1));
}

void EEPROMAccess::writeDword(quint32 word)
{
    // writeDword(0x1A) sends "...6 0000001a".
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
void EEPROMAccess::checkRunEnd(const char* verb, quint32 startPage, quint64 count, Origin origin) const
{
    // With pageCount_ 256 and start 250, a count of 6 ends exactly at 256 and passes; a count of 7
    // fails.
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
    // Checked on its own as well, so even a run of 0 pages needs a start inside the EEPROM.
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
    // The buffer must hold at least one page; bytes beyond it are not written.
    if (data.size() < pageSizeInBytes())
        Common::throwError(QStringLiteral("Writing EEPROM pages failed. Buffer too small"), origin.file,
                           origin.line);
}

void EEPROMAccess::checkWriteRange(quint32 startPage, quint64 count, Origin origin) const
{
    if (startPage >= pageCount_)
        Common::throwError(
            QStringLiteral("Writing EEPROM pages failed. Start page %1 is out of range").arg(startPage),
            origin.file, origin.line);
    checkRunEnd("Writing", startPage, count, origin);
}

void EEPROMAccess::checkWritePages(quint32 startPage, quint32 count, const Common::Buffer& data,
                                   Origin origin) const
{
    checkWriteRange(startPage, count, origin);
    // At least count pages' worth; the product is taken in 64 bits.
    if (data.size() < quint64(count) * pageSizeInBytes())
        Common::throwError(QStringLiteral("Writing EEPROM pages failed. Buffer too small"), origin.file,
                           origin.line);
}

// Order: enter mode, reset transfer, start page, word count, start read, one "...9" per word, then
// exit. For example, 2 pages of 16 dwords ask for 32 words and fill target words 0 to 31.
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

// Order: enter mode, reset transfer, start page, page count, one "...6" per word taken from data,
// commit, then exit.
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

// Reads the range back through readPage or readPages and compares whole buffers, counting a
// compare result of 0 as a match. For start 10 and count 3, the message names pages 10 to 12.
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
    // Serial (Com) ports use hidden commands and CoaXPress uses the register window; any other
    // interface throws, naming its type.
    const InterfaceType type = port->getInterfaceType();
    if (type == InterfaceType::Com)
        return Path::Commands;
    if (type == InterfaceType::CoaXPress)
        return Path::Registers;
    Common::throwError(QStringLiteral("Unsupported port type \"%1\"").arg(interfaceTypeName(type)),
                       origin.file, origin.line);
}

// windowOpen is kept by the caller and skips a switch that is already in place. On CoaXPress,
// kEepromEnableWord or 0 is written to the access register and read back, and a mismatch throws.
// On other interfaces only the flag changes.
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
    // Set only after a matching read-back, so after a throw the flag still shows the old state.
    windowOpen = enable;
}

EEPROMAccess::BufferPtr EEPROMAccess::readWindow(Origin origin)
{
    // The page must arrive in one read of exactly pageSizeInBytes bytes.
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
    // On a serial port the page is read by hidden commands instead of the window.
    if (registerPathFor(origin) == Path::Commands) {
        const BufferPtr buffer = zeroedBuffer(pageSizeInBytes());
        readWordsByCommands(page, 1, *buffer);
        return buffer;
    }
    switchRegisterWindow(true, windowOpen, origin);
    // The page number's 4 bytes go out in host order. Page 7 goes to pageRegister, then the window
    // is read and closed.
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
    // The path is found before the empty-run test, so an unsupported interface throws even for a
    // count of 0.
    const Path path = registerPathFor(origin);
    if (count == 0)
        return result;
    if (path == Path::Commands) {
        readWordsByCommands(startPage, count, *result);
        return result;
    }
    switchRegisterWindow(true, windowOpen, origin);
    // startPage + count cannot wrap, because checkReadPages keeps it at or below pageCount_.
    for (quint32 p = startPage; p < startPage + count; ++p) {
        port->write(reinterpret_cast<const char*>(&p), 4, pageRegister);
        const BufferPtr page = readWindow(origin);
        // Page p lands at (p - startPage) * pageSizeInBytes: with 64-byte pages, the third page of
        // the run starts at byte 128.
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
        // The window is filled first; the store word then names the page that receives it. Only
        // the first pageSizeInBytes bytes of data go out.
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
        // Each page is a window fill followed by its own store word, all inside one open window.
        for (quint32 p = startPage; p < startPage + count; ++p) {
            port->write(
                reinterpret_cast<const char*>(data->dataAt(quint64(p - startPage) * pageSizeInBytes())),
                pageSizeInBytes(), dataWindow);
            const quint32 command = p | storePageBit;
            port->write(reinterpret_cast<const char*>(&command), 4, pageRegister);
        }
        switchRegisterWindow(false, windowOpen, origin);
    }
    // Verify runs after the window is closed, through readPages.
    if (verify)
        verifyPages(startPage, count, false, data, origin);
}

// --- settings record -------------------------------------------------------

qint32 CalibrationRecord::value(int index) const
{
    // Valid indexes are 0 to valueCount - 1; any other index throws, here and in setValue.
    if (index < 0 || index >= valueCount)
        COMMON_THROW(QStringLiteral("Invalid index"));
    return values[static_cast<size_t>(index)];
}

void CalibrationRecord::setValue(int index, qint32 value)
{
    if (index < 0 || index >= valueCount)
        COMMON_THROW(QStringLiteral("Invalid index"));
    values[static_cast<size_t>(index)] = value;
}

CalibrationEntry::CalibrationEntry(const QList<int>& list)
{
    // At most valueCount entries are copied; entries beyond a shorter list keep their earlier
    // values.
    for (int k = 0; k < valueCount && k < list.size(); ++k)
        values[static_cast<size_t>(k)] = list[k];
}

bool colorMatrixDiffers(const ColorMatrix& a, const ColorMatrix& b)
{
    return a != b;
}

namespace {

struct CameraLinkMode
{
    const char* name;
    unsigned recordsAtVersion1; // every other hardware version has 5
};

// The index is the mode number: mode 0 is "2 x 8/10-bit" and mode 6 is "20 x 8-bit".
const CameraLinkMode cameraLinkModes[] = {
    {"2 x 8/10-bit", 8}, {"3 x 8-bit", 4},     {"4 x 8/10-bit", 8}, {"8 x 8/10-bit", 8},
    {"10 x 8-bit", 8},   {"16 x 8/10-bit", 5}, {"20 x 8-bit", 4},
};
constexpr unsigned cameraLinkModeCount = sizeof cameraLinkModes / sizeof cameraLinkModes[0];

const CameraLinkMode& cameraLinkMode(unsigned mode)
{
    // Mode 7 or above throws "Invalid mode (7). Must be between 0 and 6.".
    if (mode >= cameraLinkModeCount)
        COMMON_THROW(QStringLiteral("Invalid mode (%1). Must be between 0 and %2.")
                         .arg(mode)
                         .arg(cameraLinkModeCount - 1));
    return cameraLinkModes[mode];
}

// Region bits: 0 the sample depth, 1 and 2 the link field, 3 to 5 the group.
// Link field 3 names no region. Regions 20, 28 and 29 carry the names of 18,
// 26 and 27, as the cameras' own table has them.
const char* const cxpConfigRegionNames[] = {
    "8,x1,150,16", "10,x1,150,16", "8,x2,150,16", "10,x2,150,16", "8,x3,150,16", "10,x3,150,16",
    nullptr,       nullptr,        "8,x1,150,32", "10,x1,150,32", "8,x2,150,32", "10,x2,150,32",
    "8,x3,150,32", "10,x3,150,32", nullptr,       nullptr,        "8,x1,300,32", "10,x1,150,64",
    "8,x2,300,32", "10,x2,150,64", "8,x2,300,32", "10,x3,150,64", nullptr,       nullptr,
    "8,x1,600,32", "10,x1,300,64", "8,x2,600,32", "10,x2,300,64", "8,x2,600,32", "10,x2,300,64",
    nullptr,       nullptr,        "8,x1,600,64", "10,x1,600,64", "8,x2,600,64", "10,x2,600,64",
    "8,x3,600,64", "10,x3,600,64", nullptr,       nullptr,
};
// 40 slots: 5 groups of 8. Region 11 (group 1, link field 1, depth bit 1) is "10,x2,150,32".
constexpr unsigned cxpConfigRegionCount = sizeof cxpConfigRegionNames / sizeof cxpConfigRegionNames[0];

} // namespace

QString EEPROMAccess::cameraLinkModeName(unsigned mode)
{
    return QString::fromLatin1(cameraLinkMode(mode).name);
}

unsigned EEPROMAccess::calibrationRecordCount(unsigned mode, unsigned hardwareVersion)
{
    const CameraLinkMode& entry = cameraLinkMode(mode);
    // Mode 1 gives 4 records at hardware version 1 and 5 at version 2.
    return hardwareVersion == 1 ? entry.recordsAtVersion1 : 5;
}

QString EEPROMAccess::cxpConfigRegionName(unsigned region)
{
    // Regions 6 and 7 have link field 3, hold nullptr and throw, as does 40 or above.
    if (region >= cxpConfigRegionCount || !cxpConfigRegionNames[region])
        COMMON_THROW(QStringLiteral("Invalid config region (%1)").arg(region));
    return QString::fromLatin1(cxpConfigRegionNames[region]);
}

// Only GeneralException from the name lookup is turned into false.
bool EEPROMAccess::isCxpConfigRegion(unsigned region)
{
    try {
        cxpConfigRegionName(region);
        return true;
    } catch (const Common::GeneralException&) {
        return false;
    }
}

// --- bad-pixel maps --------------------------------------------------------

void EEPROMAccess::checkBadPixelMapSorted(const std::vector<PixelCoordinate>& map)
{
    // Rows must rise, and columns must rise within a row: (3,5) after (3,5) or (3,6) throws, (4,1)
    // after (3,9) passes. Empty and one-entry maps pass.
    for (size_t i = 1; i < map.size(); ++i) {
        const PixelCoordinate& previous = map[i - 1];
        const PixelCoordinate& pixel = map[i];
        if (pixel.row < previous.row || (pixel.row == previous.row && pixel.column <= previous.column))
            COMMON_THROW(QStringLiteral("Bad pixel map is not sorted by row/col"));
    }
}

void EEPROMAccess::checkBadPixelMapForWriting(const std::vector<PixelCoordinate>& map)
{
    // A pixel outside the 16-bit fields would be stored wrapped onto another
    // pixel, and (65536, 65536) as the word that ends an end-marked list.
    for (const PixelCoordinate& pixel : map) {
        // Row 65537 throws, and so does (65536, 65536), which encodes to 0xFFFFFFFF.
        if (pixel.row < 1 || pixel.row > 65536 || pixel.column < 1 || pixel.column > 65536 ||
            encodePixel(pixel) == badPixelEndMarker)
            COMMON_THROW(QStringLiteral("Bad pixel map holds an invalid pixel (row %1, col %2)")
                             .arg(pixel.row)
                             .arg(pixel.column));
    }
    checkBadPixelMapSorted(map);
}

void EEPROMAccess::readCountedBadPixelMap(std::vector<PixelCoordinate>& map)
{
    BusyCursor busy;
    // Cleared first, so a count of 0 or an out-of-range count leaves an empty map.
    map.clear();
    showStatus(QStringLiteral("Reading EEPROM ... Bad pixel count"));
    const quint32 count = wordAt(*readPage(badPixelCountPage), 0);
    // 0, or more than the list holds (an erased EEPROM reads ffffffff): no map.
    if (count != 0 && count <= badPixelCapacity()) {
        showStatus(QStringLiteral("Reading EEPROM ... Bad pixel map"));
        // Pages are rounded up: 40 entries with 16 dwords per page read 3 pages.
        const BufferPtr list = readPages(badPixelListPage, (count + dwordsPerPage_ - 1) / dwordsPerPage_);
        for (quint32 i = 0; i < count; ++i)
            map.push_back(decodePixel(wordAt(*list, i)));
    }
    showStatus(QStringLiteral("Ready"));
}

void EEPROMAccess::writeCountedBadPixelMap(const std::vector<PixelCoordinate>& map, bool verify)
{
    BusyCursor busy;
    checkBadPixelMapForWriting(map);
    // Entries beyond badPixelCapacity are left out, not refused; the rest of the last list page
    // stays zero.
    const quint32 count = static_cast<quint32>(std::min<size_t>(map.size(), badPixelCapacity()));
    // The list goes first: a list write that fails leaves the old count with
    // the old list, never a count over a list that was not written.
    if (count != 0) {
        showStatus(QStringLiteral("Writing EEPROM ... Bad pixel map"));
        const quint32 pages = (count + dwordsPerPage_ - 1) / dwordsPerPage_;
        const BufferPtr list = zeroedBuffer(quint64(pages) * pageSizeInBytes());
        for (quint32 i = 0; i < count; ++i)
            putWord(*list, i, encodePixel(map[i]));
        writePages(badPixelListPage, pages, list, verify);
    }
    showStatus(QStringLiteral("Writing EEPROM ... Bad pixel count"));
    const BufferPtr page = zeroedBuffer(pageSizeInBytes());
    putWord(*page, 0, count);
    // The count page is written without verify.
    writePage(badPixelCountPage, page, false);
}

// Returns true once the list is complete, when the end marker is found or the map reaches
// capacity; false means read on. Capacity is tested before each word, so the map never grows past
// it. For example, a 16-word page with the marker at word 5 adds 5 entries.
bool EEPROMAccess::appendMarkedEntries(Common::Buffer& data, std::vector<PixelCoordinate>& map)
{
    const quint32 capacity = badPixelCapacity();
    const size_t words = data.size() / 4;
    for (size_t i = 0; i < words; ++i) {
        if (map.size() >= capacity)
            return true;
        const quint32 word = wordAt(data, i);
        if (word == badPixelEndMarker)
            return true;
        map.push_back(decodePixel(word));
    }
    // A page without the marker ends the list only if it filled the map.
    return map.size() >= capacity;
}

void EEPROMAccess::readMarkedBadPixelPages(quint32 firstPage, quint32 pages, const QString& status,
                                           std::vector<PixelCoordinate>& map)
{
    BusyCursor busy;
    map.clear();
    showStatus(status);
    // Page by page, up to the page that holds the end marker.
    for (quint32 p = firstPage; p < firstPage + pages; ++p) {
        // Pages after the one holding the marker are never read.
        if (appendMarkedEntries(*readPage(p), map))
            break;
    }
    showStatus(QStringLiteral("Ready"));
}

void EEPROMAccess::readMarkedBadPixelRun(quint32 firstPage, quint32 pages, std::vector<PixelCoordinate>& map)
{
    BusyCursor busy;
    showStatus(QStringLiteral("Reading EEPROM ... Bad pixel map"));
    const BufferPtr region = readPages(firstPage, pages);
    // Cleared only after readPages succeeds, so a failed read leaves the caller's map as it was.
    map.clear();
    appendMarkedEntries(*region, map);
    showStatus(QStringLiteral("Ready"));
}

void EEPROMAccess::writeMarkedBadPixelMap(const std::vector<PixelCoordinate>& map, quint32 startPage,
                                          quint32 pages, const std::set<std::uint32_t>* defectiveColumns,
                                          const std::set<std::uint32_t>* defectiveRows)
{
    BusyCursor busy;
    showStatus(QStringLiteral("Writing EEPROM ... Bad pixel map"));
    const BufferPtr data = std::make_shared<Common::Buffer>(quint64(pages) * pageSizeInBytes());
    // Every word left unused reads as the end marker.
    data->fillChar(static_cast<char>(0xFF), 0);
    // Runs before anything is written; a bad map throws with nothing written.
    checkBadPixelMapForWriting(map);
    // The smaller of capacity and the region's word count: 2 pages of 16 dwords give at most 32
    // entries.
    const size_t room = std::min<size_t>(badPixelCapacity(), data->size() / 4);
    size_t stored = 0;
    for (const PixelCoordinate& pixel : map) {
        if (stored == room)
            break;
        // The camera corrects whole defective rows and columns itself.
        if ((defectiveRows && defectiveRows->count(pixel.row)) ||
            (defectiveColumns && defectiveColumns->count(pixel.column)))
            continue;
        // A skipped row or column entry takes up no room.
        putWord(*data, stored++, encodePixel(pixel));
    }
    writePages(startPage, pages, data, false);
    showStatus(QStringLiteral("Ready"));
}

// --- dump and data files ---------------------------------------------------

void EEPROMAccess::setSaveFileDialog(SaveFileDialog dialog)
{
    // A null argument restores QFileDialog::getSaveFileName, so the member is never empty.
    if (!dialog)
        dialog = [](QWidget* parent, const QString& caption, const QString& proposedFile,
                    const QString& filter) {
            return QFileDialog::getSaveFileName(parent, caption, proposedFile, filter);
        };
    saveFileDialog = std::move(dialog);
}

void EEPROMAccess::setWarningBox(WarningBox box)
{
    // A null argument restores QMessageBox::warning with no parent.
    if (!box)
        box = [](const QString& title, const QString& text) {
            QMessageBox::warning(nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton);
        };
    warningBox = std::move(box);
}

// --- family initialisation ---------------------------------------------------

void EEPROMAccess::saveUserSets(const std::function<QString(unsigned userSet)>& prepare)
{
    // For user set 3: the line prepare(3) builds, then "sav 3".
    for (unsigned n = 1; n <= 8; ++n) {
        showStatus(QStringLiteral("Writing EEPROM ... User set %1").arg(n));
        port->sendCommand(prepare(n), nullptr, true);
        port->sendCommand(QStringLiteral("sav %1").arg(n), nullptr, true);
    }
}

void EEPROMAccess::showCxpUserSetWarning()
{
    // The arrow over any wait cursor the caller holds, while the box is up.
    BusyCursor arrow(Qt::ArrowCursor);
    warningBox(
        QCoreApplication::applicationName(),
        QStringLiteral("Initialization of user sets for CoaXPress cameras has been temporarily disabled"));
}

bool EEPROMAccess::dumpPages(const QString& name, Origin origin)
{
    const QString path =
        saveFileDialog(nullptr, QStringLiteral("Select an EEPROM Dump File (Cancel to Skip)"),
                       QStringLiteral("EEPROM_") + name + QStringLiteral(".dmp"),
                       QStringLiteral("Quarn EEPROM dump files (*.dmp)"));
    // Cancel returns false before any page is read.
    if (path.isEmpty())
        return false;
    BusyCursor busy;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Common::throwError(file.errorString(), origin.file, origin.line);
    // A line that does not reach the file (a full disk) is a failed dump.
    const auto writeLine = [&](QByteArray line) {
        line += "\r\n";
        if (file.write(line) != line.size() || !file.flush())
            Common::throwError(file.errorString(), origin.file, origin.line);
    };

    QByteArray header = "Page ";
    for (quint32 k = 1; k <= dwordsPerPage_; ++k) {
        const QByteArray heading = "DWORD " + QByteArray::number(k);
        // The heading is centred in 9 columns: "DWORD 1" has 7 characters, so fill is 2, one space
        // on each side; "DWORD 10" gets no space before and one after.
        const int fill = 9 - static_cast<int>(heading.size());
        header += QByteArray(fill / 2, ' ') + heading + QByteArray(fill - fill / 2, ' ');
    }
    writeLine(header);
    for (quint32 p = 0; p < pageCount_; ++p) {
        const BufferPtr page = readPage(p);
        // Pages are numbered from 1, so page 0 is shown as "   1:".
        QByteArray line = QByteArray::number(p + 1).rightJustified(4, ' ') + ':';
        for (quint32 k = 0; k < dwordsPerPage_; ++k)
            line += ' ' + QByteArray::number(wordAt(*page, k), 16).toUpper().rightJustified(8, '0');
        writeLine(line);
        // With 256 pages, after page index 127 the status reads 50%.
        showStatus(QStringLiteral("Dumping EEPROM contents to file %1 ... %2% complete")
                       .arg(path)
                       .arg(quint64(100) * (p + 1) / pageCount_));
    }
    file.close();
    return true;
}

void EEPROMAccess::writeDataPages(const QString& fileName, quint32 startPage, Origin origin)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        Common::throwError(QStringLiteral("Failed to open EEPROM data file \"%1\".").arg(fileName),
                           origin.file, origin.line);
    const quint64 size = static_cast<quint64>(file.size());
    // With 64-byte pages, 192 bytes are 3 pages and 200 bytes throw.
    if (size % pageSizeInBytes() != 0)
        Common::throwError(QStringLiteral("EEPROM data file does not contain an integral number of pages"),
                           origin.file, origin.line);
    // Whether the pages fit is known from the size: a file too big for the
    // EEPROM is refused before it is read into memory.
    const quint64 count = size / pageSizeInBytes();
    // An empty file gives 0 pages and writes nothing, but startPage must still lie inside the
    // EEPROM.
    checkWriteRange(startPage, count, origin);

    const BufferPtr data = std::make_shared<Common::Buffer>(size);
    if (size != 0 && file.read(reinterpret_cast<char*>(data->data()), static_cast<qint64>(size)) !=
                         static_cast<qint64>(size))
        Common::throwError(QStringLiteral("Failed to read EEPROM data file \"%1\".").arg(fileName),
                           origin.file, origin.line);
    file.close();
    // The cast keeps count intact, because checkWriteRange bounded it by pageCount_.
    writePages(startPage, static_cast<quint32>(count), data, true);
}

// --- LUT images ----------------------------------------------------------

namespace {

constexpr int rawLutEntries = 1024;
// 4096 12-bit values at two per three bytes: 4096 / 2 * 3 = 6144.
constexpr quint64 rawLutImageSize = 6144;

// 1024 10-bit entries to 4096 12-bit values, each gap split in four steps
// (falling curves as rising ones), packed two values to three bytes, least
// significant bits first.
void packRawLut(const std::vector<quint16>& v, Common::Buffer& image)
{
    // Entries 10 then 14 give 40, 44, 48, 52; a falling pair 14 then 10 gives 56, 52, 48, 44.
    std::vector<quint16> e(4 * rawLutEntries);
    for (int j = 0; j + 1 < rawLutEntries; ++j) {
        const int step = int(v[size_t(j) + 1]) - int(v[size_t(j)]);
        for (int k = 0; k < 4; ++k)
            e[size_t(4 * j + k)] = static_cast<quint16>(4 * v[size_t(j)] + k * step);
    }
    // The last entry has no next one, so all four of its values are 4 times it.
    for (int k = 0; k < 4; ++k)
        e[size_t(4 * (rawLutEntries - 1) + k)] = static_cast<quint16>(4 * v[rawLutEntries - 1]);
    std::uint8_t* bytes = image.data();
    for (size_t i = 0; i < e.size() / 2; ++i) {
        const quint16 a = e[2 * i];
        const quint16 b = e[2 * i + 1];
        // The pair a = 0x123, b = 0x456 packs to bytes 0x23, 0x61, 0x45.
        bytes[3 * i] = static_cast<std::uint8_t>(a & 0xFF);
        bytes[3 * i + 1] = static_cast<std::uint8_t>(((a >> 8) & 0x0F) | ((b & 0x0F) << 4));
        bytes[3 * i + 2] = static_cast<std::uint8_t>(b >> 4);
    }
}

} // namespace

EEPROMAccess::RawLutImage EEPROMAccess::readRawLutImage(const QString& fileName, unsigned lutNumber,
                                                        bool announce, Origin origin)
{
    // Errors name the caller's origin.
    const auto fail = [&](const QString& text) { Common::throwError(text, origin.file, origin.line); };
    // LUT numbers run from 1 to lutCount().
    if (lutNumber < 1 || lutNumber > lutCount())
        fail(QStringLiteral("Invalid lut number (%1)").arg(static_cast<int>(lutNumber)));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("Failed to open Lut data file \"%1\".").arg(fileName));
    if (announce)
        showStatus(QStringLiteral("Initializing Lut %1 - Reading Lut file").arg(lutNumber));
    LutFileText in(file);
    RawLutImage lut;
    lut.name = in.name();
    if (lut.name.isEmpty() || lut.name.contains(QLatin1Char(',')))
        fail(QStringLiteral("The first line in the file does not contain a valid lut name"));

    const QString countText = QStringLiteral("Invalid lut file. The file does not contain 1024 entries.");
    std::vector<quint16> entries;
    entries.reserve(rawLutEntries);
    for (int line = 2; !in.atEnd(); ++line) {
        const QStringList fields = in.readLine().split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (fields.size() != 2)
            fail(QStringLiteral(
                     "Invalid number of parameters on line %1. Each line must consist of an input value "
                     "and an output value separated by a comma.")
                     .arg(line));
        // The input field is not read: entries are taken in line order. An
        // output that is no number is refused as it was read, not taken as 0.
        bool number = false;
        // "1024" parses but is refused and shown as 1024; "abc" is shown as it was read.
        const unsigned output = fields[1].toUShort(&number, 10);
        if (!number || output > 1023)
            fail(QStringLiteral("Invalid entry \"%1\" on line %2. All values must lie between 0 and 1023.")
                     .arg(number ? QString::number(output) : fields[1])
                     .arg(line));
        // More lines than entries: the count is wrong, whatever follows.
        if (entries.size() == size_t(rawLutEntries))
            fail(countText);
        entries.push_back(static_cast<quint16>(output));
    }
    if (entries.size() != size_t(rawLutEntries))
        fail(countText);
    file.close();

    if (announce)
        showStatus(QStringLiteral("Initializing Lut %1 - Converting to 12-bit").arg(lutNumber));
    lut.image = zeroedBuffer(rawLutImageSize);
    packRawLut(entries, *lut.image);
    return lut;
}

void EEPROMAccess::initializeLutsFromFolder(bool announce, Origin origin)
{
    // LUT n needs a ".lut" file whose base name starts with "n_". When several match, the first in
    // the listing is used. A missing file throws after the earlier LUTs were already loaded.
    QDir folder(getLutFolder(true));
    folder.setNameFilters({QStringLiteral("*.lut")});
    folder.setFilter(QDir::Files);
    folder.setSorting(QDir::Unsorted);
    const QFileInfoList files = folder.entryInfoList();
    for (quint32 n = 1; n <= lutCount(); ++n) {
        // "1_" does not match "10_".
        const QString prefix = QStringLiteral("%1_").arg(n);
        const auto found = std::find_if(files.begin(), files.end(), [&](const QFileInfo& file) {
            // baseName stops at the first dot, so "3_gamma.v2.lut" is tested as "3_gamma".
            return file.baseName().startsWith(prefix, Qt::CaseSensitive);
        });
        if (found == files.end())
            Common::throwError(
                QStringLiteral("The initialization file for lut %1 was not found in the current folder")
                    .arg(n),
                origin.file, origin.line);
        if (announce)
            showStatus(QStringLiteral("Initializing Lut %1").arg(n));
        loadRawLutFile(found->filePath(), n);
    }
    showStatus(QStringLiteral("Ready"));
}

// --- shared steps of the page maps -------------------------------------------

quint32 EEPROMAccess::pageWord(Common::Buffer& page, size_t index)
{
    return wordAt(page, index);
}

void EEPROMAccess::setPageWord(Common::Buffer& page, size_t index, quint32 word)
{
    putWord(page, index, word);
}

EEPROMAccess::BufferPtr EEPROMAccess::zeroedPage() const
{
    return zeroedBuffer(pageSizeInBytes());
}

quint32 EEPROMAccess::serialNumberWord(const QString& serialNumber)
{
    bool ok = false;
    // Hex: "00A1B2C3" gives 0xA1B2C3, while "xyz" or "100000000" throw.
    const qulonglong value = serialNumber.toULongLong(&ok, 16);
    // A number wider than the word would be stored cut to its last eight
    // digits, a different serial number from the one asked for.
    if (!ok || value > 0xFFFFFFFFull)
        COMMON_THROW(QStringLiteral("Invalid serial number \"%1\"").arg(serialNumber));
    return static_cast<quint32>(value);
}

void EEPROMAccess::requireEntries(qsizetype have, qsizetype need, const QString& field)
{
    // userSetNames with 6 entries where 8 are needed throws, naming both counts.
    if (have < need)
        COMMON_THROW(QStringLiteral("Invalid settings record: %1 holds %2 entries, %3 needed")
                         .arg(field)
                         .arg(have)
                         .arg(need));
}

void EEPROMAccess::requireFieldValue(qint64 value, qint64 maximum, const QString& field)
{
    // A powerUpSet of 16 with maximum 15 throws.
    if (value < 0 || value > maximum)
        COMMON_THROW(QStringLiteral("Invalid settings record: %1 is %2, outside 0 to %3")
                         .arg(field)
                         .arg(value)
                         .arg(maximum));
}

void EEPROMAccess::takeSerialNumberAndVersion(Common::Buffer& page0, unsigned versionOffset,
                                              EEPROMSettings& settings)
{
    settings.serialNumber = QStringLiteral("%1").arg(wordAt(page0, 0), 8, 16, QLatin1Char('0')).toUpper();
    // The stored byte plus one, as in readVersionByte.
    settings.version = int(*page0.dataAt(versionOffset)) + 1;
}

QString EEPROMAccess::textOf(Common::Buffer& space)
{
    const char* bytes = reinterpret_cast<const char*>(space.data());
    const auto size = static_cast<qsizetype>(space.size());
    // Latin-1 up to the first zero byte, or the whole buffer when there is none.
    return QString::fromLatin1(bytes, static_cast<qsizetype>(std::find(bytes, bytes + size, '\0') - bytes));
}

QString EEPROMAccess::readTextPage(quint32 page)
{
    return textOf(*readPage(page));
}

EEPROMAccess::BufferPtr EEPROMAccess::textBuffer(const QString& text, quint64 size)
{
    const BufferPtr buffer = zeroedBuffer(size);
    const QByteArray bytes = text.toLatin1();
    // Text longer than size is cut at size; a text filling the buffer has no zero after it, and
    // textOf then takes the whole buffer.
    std::memcpy(buffer->data(), bytes.constData(), std::min<size_t>(size_t(bytes.size()), buffer->size()));
    return buffer;
}

void EEPROMAccess::writeTextPage(quint32 page, const QString& text, bool verify)
{
    writePage(page, textBuffer(text, pageSizeInBytes()), verify);
}

void EEPROMAccess::readPowerUpSet(quint32 page, EEPROMSettings& settings, bool onlyZeroIsFactory)
{
    const quint32 word = wordAt(*readPage(page), 0);
    // 0 means factory default, and so does any value above 8 unless onlyZeroIsFactory is set. The
    // set takes the low four bits: 3 gives set 3, 0x12 gives set 2.
    settings.powerUpFactoryDefault = word == 0 || (!onlyZeroIsFactory && word > 8);
    settings.powerUpSet = static_cast<int>(word & 0xFu);
}

void EEPROMAccess::writePowerUpSet(quint32 page, const EEPROMSettings& settings, quint32 factoryWord)
{
    const BufferPtr buffer = zeroedBuffer(pageSizeInBytes());
    // Word 0 of a zeroed page, written without verify.
    putWord(*buffer, 0,
            settings.powerUpFactoryDefault ? factoryWord : static_cast<quint32>(settings.powerUpSet));
    writePage(page, buffer, false);
}

namespace {
constexpr quint32 page0MarkerValue = 0x1234;
constexpr quint32 page0NegativeBit = 1u << 12;
} // namespace

// The low 16 bits hold the marker, bits 16 to 23 the magnitude and bit 12 the sign: 0x00050000
// gives value 5 and 0x00051000 gives -5, both without the marker.
void EEPROMAccess::takePage0Value(quint32 word1, bool& marker, int& value)
{
    marker = (word1 & 0xFFFFu) == page0MarkerValue;
    const int magnitude = static_cast<int>((word1 >> 16) & 0xFFu);
    value = (word1 & page0NegativeBit) ? -magnitude : magnitude;
}

quint32 EEPROMAccess::page0ValueWord(bool marker, int value)
{
    // (false, -5) gives 0x00051000.
    return (marker ? page0MarkerValue : 0u) | static_cast<quint32>(std::abs(value)) << 16 |
           (value < 0 ? page0NegativeBit : 0u);
}

void EEPROMAccess::readNamePages(EEPROMSettings& settings, quint32 userSetPage, quint32 lutPage,
                                 const char* lutLabel)
{
    // Both lists are cleared first. Each name takes one page, and lutLabel only changes the status
    // text.
    settings.userSetNames.clear();
    for (quint32 n = 1; n <= userSetNameCount(); ++n) {
        showStatus(QStringLiteral("Reading EEPROM ... User set %1 name").arg(n));
        settings.userSetNames.append(readTextPage(userSetPage + n - 1));
    }
    settings.lutNames.clear();
    for (quint32 n = 1; n <= lutCount(); ++n) {
        showStatus(QStringLiteral("Reading EEPROM ... %1 %2 name").arg(QLatin1String(lutLabel)).arg(n));
        settings.lutNames.append(readTextPage(lutPage + n - 1));
    }
}

void EEPROMAccess::writeUserSetNamePages(const EEPROMSettings& settings, bool all, quint32 firstPage)
{
    // Unless all is set, an unchanged list writes nothing; otherwise every name page is written
    // with verify.
    if (!all && settings.userSetNames == cachedSettings.userSetNames)
        return;
    for (quint32 n = 1; n <= userSetNameCount(); ++n) {
        showStatus(QStringLiteral("Writing EEPROM ... User set %1 name").arg(n));
        writeTextPage(firstPage + n - 1, settings.userSetNames[int(n - 1)], true);
    }
}

void EEPROMAccess::writeLutNamePages(const EEPROMSettings& settings, bool all, quint32 firstPage,
                                     const char* label, bool wholeList)
{
    const bool listChanged = all || settings.lutNames != cachedSettings.lutNames;
    for (quint32 n = 1; n <= lutCount(); ++n) {
        // With wholeList, every page is written when any name changed; otherwise only the pages
        // whose name differs are written.
        const bool write = wholeList
                               ? listChanged
                               : all || nameDiffers(settings.lutNames, cachedSettings.lutNames, int(n - 1));
        if (!write)
            continue;
        showStatus(QStringLiteral("Writing EEPROM ... %1 %2 name").arg(QLatin1String(label)).arg(n));
        writeTextPage(firstPage + n - 1, settings.lutNames[int(n - 1)], true);
    }
}

// Throws at the first failure, in this order: serial number, power-up set 0 to 15 unless factory
// default, name counts, each name's length, then the bad-pixel map. Nothing is written here.
void EEPROMAccess::checkCommonRecord(const EEPROMSettings& settings, int maxNameLength) const
{
    serialNumberWord(settings.serialNumber);
    if (!settings.powerUpFactoryDefault)
        requireFieldValue(settings.powerUpSet, 15, QStringLiteral("powerUpSet"));
    requireEntries(settings.userSetNames.size(), userSetNameCount(), QStringLiteral("userSetNames"));
    requireEntries(settings.lutNames.size(), lutCount(), QStringLiteral("lutNames"));
    for (quint32 i = 0; i < userSetNameCount(); ++i)
        requireStorableName(settings.userSetNames[int(i)], maxNameLength, "User set ", i + 1);
    for (quint32 i = 0; i < lutCount(); ++i)
        requireStorableName(settings.lutNames[int(i)], maxNameLength, "Lut ", i + 1);
    checkBadPixelMapForWriting(settings.badPixelMap);
}

bool EEPROMAccess::powerUpDiffers(const EEPROMSettings& a, const EEPROMSettings& b)
{
    return a.powerUpFactoryDefault != b.powerUpFactoryDefault || a.powerUpSet != b.powerUpSet;
}

bool EEPROMAccess::nameDiffers(const QStringList& a, const QStringList& b, int index)
{
    // An index past the end of either list counts as a difference.
    return index >= a.size() || index >= b.size() || a[index] != b[index];
}

} // namespace QuarnCommon
