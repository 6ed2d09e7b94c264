#pragma once

// Camera controls of the simulated SDI cameras, as the control program uses
// them: the settings of the model and firmware version with their ranges
// ("gcp" and one query or write per setting), the name slots, the factory
// resets and the sync status. Every SDI camera answers
// them; the state is made on the first such command from the identity, and
// settings store entries ("setting.KEY = v" or "v,min,max" in hexadecimal in
// the camera file) override the defaults.
//
// The functions below take the camera's lock; call them from tests, never
// from a handler.

#include "tests/sim/sim_camera.h"

#include <optional>
#include <string>

namespace CamSim {

// A reply the camera sends to "gcp" in place of its own (lines without their
// CRs joined by "\r"); nullopt puts the camera's own reply back.
void setGcpReply(Camera& camera, std::optional<std::string> reply);

// The current value of a setting as the camera holds it; nullopt when the
// camera has no such setting.
std::optional<long long> controlValue(Camera& camera, const std::string& key);
void setControlValue(Camera& camera, const std::string& key, long long value);

// A reply the camera sends to "syd" in place of its sync status (also
// malformed ones); nullopt puts the status back.
void setSyncReply(Camera& camera, std::optional<std::string> reply);

// A setting's value as stored in user set `profile` (1 to 8) by "sav";
// nullopt when the set was never saved or holds no such setting.
std::optional<long long> profileValue(Camera& camera, int profile, const std::string& key);

// For handlers in other files, which run with the lock held: whether the
// camera is an SDI camera, and the plain settings store's answer that every
// other camera gives to the SDI cameras' commands.
bool isSdiCameraLocked(Camera& camera);
Answer plainStoreAnswer(Camera& camera, const Command& command);

// The name in a name slot (1 to 18).
std::string slotName(Camera& camera, int slot);
void setSlotName(Camera& camera, int slot, const std::string& name);

} // namespace CamSim
