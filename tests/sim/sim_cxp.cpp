#include "tests/sim/sim_cxp.h"

#include "tests/sim/sim_config.h"
#include "tests/sim/sim_eeprom.h"
#include "tests/sim/sim_flash.h"
#include "tests/sim/sim_zip.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace CamSim {

namespace {

// End of the identity block that starts at CxpAddress::vendorName; a read must lie wholly inside
// it.
constexpr uint64_t kIdentityEnd = 0x20C0;

// Takes the same values as yesNo, but names the gentl key in its error.
bool yes(const std::string& key, const std::string& value)
{
    if (const std::optional<bool> on = yesNo(value))
        return *on;
    throw std::runtime_error("gentl." + key + ": not a yes/no value: " + value);
}

std::vector<std::string> urlList(const std::string& value)
{
    std::vector<std::string> urls;
    std::istringstream list(value);
    std::string item;
    while (std::getline(list, item, ',')) {
        const auto begin = item.find_first_not_of(" \t");
        const auto end = item.find_last_not_of(" \t");
        if (begin != std::string::npos)
            urls.push_back(item.substr(begin, end - begin + 1));
    }
    if (urls.size() == 1 && urls[0] == "none")
        urls.clear();
    if (urls.size() > 2)
        throw std::runtime_error("gentl.urls: at most two locations");
    for (const std::string& url : urls)
        if (url != "local" && url.rfind("http://", 0) != 0)
            throw std::runtime_error("gentl.urls: not local, none or an http:// location: " + url);
    return urls;
}

// Each key sets one field of `options`; an unknown key or a bad value throws std::runtime_error,
// leaving the fields set before it.
void applyOption(CxpOptions& options, const std::string& key, const std::string& value)
{
    if (key == "interface") {
        std::size_t used = 0;
        int index = -1;
        try {
            // A parse failure leaves index at -1, so it ends in the range error; "3x" fails
            // because used stops short of the text's end.
            index = std::stoi(value, &used);
        } catch (const std::exception&) {
        }
        if (index < 0 || index > 15 || used != value.size())
            throw std::runtime_error("gentl.interface: not an interface number 0 to 15: " + value);
        options.interfaceIndex = index;
    } else if (key == "description") {
        if (value != "xml" && value != "zip")
            throw std::runtime_error("gentl.description: xml or zip, not " + value);
        options.description = value;
    } else if (key == "description_fault") {
        const auto& faults = cxpDescriptionFaults();
        if (value != "none" && std::find(faults.begin(), faults.end(), value) == faults.end())
            throw std::runtime_error("gentl.description_fault: unknown fault " + value);
        // "none" is kept as an empty string, which counts as no fault.
        options.descriptionFault = value == "none" ? std::string() : value;
    } else if (key == "file") {
        options.fileName = value;
    } else if (key == "urls") {
        options.urls = urlList(value);
    } else if (key == "device_vendor") {
        options.deviceVendor = value;
    } else if (key == "fail_id") {
        options.failId = yes(key, value);
    } else if (key == "empty_url") {
        options.emptyUrl = yes(key, value);
    } else if (key == "url_size" || key == "url_count") {
        // Parsed with base 0, so hex is accepted; used stays 0 when stoull throws. url_count must
        // fit the 32 bits it is cast to.
        std::size_t used = 0;
        unsigned long long number = 0;
        try {
            number = std::stoull(value, &used, 0);
        } catch (const std::exception&) {
        }
        if (used == 0 || used != value.size() || (key == "url_count" && number > 0xFFFFFFFFull))
            throw std::runtime_error("gentl." + key + ": not a number: " + value);
        if (key == "url_size")
            options.urlSize = number;
        else
            options.urlCount = static_cast<uint32_t>(number);
    } else if (key == "fail_registers") {
        options.failRegisters = yes(key, value);
    } else if (key == "short_reads") {
        options.shortReads = yes(key, value);
    } else if (key == "short_writes") {
        options.shortWrites = yes(key, value);
    } else if (key == "fail_tl_close") {
        options.failTlClose = yes(key, value);
    } else if (key == "fail_last_error") {
        options.failLastError = yes(key, value);
    } else if (key == "producer_vendor") {
        options.producerVendor = value;
    } else if (key == "producer_model") {
        options.producerModel = value;
    } else {
        throw std::runtime_error("unknown key gentl." + key);
    }
}

// Uppercase hex with no prefix: 4096 gives "1000".
std::string hex(uint64_t value)
{
    std::ostringstream text;
    text << std::uppercase << std::hex << value;
    return text.str();
}

// Writes `text` at its field's offset in the block, cut to `field` bytes; the rest of the field
// keeps the block's zeros, so a 40-character model shows its first 32.
void putText(std::string& block, uint64_t address, std::size_t field, const std::string& text)
{
    const std::size_t at = static_cast<std::size_t>(address - CxpAddress::vendorName);
    block.replace(at, std::min(field, text.size()), text.substr(0, field));
}

} // namespace

// Applies the option to a throwaway set of options only for its checks: it returns normally or
// throws as applyOption does.
void checkCxpOption(const std::string& key, const std::string& value)
{
    CxpOptions options;
    applyOption(options, key, value);
}

CxpOptions cxpOptions(const CameraConfig& config)
{
    CxpOptions options;
    for (const auto& [key, value] : config.gentl)
        applyOption(options, key, value);
    return options;
}

// The EEPROM pointer and its geometry are taken from the camera's model once, here, and the
// description blob is built once from the options in force now.
CxpDevice::CxpDevice(std::shared_ptr<Camera> camera, CxpOptions options)
    : cam(std::move(camera)), opts(std::move(options)), eeprom(&eepromOf(*cam))
{
    eeprom->setGeometryForModel(cam->identity().model);
    const std::string xml = cxpDescriptionXml(opts.descriptionFault);
    if (opts.description == "zip")
        blob = makeZip({{opts.fileName + ".xml", xml, true}});
    else
        blob = xml;
}

namespace {

// Where the camera keeps what a firmware update writes: the local location
// in an EEPROM region, the description in flash pages (the 12M family has
// its own layout).
struct UpdateLayout
{
    // First EEPROM page of the stored location text and how many pages it may span.
    unsigned locationPage;
    unsigned locationPages;
    // First flash page of a stored description and the most pages read for it.
    unsigned xmlFirstPage;
    unsigned xmlMaxPages;
};

// Any model whose name contains "12M" gets the first layout; every other model the second.
UpdateLayout updateLayout(const std::string& model)
{
    if (model.find("12M") != std::string::npos)
        return {320, 2, 0xFE00, 512};
    return {193, 8, 3072, 256};
}

} // namespace

// Reads the location region and keeps bytes up to the first 0 or 0xFF; only text starting "Local:"
// counts, else an empty string means none is stored.
std::string CxpDevice::storedLocation() const
{
    const UpdateLayout layout = updateLayout(cam->identity().model);
    const std::vector<uint8_t> region = eeprom->pages(layout.locationPage, layout.locationPages);
    std::string text;
    for (const uint8_t byte : region) {
        if (byte == 0 || byte == 0xFF)
            break;
        text.push_back(static_cast<char>(byte));
    }
    return text.rfind("Local:", 0) == 0 ? text : std::string();
}

// Appends consecutive flash pages from xmlFirstPage until one is absent or xmlMaxPages are read;
// no pages at all gives none, so descriptionBlob falls back to the built blob.
std::optional<std::string> CxpDevice::storedDescription() const
{
    const UpdateLayout layout = updateLayout(cam->identity().model);
    const auto flash = flashOf(*cam);
    std::string xml;
    for (unsigned page = layout.xmlFirstPage; page < layout.xmlFirstPage + layout.xmlMaxPages; ++page) {
        const auto stored = flash->page(page);
        if (!stored)
            break;
        xml.append(stored->begin(), stored->end());
    }
    if (xml.empty())
        return std::nullopt;
    return xml;
}

std::string CxpDevice::descriptionBlob() const
{
    if (auto stored = storedDescription())
        return *stored;
    return blob;
}

// A stored location comes first, then the option locations, with "local" expanded to
// "Local:name.ext;address;size?SchemaVersion=1.1.0", address and size in hex and the size that of
// the built blob: fileName "cam", xml, a 4096-byte blob gives
// "Local:cam.xml;<address>;1000?SchemaVersion=1.1.0".
std::vector<std::string> CxpDevice::urls() const
{
    std::vector<std::string> result;
    const std::string stored = storedLocation();
    if (!stored.empty())
        result.push_back(stored);
    for (const std::string& url : opts.urls) {
        if (url == "local")
            result.push_back("Local:" + opts.fileName + "." + opts.description + ";" +
                             hex(CxpAddress::description) + ";" + hex(blob.size()) + "?SchemaVersion=1.1.0");
        else
            result.push_back(url);
    }
    if (!stored.empty() && result.size() > 1)
        result.erase(result.begin() + 1); // the stored location replaces the camera file's first
    return result;
}

bool CxpDevice::readRegister(uint64_t address, void* data, std::size_t length)
{
    // A length that wraps the 64-bit address makes end smaller than address and the read fails.
    const uint64_t end = address + length;
    if (end < address)
        return false;
    // The whole read must lie inside the commandReplyWords four-byte words of the reply window.
    if (address >= CxpAddress::commandReply &&
        end <= CxpAddress::commandReply + CxpAddress::commandReplyWords * 4) {
        readReply(address, data, length);
        return true;
    }
    if (address >= CxpAddress::description && address < CxpAddress::eepromWindow - 0x10000000) {
        // Fetched on every read, so a description written to flash shows at once; a read past its
        // end fails, and each successful read is counted as DescriptionReads.
        const std::string description = descriptionBlob();
        if (end > CxpAddress::description + description.size())
            return false;
        std::memcpy(data, description.data() + (address - CxpAddress::description), length);
        std::lock_guard<std::mutex> lock(mutex);
        ++counters["DescriptionReads"];
        return true;
    }
    if (address >= CxpAddress::vendorName && end <= kIdentityEnd) {
        const Identity identity = cam->identity();
        std::string version = "0";
        // The identity keeps the version as hex text but the register shows it in decimal: "40"
        // becomes "64"; text that does not parse shows "0".
        try {
            version = std::to_string(std::stoul(identity.version, nullptr, 16));
        } catch (const std::exception&) {
        }
        std::string block(kIdentityEnd - CxpAddress::vendorName, '\0');
        putText(block, CxpAddress::vendorName, 32, opts.deviceVendor);
        putText(block, CxpAddress::modelName, 32, identity.model);
        putText(block, CxpAddress::firmwareVersion, 32, version);
        putText(block, CxpAddress::deviceId, 16, identity.serial);
        std::memcpy(data, block.data() + (address - CxpAddress::vendorName), length);
        return true;
    }
    if (address == CxpAddress::changingLength && length == 8) {
        std::lock_guard<std::mutex> lock(mutex);
        // Successive reads alternate 32 and 2^62, starting with 32.
        const uint64_t value = counters["ChangingLengthReads"]++ % 2 == 0 ? 32 : uint64_t(1) << 62;
        std::memcpy(data, &value, 8);
        return true;
    }
    if ((address == CxpAddress::acquisitionStart || address == CxpAddress::acquisitionStop) && length == 4) {
        std::memset(data, 0, 4);
        return true;
    }
    // Flash and EEPROM windows get the address cut to 32 bits, as their simulators take it.
    if (address >= CxpAddress::flashWindow && end <= CxpAddress::eepromWindow)
        return flashOf(*cam)->readRegister(static_cast<uint32_t>(address), data, length);
    if (address >= CxpAddress::eepromWindow && end <= 0x90000000ULL)
        return eeprom->readRegister(static_cast<uint32_t>(address), static_cast<uint8_t*>(data), length);
    return false;
}

// Bytes land at their offset in lineBytes, whose size stays fixed; nothing goes to the camera
// until a CR is in the buffer. Then the line up to its first CR is sent, the whole buffer is kept
// for lastLineWords and zeroed, and the old reply is cleared so reads during the camera's work see
// zeros.
void CxpDevice::writeCommandWord(uint64_t address, const void* data, std::size_t length)
{
    std::string line;
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::memcpy(lineBytes.data() + (address - CxpAddress::commandLine), data, length);
        const auto cr = lineBytes.find(kCR);
        if (cr == std::string::npos)
            return;
        line = lineBytes.substr(0, cr + 1);
        takenLine = lineBytes;
        lineBytes.assign(lineBytes.size(), '\0');
        replyBytes.clear();
        replyEndless = false;
    }
    // The camera answers outside our lock; its answer is taken in whole. The
    // channel is no serial line: the camera hears it at whatever rate it
    // keeps, which is then the rate of its line-rate mode.
    const std::vector<Output> outputs = cam->receive(line, cam->baudRate());
    std::string bytes;
    std::chrono::microseconds delay{0};
    bool endless = false;
    // Answers for one line are merged: bytes joined in order, the longest delay kept, and endless
    // if any of them is.
    for (const Output& output : outputs) {
        bytes += output.bytes;
        delay = std::max(delay, output.delay);
        endless = endless || output.endless;
    }
    std::lock_guard<std::mutex> lock(mutex);
    replyBytes = bytes;
    replyDue = std::chrono::steady_clock::now() + delay;
    replyEndless = endless;
}

void CxpDevice::readReply(uint64_t address, void* data, std::size_t length)
{
    // Zeros first, so a read before replyDue, or past the reply's end when it is not endless,
    // returns zeros; an endless reply reads 'x' past its end. Reply "OK\r" read as 8 bytes gives
    // three bytes, then zeros.
    std::memset(data, 0, length);
    std::lock_guard<std::mutex> lock(mutex);
    if (std::chrono::steady_clock::now() < replyDue)
        return;
    const std::size_t at = static_cast<std::size_t>(address - CxpAddress::commandReply);
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t index = at + i;
        if (index < replyBytes.size())
            static_cast<char*>(data)[i] = replyBytes[index];
        else if (replyEndless)
            static_cast<char*>(data)[i] = 'x';
    }
}

bool CxpDevice::writeRegister(uint64_t address, const void* data, std::size_t length)
{
    const uint64_t end = address + length;
    if (end < address)
        return false;
    if (address >= CxpAddress::commandLine && end <= CxpAddress::commandReply) {
        writeCommandWord(address, data, length);
        return true;
    }
    if ((address == CxpAddress::acquisitionStart || address == CxpAddress::acquisitionStop) && length == 4) {
        uint32_t value = 0;
        std::memcpy(&value, data, 4);
        // Only the value 1 is counted; any other value is accepted without counting.
        if (value == 1) {
            std::lock_guard<std::mutex> lock(mutex);
            ++counters[address == CxpAddress::acquisitionStart ? "AcquisitionStart" : "AcquisitionStop"];
        }
        return true;
    }
    if (address >= CxpAddress::flashWindow && end <= CxpAddress::eepromWindow) {
        // Held first, so a page-number write returns only after the page's line time, before the
        // flash takes it.
        holdForPage(address, length);
        return flashOf(*cam)->writeRegister(static_cast<uint32_t>(address), data, length);
    }
    if (address >= CxpAddress::eepromWindow && end <= 0x90000000ULL)
        return eeprom->writeRegister(static_cast<uint32_t>(address), static_cast<const uint8_t*>(data),
                                     length);
    return false;
}

// Writes starting exactly at flashPageData add their length to pageBytes; a four-byte write to
// flashPageNumber totals them plus its own 4, resets the count and sleeps for that total's page
// time: 256 data bytes then the number wait pageTime(260). Other flash writes do neither.
void CxpDevice::holdForPage(uint64_t address, std::size_t length)
{
    std::size_t wireBytes = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (address == CxpAddress::flashPageData) {
            pageBytes += length;
            return;
        }
        if (address != CxpAddress::flashPageNumber || length != 4)
            return;
        wireBytes = pageBytes + length;
        pageBytes = 0;
    }
    // The page-number write is where the camera takes the page: the host's
    // write returns only when the camera has it, as a serial page frame's
    // answer comes only then. Outside the lock, so that the test's view of the
    // device is never held up.
    const auto hold = cam->pageTime(wireBytes);
    if (hold.count() > 0)
        std::this_thread::sleep_for(hold);
}

// Same checks as the camera file; the blob built in the constructor is kept, while urls uses the
// new file name and description at once.
void CxpDevice::setOption(const std::string& key, const std::string& value)
{
    applyOption(opts, key, value);
}

// The whole line buffer as last taken, including any bytes after its CR.
std::string CxpDevice::lastLineWords() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return takenLine;
}

// A name never counted reads 0 and adds no entry.
int CxpDevice::counter(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = counters.find(name);
    return found == counters.end() ? 0 : found->second;
}

} // namespace CamSim
