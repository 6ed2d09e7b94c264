#pragma once

#include "tests/sim/sim_camera.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace CamSim {

// The serial flash of a simulated camera and the two ways the tools write it:
// page frames on a serial line (lead-in ",,, ", page number, data, CRC-32,
// CR, one answer byte) and the CoaXPress register window. Frames are cut by
// length, never by looking for CR, because page data is binary. The CRC is
// computed here byte by byte, independently of the tools' word-wise code, so
// that a fault in either shows. Thread-safe: the line or register side and
// the test inspecting the pages may run on different threads.
class SimFlash
{
public:
    explicit SimFlash(unsigned pageSize = 528);

    void setPageSize(unsigned pageSize);
    unsigned pageSize() const;
    unsigned frameSize() const { return pageSize() + 8; }

    enum class Take
    {
        NotFlash, // the input does not begin with a page frame
        NeedMore, // the beginning of a frame; wait for more bytes
        Frame     // one frame handled: consumed bytes, answer in reply
    };
    // Looks at the bytes received and not yet handled.
    Take takeFrame(std::string_view input, std::size_t& consumed, char& reply);

    // CoaXPress register window. Returns false for an address outside it.
    bool writeRegister(std::uint32_t address, const void* data, std::size_t length);
    bool readRegister(std::uint32_t address, void* data, std::size_t length);

    // What the camera stored, in the order the pages were accepted.
    std::optional<std::vector<std::uint8_t>> page(std::uint32_t number) const;
    std::vector<std::uint32_t> acceptedPages() const;
    // A table read back from `pageCount` consecutive pages from `firstPage`,
    // as little-endian 16-bit entries or 32-bit words over the pages' bytes
    // in order; empty when one of the pages was never written.
    std::vector<std::uint16_t> entries16(std::uint32_t firstPage, unsigned pageCount) const;
    std::vector<std::uint32_t> words32(std::uint32_t firstPage, unsigned pageCount) const;
    std::size_t rejectedFrames() const;
    // The camera's line rate when it took each page frame, in order (frames
    // of the serial links only).
    void noteFrameRate(int baudRate);
    std::vector<int> frameRates() const;
    bool accessEnabled() const;
    void clear();

    // Fault switches. A late answer is the camera's delay fault, which
    // holds back the answers to page frames as well as to commands.
    void rejectPage(std::optional<std::uint32_t> number);
    // The bytes that accept and reject a frame (ACK and NAK, or '+' and '-').
    void setAnswers(char accept, char reject);
    // Bytes the camera sends before its answer to each frame.
    void setReplyPrefix(std::string prefix);
    std::string replyPrefix() const;

    // CRC-32, polynomial 0x04C11DB7, most significant bit first, register
    // preset to seed, no final inversion: the page frames' checksum.
    static std::uint32_t crc(const std::uint8_t* bytes, std::size_t length, std::uint32_t seed);

private:
    static constexpr char leadIn[] = ",,, ";
    static constexpr std::size_t leadInSize = 4;

    bool storePage(std::uint32_t number, const std::uint8_t* data);
    std::vector<std::uint8_t> bytesOf(std::uint32_t firstPage, unsigned pageCount) const;

    mutable std::mutex mutex;
    unsigned size;
    std::map<std::uint32_t, std::vector<std::uint8_t>> pages;
    std::vector<std::uint32_t> accepted;
    std::vector<int> rates;
    std::size_t rejected = 0;
    std::optional<std::uint32_t> pageToReject;
    std::string prefix;
    char acceptByte = 0x06;
    char rejectByte = 0x15;
    std::uint32_t accessRegister = 0;
    std::vector<std::uint8_t> dataWindow;
};

// The flash of a simulated camera, made on first use; its page size follows
// the camera's model (256 bytes in the 12M family, else 528). Safe to call
// from any thread while the camera is being served.
std::shared_ptr<SimFlash> flashOf(Camera& camera);

} // namespace CamSim
