#pragma once
// The Camera Link tests' rig: the stand-in "libclallserial.so" loaded by the
// real lazy loader from its folder, its ports and cameras described by a
// camera file written for each test, and the stand-in's test hook to reach
// the simulated cameras behind the ports.

#include "platform/cl_serial.h"
#include "tests/common/test_support.h"
#include "tests/sim/sim_camera.h"
#include "tests/sim/sim_eeprom.h"
#include "tests/sim/sim_flash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace ClTest {

class CameraLinkRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("quarn-cl-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        configPath = (folder / "cameras.conf").string();
        ::setenv("QUARN_SIM_CONFIG", configPath.c_str(), 1);
        useLibraryIn(CAMSIM_CLSERIAL_FOLDER);
    }

    void TearDown() override
    {
        ::unsetenv("QUARN_SIM_CONFIG");
        Platform::setLibrarySearchFolder("");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Loads the library of this folder from the next call on.
    static void useLibraryIn(const std::string& libraryFolder)
    {
        Platform::clSerialLibrary().unload();
        Platform::setLibrarySearchFolder(libraryFolder);
    }

    // Writes the camera file and has the stand-in read it again; ports that
    // are open keep their cameras and take the new settings.
    void useCameras(const std::string& text)
    {
        std::ofstream(configPath) << text;
        const char* error =
            Platform::LazyFunction<const char*()>(Platform::clSerialLibrary(), "camsimClReload")();
        ASSERT_EQ(error, nullptr) << error;
    }

    // One Camera Link port section; `keys` are further "key = value" lines.
    static std::string port(const std::string& serial, const std::string& keys = {})
    {
        return "[camera]\ninterface = cameralink\nmodel = Quarn CL-2M\nserial = " + serial + "\n" + keys;
    }

    static CamSim::Camera& camera(unsigned index)
    {
        auto* found = static_cast<CamSim::Camera*>(Platform::LazyFunction<void*(std::uint32_t)>(
            Platform::clSerialLibrary(), "camsimClCamera")(index));
        if (!found)
            throw std::runtime_error("no camera behind port " + std::to_string(index));
        return *found;
    }
    static CamSim::SimFlash& flash(unsigned index)
    {
        return *static_cast<CamSim::SimFlash*>(Platform::LazyFunction<void*(std::uint32_t)>(
            Platform::clSerialLibrary(), "camsimClFlash")(index));
    }
    static CamSim::SimEeprom& eeprom(unsigned index)
    {
        return *static_cast<CamSim::SimEeprom*>(Platform::LazyFunction<void*(std::uint32_t)>(
            Platform::clSerialLibrary(), "camsimClEeprom")(index));
    }
    // The rate the host set on the port; 0 while it is closed.
    static int hostBaudRate(unsigned index)
    {
        return Platform::LazyFunction<std::int32_t(std::uint32_t)>(Platform::clSerialLibrary(),
                                                                   "camsimClHostBaudRate")(index);
    }

    std::vector<std::string> lines(int level) { return log.capture->texts(level); }

    TestSupport::LogScope log;
    std::filesystem::path folder;
    std::string configPath;
};

} // namespace ClTest
