/*
 * Implements a CoaXPress camera port that moves every byte through the GenTL producer's GCReadPort
 * and GCWritePort, and also acts as the GenApi port through which the camera's GenICam description
 * is read. The constructor calls open. open takes a cached or fetched description, loads it into
 * the node map and reads vendor, model, serial number and firmware version, refusing the camera on
 * any failed check. sendCommand writes a line into the command registers in 4-byte words, then
 * polls the reply registers until an ACK or NAK byte arrives or the deadline passes. GenApi's Read
 * and Write pass through checkRegisterSpace and the optional byte swap before read and write.
 */
#include "quarn_common/camera_port_cxp.h"

#include "Common/common/buffer.h"
#include "Common/common/common_genicam.h"
#include "Common/common/general_exception.h"
#include "Common/common/log.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace QuarnCommon {

namespace {

// The port's records carry the camera port's source file, as every camera
// port's do.
const char* recordFile()
{
    // Built on the first call and kept: ".../quarn_common/camera_port_cxp.cpp" becomes
    // ".../quarn_common/camera_port.cpp", and a path without that name is kept unchanged.
    static const std::string file = [] {
        std::string path = __FILE__;
        const auto at = path.rfind("camera_port_cxp.cpp");
        if (at != std::string::npos)
            path.replace(at, std::string("camera_port_cxp.cpp").size(), "camera_port.cpp");
        return path;
    }();
    return file.c_str();
}

// Passes the rewritten file name and the caller's line to Common::throwError; it is declared
// noreturn, so the callers need no code after it.
[[noreturn]] void logAndThrow(const QString& text, int line)
{
    Common::throwError(text, recordFile(), line);
}
#define CXP_THROW(text) logAndThrow((text), __LINE__)

// present is false and the result empty when the node is missing or is not a string node, because
// the CStringPtr is then invalid.
QString stringFeature(GenApi::CNodeMapRef& map, const char* name, bool& present)
{
    GenApi::CStringPtr feature = map._GetNode(name);
    present = feature.IsValid();
    return present ? QString::fromUtf8(feature->GetValue().c_str()) : QString();
}

// Compared with the producer's vendor and model in getOutputFormats, where a match cuts the link
// counts and speeds offered.
constexpr const char* kTrevixVendor = "Norvale Inc";
constexpr const char* kTrevixModel = "Trevix Core";

} // namespace

// The producer is stored before open runs, because open reads the description through this port
// and therefore through the producer. portName belongs to the base class, so the body sets it.
CameraPortCXP::CameraPortCXP(std::shared_ptr<GenTLProducer> producer, GenTL::PORT_HANDLE portHandle,
                             const QString& portName, const QString& descriptionUrl,
                             const QString& producerVendor, const QString& producerModel)
    : producer(std::move(producer)), portHandle(portHandle), producerVendor(producerVendor),
      producerModel(producerModel)
{
    this->portName = portName;
    open(descriptionUrl);
}

// The node map goes before the producer's share (member order).
CameraPortCXP::~CameraPortCXP() = default;

void CameraPortCXP::open(const QString& descriptionUrl)
{
    try {
        Common::Genicam::checkInstalled(2, 4);
        const auto url = Common::Genicam::parseUrl(descriptionUrl);
        bool fetched = false;
        // fetched reports whether getXml read the text from the camera; its inverse becomes
        // readIdentity's cached flag, and it also decides whether the text is cached below.
        auto text = Common::Genicam::getXml(url, static_cast<GenApi::CPortImpl*>(this), &fetched);
        QString failure;
        try {
            // For a cached text, any refusal or parse failure is caught here and the description
            // is fetched again. For a fetched text, the failure is rethrown to the outer handlers.
            readIdentity(text, !fetched);
        } catch (const Common::GeneralException& e) {
            if (fetched)
                throw;
            failure = QString::fromUtf8(e.message());
        } catch (const std::exception& e) {
            if (fetched)
                throw;
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty()) {
            // A cached description that cannot serve this camera (refused,
            // or not leading to its identity: a file an earlier version
            // wrote, one of another camera under the same name, which reads
            // another vendor or model) is set aside for the camera's own,
            // which replaces it once it serves; the vendor is read first
            // again through that one.
            COMMON_LOG(7, QStringLiteral("GenICam: cached description \"%1.xml\" not used: %2")
                              .arg(url->fileBaseName, failure));
            // readIdentity only overwrites features it finds, so anything taken from the set-aside
            // text is cleared before the second pass.
            deviceVendorName.clear();
            modelName.clear();
            serialNumber.clear();
            firmwareVersion = 0;
            // fetchXml goes to the camera itself; a failure of the second readIdentity is not
            // caught here.
            text = Common::Genicam::fetchXml(url, static_cast<GenApi::CPortImpl*>(this));
            fetched = true;
            readIdentity(text, false);
        }
        // Cached only once the whole identity has been read through it.
        if (fetched)
            Common::Genicam::cacheXml(url, text);
        // Runs only after the full identity is known, because the decision depends on the model,
        // the serial number and the firmware version together.
        if (!supportsSendCommand(modelName, serialNumber, firmwareVersion)) {
            CXP_THROW(QStringLiteral("Camera \"%1\" was ignored because it's firmware does not support the "
                                     "\"sendCommand\" feature")
                          .arg(getDescription()));
        }
    } catch (const Common::GeneralException& e) {
        // Every failure, including those raised inside readIdentity, leaves through fail with the
        // port name in front, e.g. "<port> : Found camera from other vendor ...".
        fail(portName + QStringLiteral(" : ") + QString::fromUtf8(e.message()));
    } catch (const std::exception& e) {
        fail(portName + QStringLiteral(" : ") + QString::fromUtf8(e.what()));
    }
}

void CameraPortCXP::readIdentity(const std::shared_ptr<Common::Buffer>& text, bool cached)
{
    // With a cached text, the error is thrown without a log record, because open logs its own line
    // for that case. With a fetched text, it is logged like any other failure.
    const auto refuse = [&](const QString& why, int line) {
        if (cached)
            Common::throwUnlogged(why, recordFile(), line);
        logAndThrow(why, line);
    };
    // The old map is destroyed before the new one is built, so a second pass starts from an empty
    // map named "Device".
    nodeMap.reset();
    nodeMap = std::make_unique<GenApi::CNodeMapRef>("Device");
    const char* xml = reinterpret_cast<const char*>(text->data());
    // strnlen stops at the first zero byte or at the buffer's end, whichever comes first: a
    // 100-byte buffer whose text ends at byte 80 loads 80 bytes.
    nodeMap->_LoadXMLFromString(GenApi::gcstring(std::string(xml, strnlen(xml, text->size()))));
    nodeMap->_Connect(this);

    // The vendor first: another vendor's camera is left before anything
    // else of it is read.
    bool present = false;
    QString value = stringFeature(*nodeMap, "DeviceVendorName", present);
    if (present)
        deviceVendorName = value;
    // An empty name, as after open cleared it and the feature was missing, fails the prefix test
    // too.
    if (!deviceVendorName.startsWith(QStringLiteral("Norvale")))
        refuse(QStringLiteral("Found camera from other vendor \"%1\"").arg(deviceVendorName), __LINE__);
    value = stringFeature(*nodeMap, "DeviceModelName", present);
    if (present)
        modelName = value;
    if (!isCoaXPressModel(modelName))
        refuse(QStringLiteral("Unexpectedly found non-CoaXPress Norvale camera \"%1\"").arg(modelName),
               __LINE__);
    value = stringFeature(*nodeMap, "DeviceID", present);
    if (present)
        serialNumber = value.toUpper();
    value = stringFeature(*nodeMap, "DeviceFirmwareVersion", present);
    if (present) {
        bool ok = false;
        // Decimal only: "5" gives 5, while "5.1" or "0x5" fail toUInt and store 0.
        const unsigned version = value.toUInt(&ok, 10);
        firmwareVersion = ok ? version : 0;
    }
}

bool CameraPortCXP::synchronize()
{
    return true;
}

bool CameraPortCXP::sendCommand(const QString& command, QString* reply, bool dropCR)
{
    QString shown = command;
    QByteArray line = command.toLatin1();
    // "cam" is shown as "cam" and sent as "cam" plus CR; "cam" plus CR is sent as it is and shown
    // without the CR.
    if (command.endsWith(QLatin1Char(kCR)))
        shown.chop(1);
    else
        line.append(kCR);

    if (!supportsSendCommand(modelName, serialNumber, firmwareVersion)) {
        fail(
            QStringLiteral("%1 : Can't send command \"%2\" to camera. Firmware is obsolete. Please update to "
                           "version 5 or later.")
                .arg(portName, shown));
    }
    // kMaxLineLength includes the CR: 11 characters plus CR make 12 bytes and pass, 12 plus CR
    // make 13 and fail.
    if (line.size() > kMaxLineLength)
        fail(QStringLiteral("%1 : Camera command \"%2\" is too long").arg(portName, shown));

    // Each register word holds its bytes in line order from its lowest byte.
    for (int at = 0; at < line.size(); at += 4) {
        // The last word is zero-padded. A 6-byte line goes out as a full word at kCommandAddress
        // and a word at kCommandAddress + 4 holding 2 bytes and two zeros.
        char word[4] = {};
        std::memcpy(word, line.constData() + at,
                    static_cast<std::size_t>(std::min(4, int(line.size()) - at)));
        write(word, 4, kCommandAddress + static_cast<unsigned>(at));
    }
    if (reply)
        reply->clear();

    // A word still 0 has not been written by the camera yet: read it again,
    // pausing between reads, until the command's first-byte time-out has
    // passed since the line was written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(commandTimeout(shown));
    // Built once because both the deadline case and the case of all words read without an ACK
    // report it.
    const QString unanswered =
        QStringLiteral("%1 : Camera command \"%2\" not acknowledged by camera").arg(portName, shown);
    // Word i lies at kReplyAddress + 4 * i, so word 2 is at kReplyAddress + 8. The one deadline
    // covers all words, not each word.
    for (unsigned i = 0; i < kReplyWords; ++i) {
        const unsigned address = kReplyAddress + 4 * i;
        unsigned char bytes[4] = {};
        for (;;) {
            // read ignores its time-out argument, so each poll is a single producer call.
            std::memcpy(bytes, read(4, 1000, address)->data(), 4);
            if (bytes[0] || bytes[1] || bytes[2] || bytes[3])
                break;
            if (std::chrono::steady_clock::now() >= deadline)
                fail(unanswered);
            std::this_thread::sleep_for(std::chrono::milliseconds(kReplyPollMs));
        }
        // Bytes are taken from the lowest. A NAK anywhere fails the command, an ACK returns at
        // once, zero bytes are skipped and other bytes join the reply. Example: O, K, CR, ACK
        // gives "OK" plus CR, or "OK" when dropCR is set.
        for (const unsigned char byte : bytes) {
            if (byte == static_cast<unsigned char>(kNAK))
                failRejected(shown);
            if (byte == static_cast<unsigned char>(kACK))
                return true;
            if (byte == 0)
                continue;
            // dropCR removes every CR, not only a trailing one.
            if (reply && !(dropCR && byte == static_cast<unsigned char>(kCR)))
                reply->append(QChar::fromLatin1(static_cast<char>(byte)));
        }
    }
    fail(unanswered);
}

// For 8 and then 10 bits: a 12M-family model on the kTrevixVendor/kTrevixModel producer gets 1 and
// 2 links at speed 3 (4 formats in all). On any other producer it also gets 4 links at 3 and 1, 2
// and 4 links at 6 (12 formats). Other models get 1 and 2 links at 3 (4 formats).
OutputFormatList CameraPortCXP::getOutputFormats()
{
    const bool trevix =
        producerVendor == QLatin1String(kTrevixVendor) && producerModel == QLatin1String(kTrevixModel);
    const int maxLinks = trevix ? 2 : 4;
    const bool family12M = is12MFamilyModel(modelName);
    auto list = std::make_shared<std::list<std::shared_ptr<OutputFormat>>>();
    const auto add = [&](int bits, int links, int speed) {
        list->push_back(std::make_shared<OutputFormat>(bits, OutputFormat::CxpLinks(links, speed)));
    };
    for (const int bits : {8, 10}) {
        add(bits, 1, 3);
        add(bits, 2, 3);
        if (family12M) {
            if (maxLinks == 4)
                add(bits, 4, 3);
            if (!trevix) {
                add(bits, 1, 6);
                add(bits, 2, 6);
                add(bits, 4, 6);
            }
        }
    }
    return list;
}

// Upper-case hex without padding: "read", 4 and 0x9000000C give "GenTL: Failed to read 4 byte(s)
// at address 0x9000000C".
QString CameraPortCXP::transferFailure(const char* verb, unsigned length, unsigned address)
{
    return QStringLiteral("GenTL: Failed to %1 %2 byte(s) at address 0x%3")
        .arg(QLatin1String(verb))
        .arg(length)
        .arg(QString::number(address, 16).toUpper());
}

// If GCGetLastError succeeds, the producer's text follows the location; if it fails, that call's
// own status number is shown.
void CameraPortCXP::failTransfer(const char* verb, unsigned length, unsigned address)
{
    GenTL::GC_ERROR code = 0;
    // One zero byte beyond the size given, so a producer that fills the
    // whole buffer cannot make us read past it.
    char text[513] = {};
    size_t size = 512;
    const GenTL::GC_ERROR status = producer->GCGetLastError(&code, text, &size);
    text[512] = '\0';
    const QString where = transferFailure(verb, length, address);
    if (status == GenTL::GC_ERR_SUCCESS)
        fail(where + QStringLiteral(". ") + QString::fromLatin1(text));
    fail(where + QStringLiteral(" (GC_ERROR: %1).").arg(status));
}

std::shared_ptr<Common::Buffer> CameraPortCXP::read(unsigned length, unsigned /*timeoutMs*/, unsigned address)
{
    auto buffer = Common::Buffer::create(length);
    // A null buffer is reported before the producer is called.
    if (!buffer)
        COMMON_THROW(QStringLiteral("Out of memory"));
    // size goes in as the request and comes back as the count the producer moved.
    size_t size = length;
    if (producer->GCReadPort(portHandle, address, buffer->data(), &size) != GenTL::GC_ERR_SUCCESS)
        failTransfer("read", length, address);
    // A read gives every byte asked for or fails: the rest would be unset.
    if (size != length) {
        fail(transferFailure("read", length, address) +
             QStringLiteral(" (%1 byte(s) read).").arg(static_cast<qulonglong>(size)));
    }
    return buffer;
}

void CameraPortCXP::write(const char* data, unsigned length, unsigned address)
{
    size_t size = length;
    if (producer->GCWritePort(portHandle, address, data, &size) != GenTL::GC_ERR_SUCCESS)
        failTransfer("write", length, address);
    // A write takes every byte given or fails: the camera would keep the
    // rest of a flash or EEPROM page as it was.
    if (size != length) {
        fail(transferFailure("write", length, address) +
             QStringLiteral(" (%1 byte(s) written).").arg(static_cast<qulonglong>(size)));
    }
}

void CameraPortCXP::writeString(const QString& /*text*/)
{
    fail(portName + QStringLiteral(" : Function not supported"));
}

InterfaceType CameraPortCXP::getInterfaceType()
{
    return InterfaceType::CoaXPress;
}

void CameraPortCXP::setBaudRate(int /*baudRate*/) {}

void CameraPortCXP::flush() {}

// The missing node map and the missing feature are raised inside the try, so they get the same
// prefix as GenApi's own errors, e.g. "<port> : Cannot enable acquisition. Feature not
// supported.".
void CameraPortCXP::setAcquisitionEnabled(bool enable)
{
    const QString prefix = portName + (enable ? QStringLiteral(" : Cannot enable acquisition. ")
                                              : QStringLiteral(" : Cannot disable acquisition. "));
    try {
        if (!nodeMap)
            CXP_THROW(QStringLiteral("Camera not connected."));
        GenApi::CCommandPtr command = nodeMap->_GetNode(enable ? "AcquisitionStart" : "AcquisitionStop");
        if (command.IsValid()) {
            command->Execute(true);
            return;
        }
        CXP_THROW(QStringLiteral("Feature not supported."));
    } catch (const Common::GeneralException& e) {
        fail(prefix + QString::fromUtf8(e.message()));
    } catch (const std::exception& e) {
        fail(prefix + QString::fromUtf8(e.what()));
    }
}

void CameraPortCXP::setSwapEndianess(GenApi::EYesNo value)
{
    swapEndianess = value;
}

// The 5000 time-out is not used by read. With swapEndianess Yes, swapBytes32 runs on the whole
// buffer before it is copied out.
void CameraPortCXP::Read(void* buffer, int64_t address, int64_t length)
{
    checkRegisterSpace("read", address, length);
    const auto data = read(static_cast<uint32_t>(length), 5000, static_cast<uint32_t>(address));
    if (swapEndianess == GenApi::Yes)
        data->swapBytes32();
    if (length > 0)
        std::memcpy(buffer, data->data(), static_cast<std::size_t>(length));
}

// The copy keeps the swap away from the caller's buffer; the swap happens before the write, as in
// Read after the read.
void CameraPortCXP::Write(const void* buffer, int64_t address, int64_t length)
{
    checkRegisterSpace("write", address, length);
    const uint32_t size = static_cast<uint32_t>(length);
    auto data = Common::Buffer::create(size);
    if (!data)
        COMMON_THROW(QStringLiteral("Out of memory"));
    if (size)
        std::memcpy(data->data(), buffer, size);
    if (swapEndianess == GenApi::Yes)
        data->swapBytes32();
    write(reinterpret_cast<const char*>(data->data()), size, static_cast<uint32_t>(address));
}

// A CoaXPress camera's registers lie in a 32-bit space. A description may
// name a register beyond it (GenICam addresses are 64-bit): that register
// fails when it is read, instead of its address being cut to another one.
void CameraPortCXP::checkRegisterSpace(const char* verb, int64_t address, int64_t length)
{
    constexpr int64_t kRegisterSpace = int64_t(1) << 32;
    // Written as length <= space - address, so address + length is never formed. Address
    // 0xFFFFFFFC with length 4 passes; with length 8 it fails.
    if (address >= 0 && length >= 0 && address < kRegisterSpace && length <= kRegisterSpace - address)
        return;
    fail(QStringLiteral("GenTL: Failed to %1 %2 byte(s) at address 0x%3 (outside the 32-bit register space).")
             .arg(QLatin1String(verb))
             .arg(static_cast<qlonglong>(length))
             .arg(QString::number(static_cast<quint64>(address), 16).toUpper()));
}

GenApi::EAccessMode CameraPortCXP::GetAccessMode() const
{
    return GenApi::RW;
}

GenApi::EYesNo CameraPortCXP::GetSwapEndianess()
{
    return swapEndianess;
}

} // namespace QuarnCommon
