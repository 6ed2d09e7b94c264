#pragma once

// RS-232 front end of a simulated camera: a pseudo-terminal pair whose master
// side the simulator owns. The product opens the slave device path like any
// serial port. A thread per camera moves bytes between the master and the
// camera's Link, reading the line's baud rate with tcgetattr: bytes that
// cross the line between sides set to different rates arrive garbled, in
// either direction.

#include "tests/sim/sim_camera.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace CamSim {

class PtyFrontEnd
{
public:
    // Creates the pseudo-terminal and starts serving. Throws std::runtime_error
    // when the system gives no pseudo-terminal.
    explicit PtyFrontEnd(std::shared_ptr<Camera> camera);
    ~PtyFrontEnd();
    PtyFrontEnd(const PtyFrontEnd&) = delete;
    PtyFrontEnd& operator=(const PtyFrontEnd&) = delete;

    const std::string& devicePath() const { return slavePath; }
    Camera& camera() { return *cam; }
    std::shared_ptr<Camera> cameraHandle() const { return cam; }

    // The baud rate the host's side of the line was set to when it last sent.
    int hostBaudRate() const { return lastHostBaud; }

    // Waits until every answer due so far has been written and no endless
    // answer streams. False when that takes longer than `timeout`.
    bool waitIdle(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

    // Unplugs the camera: the pseudo-terminal pair goes away.
    void vanish();

private:
    void serve();
    void stop();
    // The rate the host's side of the line is set to now.
    int hostLineRate() const;
    void wake();

    std::shared_ptr<Camera> cam;
    std::string slavePath;
    int masterFd = -1;
    int slaveFd = -1; // held open so the master never sees a hang-up between host opens
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<int> lastHostBaud{kDefaultBaudRate};
    std::thread thread;

    std::mutex stateMutex;
    std::condition_variable stateChanged;
    bool idle = true;
    unsigned long long rounds = 0;
};

} // namespace CamSim
