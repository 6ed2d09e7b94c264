#pragma once

// The camera file of the simulated cameras (the file QUARN_SIM_CONFIG names):
// which cameras exist, on which link, with which identity, settings and
// faults. camsim and the stand-in libraries read the same file; the format
// is described in tests/sim/README.md.

#include "tests/sim/sim_camera.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace CamSim {

struct CameraConfig
{
    std::string interface = "rs232"; // rs232, cameralink or coaxpress
    std::string link;                // rs232: a symlink made to the device
    Identity identity;
    std::map<std::string, std::string> settings;
    Faults faults;
    int baudRate = 0; // the camera's starting rate; 0: its front end's default
    LineRate lineRate;
    // Keys beginning "cl_": the Camera Link stand-in's own, read and checked
    // by it (tests/sim/clserial).
    std::map<std::string, std::string> cameraLinkKeys;
    // coaxpress: the gentl.* keys, without the prefix
    std::map<std::string, std::string> gentl;
    int line = 0; // where the section starts, for messages
};

// Parses the text of a camera file. Throws std::runtime_error naming the
// line for anything it does not understand.
std::vector<CameraConfig> parseConfig(const std::string& text);
// Reads and parses the file at `path`.
std::vector<CameraConfig> loadConfig(const std::string& path);
// A camera made from one section.
std::shared_ptr<Camera> makeCamera(const CameraConfig& config);
// A yes/no value of the file: 1, yes, true or 0, no, false; none for
// anything else.
std::optional<bool> yesNo(const std::string& value);

} // namespace CamSim
