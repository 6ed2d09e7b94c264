#pragma once
// The GenApi port of a device reached through a GenTL producer's register
// calls, for tests and benchmarks that have no camera port of their own.

#include "Common/gentl/gentl_producer.h"
#include "platform/genapi.h"

namespace TestSupport {

class ProducerPort : public GenApi::CPortImpl
{
public:
    ProducerPort(GenTLProducer& producer, GenTL::PORT_HANDLE port) : producer(producer), port(port) {}
    void Read(void* buffer, int64_t address, int64_t length) override
    {
        size_t size = static_cast<size_t>(length);
        if (producer.GCReadPort(port, static_cast<uint64_t>(address), buffer, &size) != GenTL::GC_ERR_SUCCESS)
            throw GenICam::AccessException("GCReadPort failed");
    }
    void Write(const void* buffer, int64_t address, int64_t length) override
    {
        size_t size = static_cast<size_t>(length);
        if (producer.GCWritePort(port, static_cast<uint64_t>(address), buffer, &size) !=
            GenTL::GC_ERR_SUCCESS)
            throw GenICam::AccessException("GCWritePort failed");
    }

private:
    GenTLProducer& producer;
    GenTL::PORT_HANDLE port;
};

// The producer's first device on its first interface, opened down to its
// port (for benchmarks: no checks).
struct FirstDevice
{
    explicit FirstDevice(GenTLProducer& producer)
    {
        char id[256];
        size_t size = sizeof id;
        producer.TLOpen(&tl);
        producer.TLGetInterfaceID(tl, 0, id, &size);
        producer.TLOpenInterface(tl, id, &iface);
        size = sizeof id;
        producer.IFGetDeviceID(iface, 0, id, &size);
        producer.IFOpenDevice(iface, id, GenTL::DEVICE_ACCESS_CONTROL, &device);
        producer.DevGetPort(device, &port);
    }

    GenTL::TL_HANDLE tl = nullptr;
    GenTL::IF_HANDLE iface = nullptr;
    GenTL::DEV_HANDLE device = nullptr;
    GenTL::PORT_HANDLE port = nullptr;
};

} // namespace TestSupport
