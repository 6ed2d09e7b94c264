// The camsim program as the README uses it: started on a camera file, it
// prints the device paths of its cameras, which then answer like cameras.

#include "platform/serial_port.h"
#include "tests/sim/page_frame_for_tests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// camsim started on a camera file of its own; stopped and its folder removed
// when the object goes.
class Camsim
{
public:
    Camsim(const std::string& cameras, std::vector<std::string> switches = {})
        : dir(std::filesystem::temp_directory_path() /
              ("camsim_test_" + std::to_string(::getpid()) + "_" + std::to_string(++made)))
    {
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "cameras.cfg") << cameras;
        int out[2];
        if (::pipe(out) != 0)
            return;
        child = ::fork();
        if (child == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv{const_cast<char*>(CAMSIM_PROGRAM)};
            for (std::string& s : switches)
                argv.push_back(s.data());
            const std::string config = (dir / "cameras.cfg").string();
            argv.push_back(const_cast<char*>(config.c_str()));
            argv.push_back(nullptr);
            ::execv(CAMSIM_PROGRAM, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        lines = ::fdopen(out[0], "r");
    }
    ~Camsim()
    {
        if (child > 0 && !stopped)
            stop();
        if (lines)
            std::fclose(lines);
        std::filesystem::remove_all(dir);
    }

    // The next device path camsim printed; empty when it printed none.
    std::string nextDevice()
    {
        char line[256] = {};
        if (!lines || !std::fgets(line, sizeof line, lines))
            return {};
        std::string device(line);
        device.pop_back();
        return device;
    }

    // Stops camsim; true when it ended by itself with status 0.
    bool stop()
    {
        stopped = true;
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    const std::filesystem::path dir;

private:
    static inline int made = 0;
    pid_t child = -1;
    FILE* lines = nullptr;
    bool stopped = false;
};

} // namespace

TEST(CamsimProgram, StartsTheFilesCamerasAndPrintsTheirDevices)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("camsim_link_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Camsim camsim("[camera]\nmodel = Quarn SDI-4K\nserial = 2c01\nlink = " + (dir / "cam0").string() +
                  "\n[camera]\ninterface = cameralink\nmodel = Quarn CL-2M\n" +
                  "[camera]\nmodel = Quarn SDI-2K\n");
    const std::string device = camsim.nextDevice();
    ASSERT_NE(device, "");
    ASSERT_NE(camsim.nextDevice(), "");

    // Only the two RS-232 cameras, the first also under its link name.
    EXPECT_EQ(std::filesystem::read_symlink(dir / "cam0").string(), device);
    Platform::SerialPort port((dir / "cam0").string());
    ASSERT_TRUE(port.open());
    port.write("cam\r", 4);
    std::string answer(14, '\0');
    answer.resize(port.read(answer.data(), answer.size(), 2000));
    EXPECT_EQ(answer, "Quarn SDI-4K\r\x06");

    EXPECT_TRUE(camsim.stop());
    EXPECT_FALSE(std::filesystem::exists(dir / "cam0")) << "the link goes with the program";
    std::filesystem::remove_all(dir);
}

TEST(CamsimProgram, LineRateSwitchHoldsEachPageForItsLineTime)
{
    Camsim camsim("[camera]\nmodel = Quarn SDI-2K\nflash_write_us = 0\n", {"--line-rate"});
    Platform::SerialPort port(camsim.nextDevice());
    ASSERT_TRUE(port.open());
    // Three 541-byte frames at 115200 baud: 46962 us each on the line.
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t page = 0; page < 3; ++page) {
        const std::string frame = CamSim::pageFrameForTests(page, 528);
        ASSERT_TRUE(port.write(frame.data(), frame.size()));
        char reply = 0;
        ASSERT_EQ(port.read(&reply, 1, 2000), 1u);
        EXPECT_EQ(reply, '\x06');
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3 * std::chrono::microseconds(46962));
}
