#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace CamSim {

// The settings EEPROM of one simulated camera: its pages, the hidden EEPROM
// mode of the command protocol ("...0" to "...9") and the CoaXPress EEPROM
// register window. The front ends (pseudo-terminal, register port) pass each
// command line or register access in; tests read the pages, the per-page write
// counters and the trace of what arrived, and arm the fault switches.
// Every member is guarded by one lock, because the front end runs on its own
// thread while the test inspects the model.
class SimEeprom
{
public:
    static constexpr uint32_t accessRegister = 0x80000000u;
    static constexpr uint32_t pageRegister = 0x80000004u;
    static constexpr uint32_t dataWindow = 0x80000008u;

    // One command answered: accepted (acknowledge) with a reply text, or rejected.
    struct Answer
    {
        bool accepted = false;
        std::string reply;
    };

    // One register access as the window saw it.
    struct RegisterAccess
    {
        bool write = false;
        uint32_t address = 0;
        std::vector<uint8_t> bytes;
    };

    // 256 pages of 8 words, or 1024 pages of 32 words; contents erased (0xFF).
    explicit SimEeprom(unsigned pageCount = 256, unsigned dwordsPerPage = 8);

    // Sets the geometry and erases the contents. A camera whose geometry was
    // never set takes its family's on the first hidden-mode command.
    void setGeometry(unsigned pageCount, unsigned dwordsPerPage);
    void setGeometryForModel(const std::string& model);
    unsigned pageCount() const;
    unsigned pageSizeInBytes() const;

    // True for a line whose first word is one of the ten hidden-mode words.
    static bool isHiddenModeCommand(const std::string& line);
    Answer handleCommand(const std::string& line);

    // Register window; false means the camera refused the access.
    bool writeRegister(uint32_t address, const uint8_t* data, size_t length);
    bool readRegister(uint32_t address, uint8_t* data, size_t length);

    std::vector<uint8_t> page(unsigned page) const;
    std::vector<uint8_t> pages(unsigned startPage, unsigned count) const;
    void setPage(unsigned page, const std::vector<uint8_t>& bytes);
    void fill(uint8_t value);
    unsigned writeCount(unsigned page) const;
    unsigned totalWriteCount() const;
    bool inHiddenMode() const;
    bool windowOpen() const;

    // Every hidden-mode line received, in order, and every register access.
    std::vector<std::string> commandTrace() const;
    std::vector<RegisterAccess> registerTrace() const;
    void clearTraces();

    // Fault switches.
    // Reject the n-th (1-based) arrival of the hidden-mode word "...<digit>" from now on.
    void rejectWord(char digit, unsigned occurrence);
    // Answer the n-th "...9" from now on with this text instead of the data word.
    void replaceDataReply(const std::string& text, unsigned occurrence);
    // Store this page with its first byte inverted, so it reads back wrong.
    void corruptPageOnStore(std::optional<unsigned> page);
    // Refuse the commit ("...7") or register store that would store this
    // page: nothing of that transfer is stored.
    void refuseStoreOf(std::optional<unsigned> page);
    // The access register reads back this value instead of what was written.
    void overrideAccessReadback(std::optional<uint32_t> value);
    void clearFaults();

private:
    Answer handleLocked(const std::string& line);
    void storeLocked(unsigned page, const uint8_t* bytes);
    void resizeLocked(unsigned pageCount, unsigned dwordsPerPage);

    mutable std::mutex mutex;
    unsigned pages_ = 256;
    unsigned dwords = 8;
    bool geometrySet = false;
    std::vector<uint8_t> memory;
    std::vector<unsigned> writes;

    // Hidden mode state.
    bool hiddenMode = false;
    uint32_t startPage = 0;
    uint64_t writePageCount = 0;
    uint64_t readWordCount = 0;
    std::vector<uint32_t> pendingWords;
    bool reading = false;
    uint64_t readPosition = 0;
    uint64_t readRemaining = 0;

    // Register window state.
    uint32_t accessWord = 0;
    std::vector<uint8_t> window;

    std::vector<std::string> commands;
    std::vector<RegisterAccess> registers;

    char rejectDigit = 0;
    unsigned rejectCountdown = 0;
    std::string dataReplyText;
    unsigned dataReplyCountdown = 0;
    std::optional<unsigned> corruptPage;
    std::optional<unsigned> refusedPage;
    std::optional<uint32_t> accessReadback;
};

class Camera;

// The EEPROM of a simulated camera, made on first use. Take it once before
// the camera sees traffic; the model guards its own contents from then on.
// Camera::swapCamera drops it with the rest of the camera's state.
SimEeprom& eepromOf(Camera& camera);

} // namespace CamSim
