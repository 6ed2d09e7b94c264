/*
 * Simulates a camera's settings EEPROM for tests, reached two ways: hidden-mode command lines and
 * accesses at three register addresses. Both paths share one byte array of little-endian words and
 * store pages through storeLocked, which counts each page write and applies the corruption fault.
 * A hidden-mode write needs, in order, "...0" with the access code, a start page ("...3"), a page
 * count ("...4"), exactly enough words ("...6") and the commit "...7". A read needs "...3",
 * "...5", "...8", then one "...9" per word. The register path works only while the access register
 * holds the enable word, and a handler registered for lines beginning with "..." passes each one
 * to the camera's EEPROM.
 */
#include "tests/sim/sim_eeprom.h"

#include "quarn_common/quarn_constants.h"
#include "tests/sim/sim_camera.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace CamSim {

namespace {

// The firmware is strict about the argument: exactly 8 lower-case hex digits.
bool parseHex8(const std::string& text, uint32_t& value)
{
    // Anything but exactly eight characters is refused, so "...3 a" fails; value is left unchanged
    // on every failure.
    if (text.size() != 8)
        return false;
    uint32_t v = 0;
    for (char c : text) {
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            v |= uint32_t(c - 'a' + 10);
        else
            return false;
    }
    value = v;
    return true;
}

std::string hex8(uint32_t value)
{
    // Eight digits plus the terminating NUL; %08x pads, so 10 becomes "0000000a".
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Words are little-endian: bytes 01 02 03 04 give 0x04030201. putWord below is the inverse, and
// both the command and register paths use this order.
uint32_t wordAt(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void putWord(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

} // namespace

// Runs without the lock because nothing can reach the object yet; geometrySet stays false, so the
// model's family may still resize it.
SimEeprom::SimEeprom(unsigned pageCount, unsigned dwordsPerPage)
{
    resizeLocked(pageCount, dwordsPerPage);
}

void SimEeprom::setGeometry(unsigned pageCount, unsigned dwordsPerPage)
{
    std::lock_guard<std::mutex> lock(mutex);
    resizeLocked(pageCount, dwordsPerPage);
    geometrySet = true;
}

// Only the first call on an EEPROM whose geometry was never set resizes it: 1024 pages of 32 words
// for the listed families, otherwise 256 pages of 8 words. Since every hidden-mode line calls
// this, each later call leaves the geometry alone, whatever the model.
void SimEeprom::setGeometryForModel(const std::string& model)
{
    using namespace QuarnCommon::Constants;
    const bool large = model.find(kMarker12M) != std::string::npos ||
                       model.find(kMarker4KSdi) != std::string::npos ||
                       model.find(kMarker4KSdiVariant2) != std::string::npos ||
                       model.find(kMarker4KSdiVariant3) != std::string::npos;
    std::lock_guard<std::mutex> lock(mutex);
    if (!geometrySet)
        resizeLocked(large ? 1024 : 256, large ? 32 : 8);
    geometrySet = true;
}

// Caller holds the lock. Erases every byte to 0xFF, zeroes the write counters and data window,
// leaves hidden mode, drops any read or pending words, and closes the register window by clearing
// the access word.
void SimEeprom::resizeLocked(unsigned pageCount, unsigned dwordsPerPage)
{
    pages_ = pageCount;
    dwords = dwordsPerPage;
    memory.assign(size_t(pageCount) * dwordsPerPage * 4, 0xFF);
    writes.assign(pageCount, 0);
    window.assign(size_t(dwordsPerPage) * 4, 0);
    hiddenMode = false;
    reading = false;
    pendingWords.clear();
    accessWord = 0;
}

unsigned SimEeprom::pageCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pages_;
}

unsigned SimEeprom::pageSizeInBytes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return dwords * 4;
}

// Matches "..." plus one digit, alone or followed by a space: "...5 00000003" and "...1" pass,
// "...12" does not.
bool SimEeprom::isHiddenModeCommand(const std::string& line)
{
    return line.size() >= 4 && line.compare(0, 3, "...") == 0 && line[3] >= '0' && line[3] <= '9' &&
           (line.size() == 4 || line[4] == ' ');
}

SimEeprom::Answer SimEeprom::handleCommand(const std::string& line)
{
    std::lock_guard<std::mutex> lock(mutex);
    commands.push_back(line);
    // Each line whose fourth character is the armed digit counts down; the one reaching zero is
    // refused unhandled and disarms the switch. With rejectWord('9', 2) the first "...9" is
    // answered and the second refused, though it is already traced.
    if (rejectDigit != 0 && line.size() >= 4 && line[3] == rejectDigit && --rejectCountdown == 0) {
        rejectDigit = 0;
        return {};
    }
    return handleLocked(line);
}

SimEeprom::Answer SimEeprom::handleLocked(const std::string& line)
{
    // The argument starts at index 5, after the single space: for "...0" it is the access code
    // compared as text, for the others eight hex digits.
    if (!isHiddenModeCommand(line))
        return {};
    const char word = line[3];
    const bool hasArgument = line.size() > 4;
    uint32_t argument = 0;
    if (hasArgument && word != '0' && !parseHex8(line.substr(5), argument))
        return {};
    // Words 0 and 3 to 6 must carry an argument and the rest must not; a mismatch either way is
    // refused.
    const bool needsArgument = word == '0' || word == '3' || word == '4' || word == '5' || word == '6';
    if (hasArgument != needsArgument)
        return {};

    // Entering hidden mode is accepted at any time and abandons a read or pending words, but keeps
    // the start page and counts set before.
    if (word == '0') {
        if (line.substr(5) != QuarnCommon::Constants::kEepromAccessCode)
            return {};
        hiddenMode = true;
        reading = false;
        pendingWords.clear();
        return {true, {}};
    }
    if (!hiddenMode)
        return {};

    // Taken in 64 bits so the bounds checks below cannot wrap on large geometries.
    const uint64_t wordsTotal = uint64_t(pages_) * dwords;
    switch (word) {
    case '1':
        hiddenMode = false;
        reading = false;
        pendingWords.clear();
        return {true, {}};
    // Resets the transfer parameters so a new transfer starts at page 0 with nothing to write or
    // read.
    case '2':
        startPage = 0;
        writePageCount = 0;
        readWordCount = 0;
        pendingWords.clear();
        reading = false;
        return {true, {}};
    case '3':
        if (argument >= pages_)
            return {};
        startPage = argument;
        return {true, {}};
    case '4':
        // ffffffff would wrap to a count of 0: this camera refuses it.
        if (argument == 0xFFFFFFFFu || uint64_t(startPage) + argument + 1 > pages_)
            return {};
        // The argument is the count minus one: with start page 10, "...4 00000001" covers pages 10
        // and 11, and words pushed for an earlier count are dropped.
        writePageCount = uint64_t(argument) + 1;
        pendingWords.clear();
        return {true, {}};
    case '5':
        // Also count minus one, measured in words from the first word of the start page; the read
        // must end inside the EEPROM.
        if (argument == 0xFFFFFFFFu || uint64_t(startPage) * dwords + argument + 1 > wordsTotal)
            return {};
        readWordCount = uint64_t(argument) + 1;
        return {true, {}};
    case '6':
        // Words are taken only up to pages times words per page; with no page count set the limit
        // is 0, so every "...6" is refused.
        if (pendingWords.size() >= writePageCount * dwords)
            return {};
        pendingWords.push_back(argument);
        return {true, {}};
    case '7': {
        // Commits only when exactly the announced number of words arrived. A refused page anywhere
        // in the range rejects the whole commit before any page is stored, and the pending words
        // stay.
        if (writePageCount == 0 || pendingWords.size() != writePageCount * dwords)
            return {};
        if (refusedPage && *refusedPage >= startPage && *refusedPage < startPage + writePageCount)
            return {};
        std::vector<uint8_t> bytes(size_t(dwords) * 4);
        // Each page is rebuilt from its slice of pendingWords as little-endian bytes and stored
        // through storeLocked, so write counters and the corruption fault apply per page.
        for (uint64_t p = 0; p < writePageCount; ++p) {
            for (unsigned i = 0; i < dwords; ++i)
                putWord(&bytes[4 * i], pendingWords[p * dwords + i]);
            storeLocked(unsigned(startPage + p), bytes.data());
        }
        pendingWords.clear();
        writePageCount = 0;
        return {true, {}};
    }
    case '8':
        if (readWordCount == 0)
            return {};
        reading = true;
        // The read starts at the first word of the start page current at this command and runs for
        // the count set by "...5".
        readPosition = uint64_t(startPage) * dwords;
        readRemaining = readWordCount;
        return {true, {}};
    case '9': {
        if (!reading || readRemaining == 0)
            return {};
        const uint32_t value = wordAt(&memory[readPosition * 4]);
        ++readPosition;
        --readRemaining;
        // A replaced reply still consumes a word: position and remaining count advance as for a
        // normal reply.
        if (dataReplyCountdown != 0 && --dataReplyCountdown == 0)
            return {true, dataReplyText};
        return {true, hex8(value)};
    }
    default:
        return {};
    }
}

// Caller holds the lock and has checked the page. The corruption fault inverts the stored first
// byte after the copy, and the write counter rises even then.
void SimEeprom::storeLocked(unsigned page, const uint8_t* bytes)
{
    uint8_t* target = &memory[size_t(page) * dwords * 4];
    std::memcpy(target, bytes, size_t(dwords) * 4);
    if (corruptPage && *corruptPage == page)
        target[0] = uint8_t(~target[0]);
    ++writes[page];
}

bool SimEeprom::writeRegister(uint32_t address, const uint8_t* data, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Every access is traced before any check, refused ones included; open reflects the access
    // word held before this write.
    registers.push_back({true, address, std::vector<uint8_t>(data, data + length)});
    const bool open = accessWord == QuarnCommon::Constants::kEepromEnableWord;
    if (address == accessRegister && length == 4) {
        accessWord = wordAt(data);
        return true;
    }
    if (address == pageRegister && length == 4) {
        const uint32_t command = wordAt(data);
        // Low 16 bits pick the page and bit 16 the direction; any higher bit is refused.
        // 0x00010005 stores the window into page 5, 0x00000005 loads page 5 into the window.
        const uint32_t page = command & 0xFFFFu;
        if (!open || (command & ~0x1FFFFu) != 0 || page >= pages_)
            return false;
        // Only stores of the faulted page are refused; loading it still works.
        if ((command & 0x10000u) && refusedPage == page)
            return false;
        if (command & 0x10000u)
            storeLocked(page, window.data());
        else
            std::memcpy(window.data(), &memory[size_t(page) * dwords * 4], window.size());
        return true;
    }
    // Like the flash window, a write fills the data window from its start;
    // what it leaves out keeps the bytes held before.
    if (address == dataWindow && length <= window.size()) {
        if (!open)
            return false;
        std::memcpy(window.data(), data, length);
        return true;
    }
    return false;
}

bool SimEeprom::readRegister(uint32_t address, uint8_t* data, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex);
    registers.push_back({false, address, {}});
    if (address == accessRegister && length == 4) {
        // The override changes only what is read back; the held access word still decides whether
        // the window is open.
        putWord(data, accessReadback ? *accessReadback : accessWord);
        return true;
    }
    // A window read must take the whole window and needs the access register to hold the enable
    // word.
    if (address == dataWindow && length == window.size() &&
        accessWord == QuarnCommon::Constants::kEepromEnableWord) {
        std::memcpy(data, window.data(), length);
        return true;
    }
    return false;
}

std::vector<uint8_t> SimEeprom::page(unsigned page) const
{
    return pages(page, 1);
}

std::vector<uint8_t> SimEeprom::pages(unsigned startPage, unsigned count) const
{
    std::lock_guard<std::mutex> lock(mutex);
    // Out-of-range requests throw rather than clamp; the sum is taken in 64 bits so a large count
    // cannot wrap.
    if (uint64_t(startPage) + count > pages_)
        throw std::out_of_range("SimEeprom::pages beyond the EEPROM");
    const size_t size = size_t(dwords) * 4;
    return std::vector<uint8_t>(memory.begin() + startPage * size,
                                memory.begin() + (startPage + count) * size);
}

void SimEeprom::setPage(unsigned page, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (page >= pages_)
        throw std::out_of_range("SimEeprom::setPage beyond the EEPROM");
    const size_t size = size_t(dwords) * 4;
    // Clears the page first, so a short vector leaves zeros after its bytes; bytes past the page
    // size are ignored.
    std::memset(&memory[page * size], 0, size);
    std::memcpy(&memory[page * size], bytes.data(), std::min(size, bytes.size()));
}

void SimEeprom::fill(uint8_t value)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Changes contents only: write counters stay as they were.
    std::fill(memory.begin(), memory.end(), value);
}

unsigned SimEeprom::writeCount(unsigned page) const
{
    std::lock_guard<std::mutex> lock(mutex);
    // at() throws std::out_of_range for a page past the end.
    return writes.at(page);
}

unsigned SimEeprom::totalWriteCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    unsigned total = 0;
    for (unsigned n : writes)
        total += n;
    return total;
}

bool SimEeprom::inHiddenMode() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return hiddenMode;
}

bool SimEeprom::windowOpen() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return accessWord == QuarnCommon::Constants::kEepromEnableWord;
}

std::vector<std::string> SimEeprom::commandTrace() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return commands;
}

std::vector<SimEeprom::RegisterAccess> SimEeprom::registerTrace() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return registers;
}

void SimEeprom::clearTraces()
{
    std::lock_guard<std::mutex> lock(mutex);
    commands.clear();
    registers.clear();
}

void SimEeprom::rejectWord(char digit, unsigned occurrence)
{
    std::lock_guard<std::mutex> lock(mutex);
    // An occurrence of 0 disarms the switch, so the countdown is never decremented from zero.
    rejectDigit = occurrence == 0 ? 0 : digit;
    rejectCountdown = occurrence;
}

void SimEeprom::replaceDataReply(const std::string& text, unsigned occurrence)
{
    std::lock_guard<std::mutex> lock(mutex);
    dataReplyText = text;
    // A countdown of 0 leaves every data reply as read from memory.
    dataReplyCountdown = occurrence;
}

void SimEeprom::corruptPageOnStore(std::optional<unsigned> page)
{
    std::lock_guard<std::mutex> lock(mutex);
    corruptPage = page;
}

void SimEeprom::refuseStoreOf(std::optional<unsigned> page)
{
    std::lock_guard<std::mutex> lock(mutex);
    refusedPage = page;
}

void SimEeprom::overrideAccessReadback(std::optional<uint32_t> value)
{
    std::lock_guard<std::mutex> lock(mutex);
    accessReadback = value;
}

void SimEeprom::clearFaults()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Resets every fault switch; traces, contents and counters are kept.
    rejectDigit = 0;
    rejectCountdown = 0;
    dataReplyCountdown = 0;
    corruptPage.reset();
    refusedPage.reset();
    accessReadback.reset();
}

} // namespace CamSim

namespace CamSim {

SimEeprom& eepromOf(Camera& camera)
{
    return camera.state<SimEeprom>();
}

namespace {

// The hidden EEPROM mode answers every line that begins with "...".
const bool registered = registerPrefix("...", [](Camera& camera, const Command& command) {
    SimEeprom& eeprom = camera.state<SimEeprom>();
    eeprom.setGeometryForModel(camera.identityLocked().model);
    const SimEeprom::Answer answer = eeprom.handleCommand(command.line);
    // An accepted command becomes an acknowledge carrying the reply text, which is empty for every
    // word but "...9"; a refused one becomes a not-acknowledge.
    return answer.accepted ? CamSim::Answer::ack(answer.reply) : CamSim::Answer::nak();
});

} // namespace

} // namespace CamSim
