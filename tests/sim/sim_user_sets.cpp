/*
 * Registers the "vid", "clf" and "sav" handlers at static initialisation and keeps each camera's
 * saved user sets in a SimUserSets held as camera state. "vid" and "clf" read or write the
 * camera's own setting of that key, and "sav n" copies both current values into set n. Tests read
 * the sets through sets() under the object's mutex while the front end's thread stores them.
 */
#include "tests/sim/sim_user_sets.h"

#include "tests/sim/sim_camera.h"

namespace CamSim {

void SimUserSets::store(int userSet, const Settings& settings)
{
    std::lock_guard<std::mutex> lock(mutex);
    stored[userSet] = settings;
}

// Returns the map by value, taken under the lock, so the caller reads a snapshot that later "sav"
// commands cannot change.
std::map<int, SimUserSets::Settings> SimUserSets::sets() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return stored;
}

SimUserSets& userSetsOf(Camera& camera)
{
    return camera.state<SimUserSets>();
}

namespace {

const char* const userSetKeys[] = {"vid", "clf"};

// "vid" and "clf": an argument sets the current value, a query answers it.
Answer currentSetting(Camera& camera, const Command& command)
{
    std::string& value = camera.settingLocked(command.mnemonic);
    if (command.hasArgument) {
        value = command.argument;
        return Answer::ack();
    }
    return Answer::ack(value);
}

// The && chain short-circuits: if one registration returns false, the ones after it are not made.
const bool registered =
    registerCommand("vid", currentSetting) && registerCommand("clf", currentSetting) &&
    registerCommand("sav", [](Camera& camera, const Command& command) {
        // Only a single digit from 1 to 8 is taken, so "sav 10", "sav 0" and a bare "sav" all get
        // NAK.
        if (command.argument.size() != 1 || command.argument[0] < '1' || command.argument[0] > '8')
            return Answer::nak();
        SimUserSets::Settings settings;
        for (const char* key : userSetKeys)
            settings[key] = camera.settingLocked(key);
        camera.state<SimUserSets>().store(command.argument[0] - '0', settings);
        return Answer::ack();
    });

} // namespace

} // namespace CamSim
