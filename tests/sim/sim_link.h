#pragma once

// The timing half of a simulated camera's line, shared by every front end:
// it passes the host's bytes to the camera and releases the camera's answers
// in order when their delays have run out (an answer's delay counts from
// when the one before it went out), streaming filler for an endless answer.
// A front end calls hostWrite() with what the host sent and takeDue() when
// nextDue() has come. Used by one front-end thread; not locked itself.

#include "tests/sim/sim_camera.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CamSim {

class Link
{
public:
    using Clock = std::chrono::steady_clock;

    explicit Link(std::shared_ptr<Camera> camera);

    Camera& camera() { return *cam; }
    std::shared_ptr<Camera> cameraHandle() const { return cam; }

    // The host sent `bytes` at `hostBaudRate`. New input ends an endless answer.
    void hostWrite(std::string_view bytes, int hostBaudRate, Clock::time_point now = Clock::now());

    // Appends to `out` at most `maxBytes` bytes that are due at `now`, as a
    // host whose line is set to `hostBaudRate` receives them: bytes the
    // camera sends at another rate arrive garbled. 0 is no serial line (a
    // register channel): every byte arrives as sent.
    void takeDue(std::string& out, std::size_t maxBytes, Clock::time_point now = Clock::now(),
                 int hostBaudRate = 0);

    // True while an endless answer streams filler (kFiller bytes). Front ends
    // send filler straight away and never queue it, so that switching the
    // fault off stops the stream at once.
    bool streaming(Clock::time_point now = Clock::now());
    static constexpr char kFiller = 'x';

    // When the next byte is due; empty when nothing is waiting.
    std::optional<Clock::time_point> nextDue() const;

    bool idle() const { return queue.empty(); }

private:
    struct Scheduled
    {
        std::string bytes;
        Clock::time_point due;
        bool endless = false;
        std::optional<Command> deferred = std::nullopt; // acts, and gives its bytes, when due
        int baudRate = 0;                               // Output::baudRate
    };

    // `output` as queued items, its first byte due at `due`; on a slow line
    // each byte an item of its own, a byte gap after the one before.
    static std::vector<Scheduled> itemsOf(Output output, Clock::time_point due);

    std::shared_ptr<Camera> cam;
    std::deque<Scheduled> queue;
    std::size_t garbledSoFar = 0; // bytes garbled so far: where the next one lands in the stream
};

} // namespace CamSim
