#pragma once

#include <map>
#include <mutex>
#include <string>

namespace CamSim {

class Camera;

// The camera's eight user sets. "vid <format>" and "clf <n>" set the
// current video format and Camera Link format; "sav <n>" (1 to 8) stores
// them as user set n. Guarded by its own lock: the front end runs on its
// own thread while the test reads the sets.
class SimUserSets
{
public:
    using Settings = std::map<std::string, std::string>;

    void store(int userSet, const Settings& settings);
    // Every stored set by number.
    std::map<int, Settings> sets() const;

private:
    mutable std::mutex mutex;
    std::map<int, Settings> stored;
};

// The user sets of a simulated camera, made on first use. Take it once
// before the camera sees traffic, as with eepromOf.
SimUserSets& userSetsOf(Camera& camera);

} // namespace CamSim
