// The camsim program as the README uses it: started on a camera file, it
// prints the device paths of its cameras, which then answer like cameras.

#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

TEST(CamsimProgram, StartsTheFilesCamerasAndPrintsTheirDevices)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("camsim_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path config = dir / "cameras.cfg";
    std::ofstream(config) << "[camera]\nmodel = Quarn SDI-4K\nserial = 2c01\nlink = "
                          << (dir / "cam0").string()
                          << "\n[camera]\ninterface = cameralink\nmodel = Quarn CL-2M\n"
                          << "[camera]\nmodel = Quarn SDI-2K\n";

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execl(CAMSIM_PROGRAM, CAMSIM_PROGRAM, config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char first[256] = {};
    char second[256] = {};
    ASSERT_NE(std::fgets(first, sizeof first, lines), nullptr);
    ASSERT_NE(std::fgets(second, sizeof second, lines), nullptr);
    std::string device(first);
    device.pop_back();

    // Only the two RS-232 cameras, the first also under its link name.
    EXPECT_EQ(std::filesystem::read_symlink(dir / "cam0").string(), device);
    Platform::SerialPort port((dir / "cam0").string());
    ASSERT_TRUE(port.open());
    port.write("cam\r", 4);
    std::string answer(14, '\0');
    answer.resize(port.read(answer.data(), answer.size(), 2000));
    EXPECT_EQ(answer, "Quarn SDI-4K\r\x06");

    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::fclose(lines);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "cam0")) << "the link goes with the program";
    std::filesystem::remove_all(dir);
}
