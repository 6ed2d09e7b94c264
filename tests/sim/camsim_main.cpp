// camsim: starts the RS-232 cameras of a camera file on pseudo-terminals and
// prints their device paths, one a line, then serves them until interrupted.
//
//     camsim [--line-rate] [camera-file]       (default: $QUARN_SIM_CONFIG)
//
// --line-rate puts every camera it starts into line-rate mode (as the camera
// file's "line_rate = yes" does), for timing updates against a real line.

#include "tests/sim/sim_config.h"
#include "tests/sim/sim_pty.h"

#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    std::string path;
    bool lineRate = false;
    int first = 1;
    if (argc > first && std::string(argv[first]) == "--line-rate") {
        lineRate = true;
        ++first;
    }
    if (argc > first) {
        path = argv[first];
    } else if (const char* env = std::getenv("QUARN_SIM_CONFIG")) {
        path = env;
    }
    if (path.empty() || path == "-h" || path == "--help" || argc > first + 1) {
        std::cerr << "usage: camsim [--line-rate] [camera-file]   (default: $QUARN_SIM_CONFIG)\n";
        return path == "-h" || path == "--help" ? 0 : 2;
    }

    // Block the stop signals before any serving thread exists, so every thread
    // inherits the mask and only sigwait below takes them: nothing can be lost
    // between a flag test and a wait, and no serving thread is interrupted.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::vector<std::unique_ptr<CamSim::PtyFrontEnd>> ports;
    std::vector<std::string> links;
    try {
        for (CamSim::CameraConfig& config : CamSim::loadConfig(path)) {
            if (config.interface != "rs232")
                continue;
            if (lineRate)
                config.lineRate.on = true;
            auto port = std::make_unique<CamSim::PtyFrontEnd>(CamSim::makeCamera(config));
            if (!config.link.empty()) {
                std::error_code ignored;
                std::filesystem::remove(config.link, ignored);
                std::filesystem::create_symlink(port->devicePath(), config.link);
                links.push_back(config.link);
            }
            ports.push_back(std::move(port));
        }
    } catch (const std::exception& error) {
        std::cerr << "camsim: " << error.what() << '\n';
        return 1;
    }

    for (const auto& port : ports)
        std::cout << port->devicePath() << '\n';
    std::cout.flush();

    int received = 0;
    sigwait(&stopSignals, &received);

    for (const std::string& link : links) {
        std::error_code ignored;
        std::filesystem::remove(link, ignored);
    }
    return 0;
}
