/*
 * Gives each GenTL test a temporary folder with a camera file and a trace file, both reached
 * through environment variables for the fixture's lifetime, plus a log capture. Tests write the
 * camera file, load a producer, then read the trace to see which library calls it recorded.
 * OpenDevice opens transport layer, interface and device down to a port, and closes them again
 * when it leaves scope.
 */
#pragma once
// A camera file for the stand-in GenTL producer and a trace of its library
// calls, both in a temporary folder, and helpers to walk the producer's
// transport layer down to a device's port.

#include "Common/gentl/gentl_producer.h"
#include "tests/common/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

struct SimProducerFixture : ::testing::Test
{
    // Members are built in declaration order, so folder exists before config and trace read its
    // path; moving those fields above folder would use an unbuilt folder.
    SimProducerFixture()
        : config("QUARN_SIM_CONFIG", folder.path().toStdString() + "/cameras.conf"),
          trace("QUARN_SIM_GENTL_TRACE", folder.path().toStdString() + "/trace.txt")
    {
    }

    void writeCameras(const std::string& text)
    {
        std::ofstream(folder.path().toStdString() + "/cameras.conf") << text;
    }

    std::vector<std::string> traced()
    {
        std::ifstream file(folder.path().toStdString() + "/trace.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    // The 256-byte buffer starts zeroed, so the string ends at the first NUL the call leaves; any
    // failure code becomes the text "(failed)".
    static std::string text(const std::function<GenTL::GC_ERROR(char*, size_t*)>& call)
    {
        char buffer[256] = {};
        size_t size = sizeof buffer;
        if (call(buffer, &size) != GenTL::GC_ERR_SUCCESS)
            return "(failed)";
        return buffer;
    }

    static std::string lastError(GenTLProducer& producer)
    {
        GenTL::GC_ERROR code = 0;
        char buffer[512] = {};
        size_t size = sizeof buffer;
        producer.GCGetLastError(&code, buffer, &size);
        return std::to_string(code) + " " + buffer;
    }

    // The test hook of the loaded stand-in: a device's event counter.
    static int counter(const char* path, const std::string& deviceId, const char* name)
    {
        // RTLD_NOLOAD only finds a library some producer already loaded, so -2 means none holds it
        // and -3 means it lacks the hook; the dlclose drops just the count this dlopen added.
        void* library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            return -2;
        auto hook =
            reinterpret_cast<int (*)(const char*, const char*)>(dlsym(library, "quarnSimGentlCounter"));
        const int value = hook ? hook(deviceId.c_str(), name) : -3;
        dlclose(library);
        return value;
    }

    QTemporaryDir folder;
    EnvScope config;
    EnvScope trace;
    LogScope log;
};

// An opened transport layer, interface and device.
struct OpenDevice
{
    OpenDevice(GenTLProducer& producer, uint32_t interfaceIndex, uint32_t deviceIndex) : producer(producer)
    {
        EXPECT_EQ(producer.TLOpen(&tl), GenTL::GC_ERR_SUCCESS);
        char id[256];
        size_t size = sizeof id;
        EXPECT_EQ(producer.TLGetInterfaceID(tl, interfaceIndex, id, &size), GenTL::GC_ERR_SUCCESS);
        EXPECT_EQ(producer.TLOpenInterface(tl, id, &iface), GenTL::GC_ERR_SUCCESS);
        size = sizeof id;
        EXPECT_EQ(producer.IFGetDeviceID(iface, deviceIndex, id, &size), GenTL::GC_ERR_SUCCESS);
        deviceId = id;
        EXPECT_EQ(producer.IFOpenDevice(iface, id, GenTL::DEVICE_ACCESS_CONTROL, &device),
                  GenTL::GC_ERR_SUCCESS);
        EXPECT_EQ(producer.DevGetPort(device, &port), GenTL::GC_ERR_SUCCESS);
    }
    // Closes in the reverse of the opening order, even when an opening step failed and a handle is
    // still null.
    ~OpenDevice()
    {
        producer.DevClose(device);
        producer.IFClose(iface);
        producer.TLClose(tl);
    }

    GenTLProducer& producer;
    GenTL::TL_HANDLE tl = nullptr;
    GenTL::IF_HANDLE iface = nullptr;
    GenTL::DEV_HANDLE device = nullptr;
    GenTL::PORT_HANDLE port = nullptr;
    std::string deviceId;
};

} // namespace TestSupport
