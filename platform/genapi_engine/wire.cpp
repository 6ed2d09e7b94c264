/*
 * Frames each message on a stream socket as an 8-byte header followed by the payload; the header
 * holds the type and the payload length, each as a little-endian 32-bit number. send blocks until
 * the whole frame is written, and sendNow writes only what the socket takes at once. receive reads
 * the header, rejects bad frames, then reads the payload, bounding every wait through waitFor.
 * put32, put64 and Reader encode the numbers inside payloads.
 */
#include "platform/genapi_engine/wire.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace GenApiWire {

// Text of up to limit + kMarkRoom bytes stays whole. With limit 80, a 104-byte text is returned as
// is, while a 105-byte text becomes at most 80 bytes plus "... (105 bytes)".
std::string shortened(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit + kMarkRoom)
        return text;
    std::size_t cut = limit;
    // Not inside a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}

namespace {

bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // No SIGPIPE when the peer has gone: that is an answer, not a crash.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        // An interrupted send is retried; a result of zero, or any other error, means the peer
        // cannot take more.
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

Received readAll(int fd, char* data, std::size_t size,
                 const std::optional<std::chrono::steady_clock::time_point>& deadline)
{
    while (size > 0) {
        // Waits before every read, so the deadline bounds each piece and not just the first; a
        // read of zero bytes means the peer closed.
        if (!waitReadable(fd, deadline))
            return Received::TimedOut;
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return Received::Closed;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return Received::Ok;
}

} // namespace

bool waitReadable(int fd, const std::optional<std::chrono::steady_clock::time_point>& deadline)
{
    return waitFor(fd, POLLIN, deadline);
}

bool waitFor(int fd, short events, const std::optional<std::chrono::steady_clock::time_point>& deadline)
{
    for (;;) {
        int timeoutMs = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            // duration_cast drops the fraction of a millisecond, so one is added back and poll
            // does not wake just short of the deadline (2.6 ms left: 2 + 1 = 3). The 60-second cap
            // keeps the value in an int, and the loop recomputes it.
            timeoutMs = static_cast<int>(std::min<long long>(left.count() + 1, 60000));
        }
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, timeoutMs);
        // A timeout (0) loops back, and the now expired deadline then returns false.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // let the read report the failure
    }
}

std::string header(Type type, std::size_t size)
{
    std::string text;
    put32(text, static_cast<uint32_t>(type));
    put32(text, static_cast<uint32_t>(size));
    return text;
}

bool send(int fd, Type type, const std::string& payload)
{
    // Checked before anything is written, so an oversize payload never leaves half a frame on the
    // stream.
    if (payload.size() > kMaxPayload)
        return false;
    const std::string head = header(type, payload.size());
    return sendAll(fd, head.data(), head.size()) && sendAll(fd, payload.data(), payload.size());
}

long sendNow(int fd, const char* data, std::size_t size)
{
    for (;;) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return static_cast<long>(sent);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

Received receive(int fd, Frame& frame, const std::optional<std::chrono::steady_clock::time_point>& deadline)
{
    unsigned char header[8];
    Received got = readAll(fd, reinterpret_cast<char*>(header), sizeof header, deadline);
    if (got != Received::Ok)
        return got;
    std::string raw(reinterpret_cast<const char*>(header), sizeof header);
    Reader reader(raw);
    uint32_t type = 0;
    uint32_t length = 0;
    reader.get32(type);
    reader.get32(length);
    // Only types from Load to Result are accepted. The length is bounded before the payload is
    // allocated.
    if (type < static_cast<uint32_t>(Type::Load) || type > static_cast<uint32_t>(Type::Result) ||
        length > kMaxPayload)
        return Received::Malformed;
    frame.type = static_cast<Type>(type);
    frame.payload.assign(length, '\0');
    return length ? readAll(fd, frame.payload.data(), length, deadline) : Received::Ok;
}

void put32(std::string& to, uint32_t value)
{
    // Lowest byte first: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        to.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put64(std::string& to, uint64_t value)
{
    put32(to, static_cast<uint32_t>(value));
    put32(to, static_cast<uint32_t>(value >> 32));
}

bool Reader::get32(uint32_t& value)
{
    if (left() < 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
    at += 4;
    return true;
}

bool Reader::get64(uint64_t& value)
{
    uint32_t low = 0;
    uint32_t high = 0;
    // Both halves are checked together, so a payload too short for either consumes nothing.
    if (left() < 8)
        return false;
    get32(low);
    get32(high);
    value = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

} // namespace GenApiWire
