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

} // namespace TestSupport
