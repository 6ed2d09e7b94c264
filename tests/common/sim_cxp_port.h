#pragma once
// The GenApi port of a simulated CoaXPress camera: its register space read
// and written directly, counting reads, with a switch that makes reads fail.

#include "platform/genapi.h"
#include "tests/sim/sim_cxp.h"

#include <atomic>
#include <stdexcept>

namespace TestSupport {

class SimCxpPort : public GenApi::CPortImpl
{
public:
    explicit SimCxpPort(CamSim::CxpDevice& device) : device(device) {}
    void Read(void* buffer, int64_t address, int64_t length) override
    {
        ++reads;
        if (failReads)
            throw std::runtime_error("the port's own failure");
        if (!device.readRegister(static_cast<uint64_t>(address), buffer, static_cast<std::size_t>(length)))
            throw GenICam::AccessException("register read refused");
    }
    void Write(const void* buffer, int64_t address, int64_t length) override
    {
        if (!device.writeRegister(static_cast<uint64_t>(address), buffer, static_cast<std::size_t>(length)))
            throw GenICam::AccessException("register write refused");
    }

    CamSim::CxpDevice& device;
    std::atomic<int> reads{0};
    bool failReads = false;
};

} // namespace TestSupport
