// camsim: starts the RS-232 cameras of a camera file on pseudo-terminals and
// prints their device paths, one a line, then serves them until interrupted.
//
//     camsim [camera-file]       (default: $QUARN_SIM_CONFIG)

#include "tests/sim/sim_config.h"
#include "tests/sim/sim_pty.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int)
{
    stopRequested = 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string path;
    if (argc > 1) {
        path = argv[1];
    } else if (const char* env = std::getenv("QUARN_SIM_CONFIG")) {
        path = env;
    }
    if (path.empty() || path == "-h" || path == "--help") {
        std::cerr << "usage: camsim [camera-file]   (default: $QUARN_SIM_CONFIG)\n";
        return path.empty() ? 2 : 0;
    }

    std::vector<std::unique_ptr<CamSim::PtyFrontEnd>> ports;
    std::vector<std::string> links;
    try {
        for (const CamSim::CameraConfig& config : CamSim::loadConfig(path)) {
            if (config.interface != "rs232")
                continue;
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

    // The handlers come before the device paths: whoever reads the paths may
    // stop the program at once.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    for (const auto& port : ports)
        std::cout << port->devicePath() << '\n';
    std::cout.flush();

    while (!stopRequested)
        ::pause();

    for (const std::string& link : links) {
        std::error_code ignored;
        std::filesystem::remove(link, ignored);
    }
    return 0;
}
