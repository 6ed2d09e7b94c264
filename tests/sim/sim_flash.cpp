/*
 * Simulates a camera's flash page store, fed in two ways: serial page frames, which takeFrame cuts
 * by length and checks by CRC, and register writes, where the data window is committed when a page
 * number is written while the access register holds the guard word. Both paths end in storePage,
 * which keeps the page under its number and logs the order it came in; failures only raise the
 * rejected count. One mutex guards all state, and storePage expects it held. The frame hook and
 * flashOf attach one SimFlash to each camera and fit its page size to the camera's model each time
 * it is fetched.
 */
#include "tests/sim/sim_flash.h"

#include "quarn_common/quarn_constants.h"

#include <algorithm>
#include <cstring>

namespace CamSim {

namespace {

// The register window: reads and writes match only these exact addresses, each with the length its
// branch checks.
constexpr std::uint32_t accessRegisterAddress = 0x70000000;
constexpr std::uint32_t pageNumberRegisterAddress = 0x70000004;
constexpr std::uint32_t pageDataRegisterAddress = 0x70000008;

// Reads four bytes most significant first, as frames carry their page number and CRC; bytes 00 00
// 01 02 give 258.
std::uint32_t bigEndian(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
           bytes[3];
}

} // namespace

// The data window starts zeroed and one page long.
SimFlash::SimFlash(unsigned pageSize) : size(pageSize), dataWindow(pageSize) {}

void SimFlash::setPageSize(unsigned pageSize)
{
    std::lock_guard<std::mutex> lock(mutex);
    size = pageSize;
    // Resizing zeroes the whole window, so register data written before a size change is lost;
    // pages already stored keep their old length.
    dataWindow.assign(pageSize, 0);
}

unsigned SimFlash::pageSize() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return size;
}

std::uint32_t SimFlash::crc(const std::uint8_t* bytes, std::size_t length, std::uint32_t seed)
{
    std::uint32_t value = seed;
    // Each byte enters the top eight bits and is shifted out one bit at a time; with no bytes the
    // seed comes back unchanged.
    for (std::size_t i = 0; i < length; ++i) {
        value ^= std::uint32_t(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
    }
    return value;
}

SimFlash::Take SimFlash::takeFrame(std::string_view input, std::size_t& consumed, char& reply)
{
    // A partial lead-in counts: input "," or ",," is compared with as many lead-in bytes, so a
    // frame still arriving is not taken for other traffic; empty input is never a frame.
    const std::size_t head = std::min(input.size(), leadInSize);
    if (head == 0 || input.substr(0, head) != std::string_view(leadIn, head))
        return Take::NotFlash;

    std::lock_guard<std::mutex> lock(mutex);
    // After the lead-in come a 4-byte page number, the page data and a 4-byte CRC, then one CR:
    // with 528-byte pages a frame takes 4 + 536 + 1 = 541 bytes, with 256-byte pages 269.
    const std::size_t frame = size + 8;
    const std::size_t whole = leadInSize + frame + 1;
    if (input.size() < whole)
        return Take::NeedMore;
    // Consumed is set before any check, so a frame with a bad CR or CRC is still removed whole and
    // answered with the reject byte.
    consumed = whole;

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data()) + leadInSize;
    const std::uint32_t number = bigEndian(bytes);
    const bool framed = input[whole - 1] == '\r';
    // The CRC covers the page number and the data, size + 4 bytes, and is compared with the
    // big-endian word right after them.
    const bool crcGood =
        crc(bytes, size + 4, QuarnCommon::Constants::kFlashPageCrcSeed) == bigEndian(bytes + 4 + size);
    // The chain stops at the first failure, so storePage runs only for a frame with both a CR and
    // a good CRC.
    if (!framed || !crcGood || !storePage(number, bytes + 4)) {
        ++rejected;
        reply = rejectByte;
    } else {
        reply = acceptByte;
    }
    return Take::Frame;
}

// Needs the mutex held. The page set by rejectPage fails; any other number written twice replaces
// its stored bytes but appears twice in accepted.
bool SimFlash::storePage(std::uint32_t number, const std::uint8_t* data)
{
    if (pageToReject && *pageToReject == number)
        return false;
    pages[number].assign(data, data + size);
    accepted.push_back(number);
    return true;
}

bool SimFlash::writeRegister(std::uint32_t address, const void* data, std::size_t length)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (address == accessRegisterAddress && length == 4) {
        std::memcpy(&accessRegister, data, 4);
        return true;
    }
    // A shorter write fills only the start of the window, and later bytes keep what they held; a
    // write longer than a page falls through and is refused.
    if (address == pageDataRegisterAddress && length <= size) {
        std::memcpy(dataWindow.data(), data, length);
        return true;
    }
    if (address == pageNumberRegisterAddress && length == 4) {
        // Writing the page number commits the data window, but only while
        // the tools have opened flash access.
        std::uint32_t number;
        // The number is taken in the host's own byte order, unlike the big-endian number in a
        // serial frame.
        std::memcpy(&number, data, 4);
        // A commit without the guard word, or for the page set to be rejected, counts as rejected
        // yet still returns true, since the address was handled.
        if (accessRegister != QuarnCommon::Constants::kFlashAccessGuardWord ||
            !storePage(number, dataWindow.data()))
            ++rejected;
        return true;
    }
    return false;
}

bool SimFlash::readRegister(std::uint32_t address, void* data, std::size_t length)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (address == accessRegisterAddress && length == 4) {
        std::memcpy(data, &accessRegister, 4);
        return true;
    }
    // Only the access register reads back; the page registers answer false.
    return false;
}

std::optional<std::vector<std::uint8_t>> SimFlash::page(std::uint32_t number) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = pages.find(number);
    if (it == pages.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::uint8_t> SimFlash::bytesOf(std::uint32_t firstPage, unsigned pageCount) const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::uint8_t> bytes;
    // Gives up with an empty result as soon as one page in the run is missing; a pageCount of 0
    // also gives empty.
    for (unsigned i = 0; i < pageCount; ++i) {
        const auto it = pages.find(firstPage + i);
        if (it == pages.end())
            return {};
        bytes.insert(bytes.end(), it->second.begin(), it->second.end());
    }
    return bytes;
}

std::vector<std::uint16_t> SimFlash::entries16(std::uint32_t firstPage, unsigned pageCount) const
{
    const auto bytes = bytesOf(firstPage, pageCount);
    // An odd byte left at the end is dropped by the division.
    std::vector<std::uint16_t> entries(bytes.size() / 2);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return entries;
}

std::vector<std::uint32_t> SimFlash::words32(std::uint32_t firstPage, unsigned pageCount) const
{
    const auto bytes = bytesOf(firstPage, pageCount);
    // Up to three bytes that do not fill a word are dropped; a 528-byte page holds exactly 132
    // words.
    std::vector<std::uint32_t> words(bytes.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = std::uint32_t(bytes[4 * i]) | std::uint32_t(bytes[4 * i + 1]) << 8 |
                   std::uint32_t(bytes[4 * i + 2]) << 16 | std::uint32_t(bytes[4 * i + 3]) << 24;
    return words;
}

std::vector<std::uint32_t> SimFlash::acceptedPages() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return accepted;
}

std::size_t SimFlash::rejectedFrames() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return rejected;
}

void SimFlash::noteFrameRate(int baudRate)
{
    std::lock_guard<std::mutex> lock(mutex);
    rates.push_back(baudRate);
}

std::vector<int> SimFlash::frameRates() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return rates;
}

bool SimFlash::accessEnabled() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return accessRegister == QuarnCommon::Constants::kFlashAccessGuardWord;
}

// Resets what was recorded but keeps the page size, reject switch, answer bytes, reply prefix,
// access register and data window.
void SimFlash::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    pages.clear();
    accepted.clear();
    rates.clear();
    rejected = 0;
}

void SimFlash::rejectPage(std::optional<std::uint32_t> number)
{
    std::lock_guard<std::mutex> lock(mutex);
    pageToReject = number;
}

void SimFlash::setAnswers(char accept, char reject)
{
    std::lock_guard<std::mutex> lock(mutex);
    acceptByte = accept;
    rejectByte = reject;
}

void SimFlash::setReplyPrefix(std::string value)
{
    std::lock_guard<std::mutex> lock(mutex);
    prefix = std::move(value);
}

std::string SimFlash::replyPrefix() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return prefix;
}

namespace {

struct FlashState
{
    std::shared_ptr<SimFlash> flash = std::make_shared<SimFlash>();
};

// Models containing either marker use 256-byte pages; all others use 528.
unsigned pageSizeOf(const std::string& model)
{
    using namespace QuarnCommon::Constants;
    const bool family12M =
        model.find(kMarker12M) != std::string::npos || model.find(kMarker4KSdi) != std::string::npos;
    return family12M ? 256 : 528;
}

// Expects the camera's lock held. Each fetch rechecks the model, so a camera whose model changes
// gets a resized flash with a cleared data window.
std::shared_ptr<SimFlash> flashLocked(Camera& camera)
{
    auto flash = camera.state<FlashState>().flash;
    const unsigned size = pageSizeOf(camera.identityLocked().model);
    if (flash->pageSize() != size)
        flash->setPageSize(size);
    return flash;
}

const bool frameHookRegistered = registerFrameHook(
    [](Camera& camera, std::string_view pending, std::size_t& consumed, std::string& reply) {
        // Only input starting with a comma is examined, so commands pass on to other hooks;
        // takeFrame then checks the rest of the lead-in.
        if (pending.empty() || pending.front() != ',')
            return FrameStatus::NotMine;
        auto flash = flashLocked(camera);
        char answer = 0;
        switch (flash->takeFrame(pending, consumed, answer)) {
        case SimFlash::Take::NotFlash:
            return FrameStatus::NotMine;
        case SimFlash::Take::NeedMore:
            return FrameStatus::NeedMore;
        case SimFlash::Take::Frame:
            // The line rate is recorded for every complete frame, accepted or rejected.
            flash->noteFrameRate(camera.baudRateLocked());
            break;
        }
        // The reply is the configured prefix followed by the single accept or reject byte.
        reply = flash->replyPrefix() + answer;
        // The answer is held back by the page time the camera reckons for the consumed bytes.
        camera.holdFrameAnswerLocked(camera.pageTimeLocked(consumed));
        return FrameStatus::Consumed;
    });

} // namespace

std::shared_ptr<SimFlash> flashOf(Camera& camera)
{
    // The camera's per-protocol state may only be touched under its lock,
    // which its locked fault update provides.
    (void)frameHookRegistered;
    std::shared_ptr<SimFlash> flash;
    camera.updateFaults([&](Faults&) { flash = flashLocked(camera); });
    return flash;
}

} // namespace CamSim
