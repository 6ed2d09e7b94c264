/*
 * Writes gamma, LUT and column tables, FPGA images and XML descriptions into a camera's serial
 * flash, one page at a time. FlashAccess::create picks SpansionFlash for CoaXPress 12M-family
 * models and AtmelFlash for all others. Both send each page through writePageOfSize, which uses
 * CoaXPress registers or a CRC-framed line on the serial command channel. The base class's table
 * writers throw a not-supported error, and AtmelFlash overrides them to place each table at fixed
 * page numbers. enableFlashAccess skips a call that would not change accessEnabled; the FPGA, XML
 * and LUT writers switch access on before their pages and off afterwards.
 */
#include "quarn_common/flash_access.h"

#include "Common/common/buffer.h"
#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "Common/common/system.h"
#include "quarn_common/quarn_common.h"
#include "quarn_common/quarn_constants.h"
#include "quarn_common/quarn_models.h"
#include "quarn_common/quarn_sdi_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QTextStream>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace QuarnCommon {

namespace {

// ASCII ACK and NAK control codes; awaitPageVerdict also takes '+' and '-' as these same two
// answers.
constexpr unsigned char ack = 0x06;
constexpr unsigned char nak = 0x15;

// Bytes other than an answer are skipped while waiting for the camera's
// verdict on a page; a line that keeps sending them is not a camera that
// will ever answer.
constexpr unsigned maxStrayReplyBytes = 4096;

// This is the wait for each reply byte and the page exchange's timeout. The shorter limit below
// applies to the read-back of the CoaXPress flash-access register.
constexpr unsigned replyTimeoutMs = 5000;
constexpr unsigned accessCheckTimeoutMs = 1000;

// The most significant byte comes first: page 3200 (0xC80) gives the bytes 00 00 0C 80.
void putBigEndian(unsigned char* out, quint32 value)
{
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

// Widened to 64 bits so that done * 100 cannot wrap. The result truncates, so 3 of 8 pages gives
// 37.
unsigned percent(unsigned done, unsigned total)
{
    return static_cast<unsigned>(quint64(done) * 100 / total);
}

// Puts the model in quotes and appends the reason; every refusal of the base class uses this text.
QString notSupported(const QString& model, const char* what)
{
    return QString("Camera model \"%1\" %2").arg(model, QString::fromLatin1(what));
}

// Reads the camera's verdict on the page frame just sent: true on
// acceptance (the first ACK or '+'), false on refusal (the first NAK or '-');
// every other byte is skipped. Throws when none comes. Nothing else is on its
// way then: the page's exchange let any answer still owed arrive before the
// frame went out.
bool awaitPageVerdict(CameraPort& port, unsigned page)
{
    // Up to maxStrayReplyBytes + 1 bytes are read, each with its own 5 s wait. A read that returns
    // nothing ends the wait at once and is not tried again.
    for (unsigned stray = 0; stray <= maxStrayReplyBytes; ++stray) {
        const auto reply = port.read(1, replyTimeoutMs, 0);
        if (!reply || reply->size() == 0)
            break;
        const auto byte = static_cast<unsigned char>(reply->data()[0]);
        if (byte == ack || byte == '+')
            return true;
        if (byte == nak || byte == '-')
            return false;
    }
    // Reached both on a timeout and when the stray-byte budget runs out.
    COMMON_THROW(QString("Page:%1. No acknowledgement from camera.").arg(page));
}

} // namespace

// Lays out a frame of pageSize + 8 bytes: the big-endian page number, then the page data, then a
// big-endian CRC over the first pageSize / 4 + 1 words, which are the number and the data. For
// 528-byte pages the word buffer is 134 words (536 bytes) and the CRC covers 133 of them. frame
// must hold pageSize + 8 bytes, and pageSize is taken to be a multiple of 4.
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

// Only a model that is both CoaXPress and 12M family gets SpansionFlash. CoaXPress models of other
// families, and every other interface, get AtmelFlash.
std::shared_ptr<FlashAccess> FlashAccess::create(CameraPort::Handle port, const QString& model,
                                                 const QString& serial, unsigned firmwareVersion,
                                                 QStatusBar* statusBar)
{
    if (isCoaXPressModel(model) && is12MFamilyModel(model))
        return std::make_shared<SpansionFlash>(std::move(port), model, serial, firmwareVersion, statusBar);
    return std::make_shared<AtmelFlash>(std::move(port), model, serial, firmwareVersion, statusBar);
}

// modelId and cameraClass are derived here from the model, serial and firmware version; the later
// writers branch on them.
FlashAccess::FlashAccess(CameraPort::Handle port, const QString& model, const QString& serial,
                         unsigned firmwareVersion, QStatusBar* statusBar)
    : port(std::move(port)),
      modelId(static_cast<unsigned>(QuarnCommon::getModelId(model, serial, firmwareVersion))),
      statusBar(statusBar), cameraClass(QuarnCommon::getCameraClass(model)), model(model), serial(serial),
      firmwareVersion(firmwareVersion)
{
}

FlashAccess::~FlashAccess() = default;

// The base versions throw a not-supported error that names the model. Subclasses override the ones
// their flash holds, and AtmelFlash calls these back to refuse a page size its layout does not
// fit.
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

// Sends one page. On CoaXPress the data goes to the page-data register, and the page number
// follows as its four raw host-order bytes, with no frame, CRC or verdict. On the serial line the
// page travels as a framed line and the camera's verdict is awaited; a refusal or silence throws.
// rawFrame means data already holds a complete frame of pageSize + 8 bytes.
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
    // acceptance: the exchange lets it arrive first.
    CameraPort::Exchange exchange(port->commandLine(), replyTimeoutMs, QString(),
                                  QStringLiteral("Page:%1").arg(page));
    // Lead-in, frame and CR leave in one write: a line of many pages costs
    // one system call a page, not three.
    static constexpr char leadIn[] = ",,, ";
    constexpr unsigned leadInSize = sizeof leadIn - 1;
    // For 528-byte pages the line is 4 + 536 + 1 = 541 bytes.
    std::vector<char> wire(leadInSize + frameSize + 1);
    std::memcpy(wire.data(), leadIn, leadInSize);
    if (rawFrame)
        std::memcpy(wire.data() + leadInSize, data, frameSize);
    else
        buildPageFrame(page, data, pageSize, reinterpret_cast<unsigned char*>(wire.data() + leadInSize));
    wire.back() = '\r';
    exchange.send(wire.data(), unsigned(wire.size()));
    const bool accepted = awaitPageVerdict(*port, page);
    // Marked answered before a refusal is thrown as well, because a NAK is also this frame's
    // answer.
    exchange.answered();
    if (!accepted)
        COMMON_THROW(QString("Page:%1. NAK received.").arg(page));
}

// Asking for the state already held does nothing. On CoaXPress the guard word, or zero, is written
// and read back. actual starts as the inverse of value, so a missing or short read-back counts as
// a mismatch. Other interfaces only record the flag. accessEnabled changes only after success, so
// a failed switch is tried again by the next call.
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
    // With a null status bar, the status texts are skipped and no events are processed.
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
    // If enabling itself throws, accessEnabled is still false, so the cleanup call returns at once
    // and the enable error is rethrown unchanged.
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
    // This call is outside the try: after a successful write, a failure to disable reaches the
    // caller.
    flash.enableFlashAccess(false);
}

} // namespace

// records holds count ready-made frames of pageSize + 8 bytes each. The serial line gets each
// frame as it stands, its own page number included. CoaXPress gets only the data after the 4-byte
// number, without the trailing CRC, and uses the index i as the page number. progress, when set,
// receives the number of pages written so far.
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
        // Rounds up: 1000 bytes in 256-byte pages make 3 + 1 = 4 pages, the last holding 232
        // bytes. An empty text gives zero pages, so only the access switch is exercised. The size
        // check runs inside withFlashAccess, so access is disabled again after a refusal.
        const unsigned pages = size / pageSize + (size % pageSize ? 1 : 0);
        if (pages > maxPages)
            COMMON_THROW(QString("The XML file is too big. Maximum size: \"%1. File size: %2")
                             .arg(maxBytes)
                             .arg(size));
        showStatus(QStringLiteral("Writing Flash ... Xml file 0%"));
        // Zero-filled once and used only for the last page, so its padding is always zero.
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
    // A file that exists but cannot be opened gets its own error, separate from a missing file.
    if (!file.open(QIODevice::ReadOnly))
        COMMON_THROW(QString("Cannot access XML file for model \"%1\" not found").arg(model));
    // A file larger than any flash is refused by the size check of the
    // writer before a byte of it is used, so it is not read at all.
    constexpr qint64 readLimit = 16 * 1024 * 1024;
    const qint64 fileSize = file.size();
    if (fileSize > readLimit) {
        file.close();
        // Passes only the size, capped at UINT_MAX for files over 4 GiB, with no data.
        writeXmlFile(nullptr, static_cast<unsigned>(std::min<qint64>(fileSize, UINT_MAX)), Progress());
        return;
    }
    const QByteArray text = file.readAll();
    file.close();
    writeXmlFile(text.constData(), static_cast<unsigned>(text.size()), Progress());
}

// 12M-family models get 256-byte pages and all other models get 528. frameSize adds the 4-byte
// page number and the 4-byte CRC. The page size decides which table layouts fit, as gammaTablesFit
// and columnTablesFit check.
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
    // The byte limit passed here appears only in the error text, as pageSize * xmlMaxPages.
    writeXmlPages(data, size, progress, pageSize, xmlFirstPage, xmlMaxPages, pageSize * xmlMaxPages);
}

// Each class with LUTs gets four tables of four pages from this page: 3200..3215 for CameraLink
// and SDI, and 3584..3599 for CoaXPress. Any other class throws, so writeLuts fails for it before
// any page is sent.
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

// Writes each class's default tables in a fixed order. The first failure stops the sequence, and
// pages already written stay. CameraLink skips the by-clock FPN tables for 12M-family model ids,
// and other classes write nothing.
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

namespace {

// Page map of the 528-byte layout: full gamma 3072..3095 (six tables of four pages), then black
// gamma 3136..3151 and white gamma 3168..3183 (eight tables of two pages each). LUTs start at
// 3200, column FPN uses 3232..3391 and dark offsets 3392..3551 (ten tables of sixteen pages each).
constexpr unsigned fullGammaFirstPage = 3072;
constexpr unsigned blackGammaFirstPage = 3136;
constexpr unsigned whiteGammaFirstPage = 3168;
constexpr unsigned pagesPerFullGammaTable = 4;
constexpr unsigned pagesPerHalfGammaTable = 2;
constexpr unsigned pagesPerLut = 4;
constexpr unsigned lutCount = 4;
// One LUT is 2048 bytes, or 1024 16-bit entries. Four 528-byte pages hold 2112 bytes, so the last
// 64 are zero.
constexpr unsigned lutBytes = 2048;
// LUT file 4 is also the S-Log curve, the sixth full gamma table.
constexpr unsigned sLogLutNumber = 4;

// One 32-bit word per column: 2048 words fill 15 pages of 132 words and 68 words of a sixteenth
// page.
constexpr unsigned columns = 2048;
constexpr unsigned pagesPerColumnTable = 16;
constexpr unsigned allDarkOffsetTablesFirstPage = 3392;
constexpr unsigned allFpnTablesFirstPage = 3232;
constexpr unsigned allDarkOffsetTablePages = 160;
constexpr unsigned allFpnTablePagesByVideoFormat = 160;
// Four clock tables of 16 pages from 3232, on the same pages as the first four video-format FPN
// tables.
constexpr unsigned allFpnTablePagesByClock = 64;
// Gain 1.0 and offset 0 in the encoding of columnFpnWord: 1.0 * 2048 = 0x800 in the gain bits.
constexpr quint32 neutralFpnWord = 0x800;

// Five full gammas, with the S-Log table from LUT 4 written as the sixth; the eight half gammas
// serve both the black and the white tables.
const std::vector<double> fullGammas = {1.25, 1.5, 1.75, 2.0, 2.2};
const std::vector<double> halfGammas = {0.5, 4.0 / 7.0, 2.0 / 3.0, 0.8, 1.25, 1.5, 1.75, 2.0};

// Six significant digits, no trailing zeros: 2, 2.2, 0.571429.
QString realText(double value)
{
    return QString::number(value, 'g', 6);
}

// The key is widened so that an unsigned key above INT_MAX is rejected instead of being cast onto
// a listed int key. That cast lookup is still made, but its result is dropped when the key is out
// of range. Negative and unlisted keys give nullopt.
std::optional<unsigned> firstPageOf(const std::map<int, unsigned>& map, long long key)
{
    const auto it = map.find(static_cast<int>(key));
    if (key < INT_MIN || key > INT_MAX || it == map.end())
        return std::nullopt;
    return it->second;
}

// Staying below 2 keeps gain * 2048 under 4096, inside the 12 gain bits. NaN fails both tests.
bool validFpnGain(double gain)
{
    return gain >= 0 && gain < 2;
}

// Staying strictly inside ±16 keeps |offset| * 1024 under 16384, inside the 14 offset bits.
bool validFpnOffset(double offset)
{
    return offset > -16 && offset < 16;
}

// Collects column words into page images and writes each page when it is
// full; words never straddle two pages.
class ColumnPageWriter
{
public:
    // The page image starts zeroed. A page holds 132 words at 528 bytes and 64 words at 256 bytes.
    ColumnPageWriter(AtmelFlash& flash, unsigned firstPage)
        : flash(flash), page(firstPage), image(flash.getPageSize(), 0), wordsPerPage(flash.getPageSize() / 4)
    {
    }

    // Each word is stored low byte first. A full page is written at once, so pages reach the
    // camera before the last column has been checked.
    void put(quint32 word)
    {
        unsigned char* out = image.data() + 4 * words;
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<unsigned char>(word >> (8 * i));
        if (++words == wordsPerPage)
            finish();
    }

    // Writes the page begun, zero after its last word.
    void finish()
    {
        // An empty image writes nothing, so calling finish right after an exactly full page adds
        // no page. The caller must call it to flush a partial last page, such as the 68 words left
        // after 2048 columns.
        if (words == 0)
            return;
        // page advances so that the next image goes to the following flash page.
        flash.writePage(page++, image.data(), false);
        std::fill(image.begin(), image.end(), 0);
        words = 0;
    }

private:
    AtmelFlash& flash;
    unsigned page;
    std::vector<unsigned char> image;
    unsigned wordsPerPage;
    unsigned words = 0;
};

} // namespace

// Ten video formats, sixteen pages apart from the start of each kind's region; the dark offsets
// end at 3392 + 160 = 3552.
const std::map<int, unsigned> darkOffsetPageByVideoFormat = {
    {1, 3392},  {2, 3408},  {4, 3424},  {5, 3440},  {7, 3456},
    {17, 3472}, {18, 3488}, {20, 3504}, {23, 3520}, {25, 3536},
};
const std::map<int, unsigned> columnFpnPageByVideoFormat = {
    {1, 3232},  {2, 3248},  {4, 3264},  {5, 3280},  {7, 3296},
    {17, 3312}, {18, 3328}, {20, 3344}, {23, 3360}, {25, 3376},
};
// 48 MHz has the third slot and 40 MHz the fourth, as the cameras expect.
const std::map<int, unsigned> columnFpnPageByClock = {{30, 3232}, {36, 3248}, {40, 3280}, {48, 3264}};

// Bits 0-11 hold gain * 2048, bits 12-25 hold |offset| * 1024, and bit 26 holds the offset's sign.
// The casts truncate toward zero. Gain 1.0 with offset -0.5 gives 0x800 | 512 << 12 | 1 << 26 =
// 0x04200800.
quint32 columnFpnWord(double gain, double offset)
{
    const auto gainBits = static_cast<quint32>(gain * 2048) & 0xFFF;
    const auto offsetBits = static_cast<quint32>(std::fabs(offset) * 1024) & 0x3FFF;
    return gainBits | offsetBits << 12 | (offset < 0 ? 1u << 26 : 0u);
}

// Bits 0-13 hold |offset| * 128 and bit 15 holds the sign; bit 14 stays clear. Offset -1.5 gives
// 192 | 0x8000 = 0x80C0. The writer's ±128 range keeps the magnitude under 16384.
quint32 columnDarkOffsetWord(double offset)
{
    const auto magnitude = static_cast<quint32>(std::fabs(offset) * 128) & 0x3FFF;
    return magnitude | (offset < 0 ? 1u << 15 : 0u);
}

// Writes exactly count pages from firstPage. Chunk k takes the bytes from k * pageSize onward,
// zero-padded, and pages past the end of the data are all zero. A 2048-byte LUT in 528-byte pages
// fills 528, 528, 528 and 464 bytes. Data beyond count pages is not written.
void AtmelFlash::writeImagePages(unsigned firstPage, const void* data, std::size_t size, unsigned count)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::vector<unsigned char> page(pageSize);
    for (unsigned k = 0; k < count; ++k) {
        const std::size_t offset = std::size_t(k) * pageSize;
        const std::size_t length = offset < size ? std::min<std::size_t>(pageSize, size - offset) : 0;
        std::fill(page.begin(), page.end(), 0);
        if (length)
            std::memcpy(page.data(), bytes + offset, length);
        writePage(firstPage + k, page.data(), false);
    }
}

// Two bytes per entry: a full table of 1024 entries needs 2048 bytes. Four 528-byte pages hold
// that (2112), but four 256-byte pages do not (1024).
bool AtmelFlash::gammaTablesFit(unsigned pagesPerTable, unsigned entries) const
{
    return pagesPerTable * pageSize >= 2 * entries;
}

bool AtmelFlash::columnTablesFit() const
{
    // Sixteen pages of 132 words hold 2112 columns at 528 bytes; at 256 bytes they hold only 1024
    // of the 2048.
    return pagesPerColumnTable * (pageSize / 4) >= columns;
}

// Writes the tables to consecutive slots of pagesPerTable pages from firstPage, in the order of
// gammas. create builds each table at exactly the slot's byte size, and a failure names that
// table's gamma. With withSLog, LUT file 4 fills the slot after the last gamma, for example full
// gamma pages 3092..3095.
void AtmelFlash::writeGammaTables(const char* kind, unsigned firstPage, unsigned pagesPerTable,
                                  const std::vector<double>& gammas,
                                  std::shared_ptr<Common::Buffer> (*create)(double, unsigned), bool withSLog)
{
    const QString name = QString::fromLatin1(kind);
    showStatus(QString("Writing Flash ... %1 gamma tables").arg(name));
    unsigned page = firstPage;
    for (const double gamma : gammas) {
        try {
            const auto image = create(gamma, pagesPerTable * pageSize);
            writeImagePages(page, image->data(), image->size(), pagesPerTable);
        } catch (const Common::GeneralException& e) {
            COMMON_THROW(QString("Failed to write %1 gamma table. Gamma=%2. %3")
                             .arg(name.toLower(), realText(gamma), QString::fromUtf8(e.message())));
        }
        page += pagesPerTable;
    }
    if (!withSLog)
        return;
    try {
        const auto image = loadLut(sLogLutNumber, nullptr);
        writeImagePages(page, image->data(), image->size(), pagesPerTable);
    } catch (const Common::GeneralException& e) {
        COMMON_THROW(QString("Failed to write %1 gamma table. Gamma= SLog. %2")
                         .arg(name.toLower(), QString::fromUtf8(e.message())));
    }
}

void AtmelFlash::writeFullGammaTables()
{
    // With 256-byte pages a table's slot holds only half of it, and the rest
    // would overwrite the next table.
    if (!gammaTablesFit(pagesPerFullGammaTable, 1024))
        FlashAccess::writeFullGammaTables();
    writeGammaTables("Full", fullGammaFirstPage, pagesPerFullGammaTable, fullGammas, &createFullGammaTable,
                     true);
}

void AtmelFlash::writeBlackGammaTables()
{
    // The base version throws, so 256-byte pages never reach the writer below: two of them hold
    // only 512 of the 1024 bytes.
    if (!gammaTablesFit(pagesPerHalfGammaTable, 512))
        FlashAccess::writeBlackGammaTables();
    writeGammaTables("Black", blackGammaFirstPage, pagesPerHalfGammaTable, halfGammas, &createBlackGammaTable,
                     false);
}

void AtmelFlash::writeWhiteGammaTables()
{
    if (!gammaTablesFit(pagesPerHalfGammaTable, 512))
        FlashAccess::writeWhiteGammaTables();
    writeGammaTables("White", whiteGammaFirstPage, pagesPerHalfGammaTable, halfGammas, &createWhiteGammaTable,
                     false);
}

// Each of the four LUT files is loaded and written to its own four-page slot; n = 1..4 gives 3200,
// 3204, 3208 and 3212 on CameraLink. Access is switched on and off for each table. The first
// failure therefore leaves the earlier tables written and switches access off before the error is
// raised.
void AtmelFlash::writeLuts()
{
    const unsigned first = getLutStartPage();
    showStatus(QStringLiteral("Writing Flash ... Lookup tables"));
    for (unsigned n = 1; n <= lutCount; ++n) {
        try {
            enableFlashAccess(true);
            const auto image = loadLut(n, nullptr);
            writeImagePages(first + pagesPerLut * (n - 1), image->data(), image->size(), pagesPerLut);
            enableFlashAccess(false);
        } catch (const Common::GeneralException& e) {
            const QString reason = QString::fromUtf8(e.message());
            // Should closing fail as well, that failure is the one reported.
            enableFlashAccess(false);
            COMMON_THROW(QString("Failed to write lookup table %1. %2").arg(n).arg(reason));
        }
    }
}

void AtmelFlash::writeLut(unsigned lutNumber, const quint16* table)
{
    // Checked before the camera is touched: another number would write over
    // the tables next to the LUTs.
    if (lutNumber < 1 || lutNumber > lutCount)
        COMMON_THROW(QString("Invalid lut number (%1)").arg(lutNumber));
    try {
        enableFlashAccess(true);
        // This also fails for classes without a LUT area, but only after access was enabled, so
        // the catch switches it off again.
        const unsigned first = getLutStartPage();
        showStatus(QString("Writing Flash ... Lookup table %1").arg(lutNumber));
        // Uses the same slot as writeLuts, first + 4 * (n - 1), so LUT 2 lands at 3204 on
        // CameraLink. table must hold lutBytes bytes.
        writeImagePages(first + pagesPerLut * lutNumber - pagesPerLut, table, lutBytes, pagesPerLut);
        enableFlashAccess(false);
    } catch (const Common::GeneralException&) {
        enableFlashAccess(false);
        throw;
    }
}

void AtmelFlash::writeColumnDarkOffsetTable(unsigned videoFormat, const std::vector<double>& offsets)
{
    // The base version throws, so only 528-byte pages get past this point.
    if (!columnTablesFit())
        FlashAccess::writeColumnDarkOffsetTable(videoFormat, offsets);
    const auto first = firstPageOf(darkOffsetPageByVideoFormat, videoFormat);
    if (!first)
        COMMON_THROW(QString("Cannot write column FPN dark offset table. Video format 0x%1 is not supported")
                         .arg(videoFormat, 0, 16));
    if (offsets.size() != columns)
        COMMON_THROW(QString("Cannot write column FPN dark offset table. Only %1 offsets were provided but "
                             "2048 are required")
                         .arg(offsets.size()));
    showStatus(QString("Writing flash ... Column fixed pattern noise dark offset table (%1)")
                   .arg(videoFormatName(static_cast<int>(videoFormat))));

    // Values are checked as they are packed. An out-of-range offset at column 500 therefore stops
    // the write after three full pages (396 columns) are already in flash.
    ColumnPageWriter pages(*this, *first);
    for (unsigned c = 1; c <= columns; ++c) {
        const double v = offsets[c - 1];
        // Written this way so that it also rejects NaN, for which both comparisons are false.
        if (!(v > -128 && v < 128))
            COMMON_THROW(
                QString("Failed to save column FPN dark offset data to camera. The offset %1 for column "
                        "%2 is out of range")
                    .arg(realText(v))
                    .arg(c));
        pages.put(columnDarkOffsetWord(v));
    }
    pages.finish();
}

// What tells the two FPN writers apart: the table's key and its texts.
struct AtmelFlash::FpnTable
{
    // Empty when the key has no table; writeFpnTable then throws unsupportedText.
    std::optional<unsigned> firstPage;
    QString unsupportedText;
    QString shortOffsetsText; // with %1 for the count
    QString label;            // in the status text
    QString fileName;
};

void AtmelFlash::writeColumnFpnTable(unsigned videoFormat, const std::vector<double>& gains,
                                     const std::vector<double>& offsets, bool toFlash, bool toFile)
{
    if (!columnTablesFit())
        FlashAccess::writeColumnFpnTable(videoFormat, gains, offsets, toFlash, toFile);
    FpnTable table;
    table.firstPage = firstPageOf(columnFpnPageByVideoFormat, videoFormat);
    table.unsupportedText =
        QString("Cannot write column FPN table. Video format 0x%1 is not supported").arg(videoFormat, 0, 16);
    table.shortOffsetsText =
        QStringLiteral("Cannot write column FPN table. Only %1 offsets were provided but 2048 "
                       "are required");
    // The label and file name are set only for a known format, since nothing is written for an
    // unknown one.
    if (table.firstPage) {
        table.label = videoFormatName(static_cast<int>(videoFormat));
        table.fileName = table.label + QStringLiteral("_cfpn.txt");
    }
    writeFpnTable(table, gains, offsets, toFlash, toFile);
}

void AtmelFlash::writeColumnFpnTableByClock(unsigned clockMHz, const std::vector<double>& gains,
                                            const std::vector<double>& offsets, bool toFlash, bool toFile)
{
    if (!columnTablesFit())
        FlashAccess::writeColumnFpnTableByClock(clockMHz, gains, offsets, toFlash, toFile);
    FpnTable table;
    // An unknown clock still gets a label, but firstPage stays empty and writeFpnTable throws
    // before either is used.
    table.firstPage = firstPageOf(columnFpnPageByClock, clockMHz);
    table.unsupportedText =
        QString("Cannot write column FPN table. Clock frequency \"%1 MHz\" is not supported").arg(clockMHz);
    table.shortOffsetsText = QStringLiteral("Cannot write column FPN table. Only %1 offsets were provided");
    table.label = QString("%1 MHz").arg(clockMHz);
    // The file is named by the clock, for example 30_cfpn.txt, and a relative name like this
    // resolves against the current directory.
    table.fileName = QString("%1_cfpn.txt").arg(clockMHz);
    writeFpnTable(table, gains, offsets, toFlash, toFile);
}

// Checks the key and both counts first, then writes the file, then the flash. The file records
// out-of-range values as NA, while the flash pass throws on them, so a table can reach the file
// and still fail on the camera. With both targets the status reads, for example, Writing
// Flash\File ... Column FPN table (30 MHz).
void AtmelFlash::writeFpnTable(const FpnTable& table, const std::vector<double>& gains,
                               const std::vector<double>& offsets, bool toFlash, bool toFile)
{
    if (!table.firstPage)
        COMMON_THROW(table.unsupportedText);
    if (gains.size() != columns)
        COMMON_THROW(QString("Cannot write column FPN table. Only %1 gains were provided").arg(gains.size()));
    if (offsets.size() != columns)
        COMMON_THROW(table.shortOffsetsText.arg(offsets.size()));
    showStatus(QStringLiteral("Writing ") + (toFlash ? QStringLiteral("Flash") : QString()) +
               (toFlash && toFile ? QStringLiteral("\\") : QString()) +
               (toFile ? QStringLiteral("File") : QString()) + QStringLiteral(" ... Column FPN table (") +
               table.label + QStringLiteral(")"));

    if (toFile) {
        QFile file(table.fileName);
        // Truncate replaces any earlier table of the same name.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            COMMON_THROW(QStringLiteral("Failed to save column FPN data to file. ") +
                         Common::fileErrorText(file.error()));
        QTextStream out(&file);
        out << "Gain,Offset,Dword\n";
        for (unsigned c = 0; c < columns; ++c) {
            const double g = gains[c];
            const double o = offsets[c];
            // Numbers are right-aligned in 12-character fields and commas are not padded; the word
            // follows as 8 uppercase hex digits, for example 0x04200800.
            out << qSetFieldWidth(12) << g << qSetFieldWidth(0) << ',' << qSetFieldWidth(12) << o
                << qSetFieldWidth(0) << ',';
            if (validFpnGain(g) && validFpnOffset(o))
                out << "  0x" << QString("%1").arg(columnFpnWord(g, o), 8, 16, QLatin1Char('0')).toUpper();
            else
                out << "  NA";
            out << '\n';
        }
        out.flush();
        // A disk that fills up must not pass for a saved table.
        if (file.error() != QFileDevice::NoError)
            COMMON_THROW(QStringLiteral("Failed to save column FPN data to file. ") +
                         Common::fileErrorText(file.error()));
        file.close();
    }

    if (!toFlash)
        return;
    ColumnPageWriter pages(*this, *table.firstPage);
    for (unsigned c = 1; c <= columns; ++c) {
        const double o = offsets[c - 1];
        const double g = gains[c - 1];
        // The offset is tested before the gain, so a column with both out of range reports its
        // offset.
        if (!validFpnOffset(o))
            COMMON_THROW(
                QString(
                    "Failed to save column FPN data to camera. The offset %1 for column %2 is out of range")
                    .arg(realText(o))
                    .arg(c));
        if (!validFpnGain(g))
            COMMON_THROW(
                QString("Failed to save column FPN data to camera. The gain %1 for column %2 is out of range")
                    .arg(realText(g))
                    .arg(c));
        pages.put(columnFpnWord(g, o));
    }
    pages.finish();
}

// One kind of neutral column table: where all of them lie, the map of the
// single tables, the page image's word and the texts.
struct AtmelFlash::NeutralTables
{
    // Maps each key to the first page of that key's single table, as the writers above use.
    const std::map<int, unsigned>& pages;
    unsigned allFirstPage;
    unsigned allPageCount;
    // The word repeated through every page image: 0 for dark offsets, and neutralFpnWord for FPN.
    quint32 word;
    const char* statusText;
    std::function<QString(int)> unsupportedText;
};

// Without a key, the whole region of the kind is filled, for example 160 pages from 3392 for dark
// offsets. With a key, only that table's 16 pages are filled. An unlisted key throws before any
// page is sent.
void AtmelFlash::initializeColumnTables(const NeutralTables& tables, std::optional<int> key)
{
    unsigned first = tables.allFirstPage;
    unsigned count = tables.allPageCount;
    if (key) {
        const auto page = firstPageOf(tables.pages, *key);
        if (!page)
            COMMON_THROW(tables.unsupportedText(*key));
        first = *page;
        count = pagesPerColumnTable;
    }
    Common::Buffer image(pageSize);
    image.data();
    image.fill32(tables.word);
    for (unsigned i = 0; i < count; ++i) {
        // Shows the percentage of pages done, so page 8 of 16 shows 50%.
        showStatus(QString("%1%2%").arg(QString::fromLatin1(tables.statusText)).arg(100 * (i + 1) / count));
        writePage(first + i, image.data(), false);
    }
}

void AtmelFlash::initializeColumnDarkOffsetTables(std::optional<int> videoFormat)
{
    // The newer SDI models keep no column tables in these pages.
    if (isNewSdiModelId(static_cast<int>(modelId)))
        return;
    // The base version throws here, so 256-byte pages never reach the initializer.
    if (!columnTablesFit())
        FlashAccess::initializeColumnDarkOffsetTables(videoFormat);
    initializeColumnTables(
        {darkOffsetPageByVideoFormat, allDarkOffsetTablesFirstPage, allDarkOffsetTablePages, 0,
         "Writing Flash ... Initializing column dark offset tables ",
         [](int format) {
             return QString("Cannot initialize column dark offset table. Video format %1 not "
                            "supported")
                 .arg(videoFormatName(format));
         }},
        videoFormat);
}

void AtmelFlash::initializeColumnFpnTables(std::optional<int> videoFormat)
{
    if (isNewSdiModelId(static_cast<int>(modelId)))
        return;
    if (!columnTablesFit())
        FlashAccess::initializeColumnFpnTables(videoFormat);
    initializeColumnTables(
        {columnFpnPageByVideoFormat, allFpnTablesFirstPage, allFpnTablePagesByVideoFormat, neutralFpnWord,
         "Writing Flash ... Initializing column FPN tables ",
         [](int format) {
             return QString("Cannot initialize column FPN table. Video format %1 not supported")
                 .arg(videoFormatName(format));
         }},
        videoFormat);
}

void AtmelFlash::initializeColumnFpnTablesByClock(std::optional<int> clockMHz)
{
    if (!columnTablesFit())
        FlashAccess::initializeColumnFpnTablesByClock(clockMHz);
    initializeColumnTables(
        {columnFpnPageByClock, allFpnTablesFirstPage, allFpnTablePagesByClock, neutralFpnWord,
         "Writing Flash ... Initializing column FPN tables ",
         [](int clock) {
             return QString("Cannot initialize column FPN table. Clock freqency \"%1\" MHz not "
                            "supported")
                 .arg(clock);
         }},
        clockMHz);
}

// The page size and XML limits come from SpansionFlash's own members, not from the Atmel sizes.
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
    // Only the Cxp12M class is accepted, and only the model's XML description is written.
    if (cameraClass != CameraClass::Cxp12M)
        COMMON_THROW(QString("Spansion Flash not present in camera model \"%1\"").arg(model));
    writeModelXmlDescription();
}

} // namespace QuarnCommon
