#pragma once

// The lens of the simulated SDI cameras: a Canon EF lens that may or may not
// be mounted, its status as the camera reports it ("lns n"), the focus
// commands, the lens reset, and direct lens control ("lcb 1"), in which the
// camera's line runs at 19 200 baud and every byte goes to the lens.
//
// The lens is described by settings store entries (camera file lines
// "setting.KEY = value", or `Camera::setSetting` at any time; decimal, as the
// lens reports them):
//   lns                 1: a lens is mounted (default: none)
//   lens.focal_length   millimetres (default 50)
//   lens.f_number       tenths (default 28, f/2.8)
//   lens.near_stop      near focal distance stop, centimetres (default 45)
//   lens.far_stop       far focal distance stop, centimetres (default 1000)
//   lens.switch         AF or MF: the lens's focus mode switch (default AF)
//   lens.focus          focus position, 0 to 100; the focus commands move it
//
// The functions below take the camera's lock; call them from tests, never
// from a handler.

#include "tests/sim/sim_camera.h"

#include <string>

namespace CamSim {

// Bytes the host sent to the lens while the line was in direct lens control.
std::string lensBytes(Camera& camera);

} // namespace CamSim
