// Node-map loads per second: the simulated camera's description (read once
// through the stand-in producer) loaded into a node map "Device", connected
// to the device's port, and its four identity features read, as opening a
// CoaXPress port does; beside it the four reads alone on a loaded map, and
// the load of a description as large as real ones come.

#include "Common/gentl/gentl_producer.h"
#include "platform/genapi.h"
#include "tests/gentl/producer_port.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// One simulated camera behind the stand-in producer, opened down to its port.
struct Rig
{
    Rig()
    {
        char folder[] = "/tmp/bench-genapi-XXXXXX";
        dir = mkdtemp(folder);
        std::ofstream(dir + "/cameras.conf") << "[camera]\ninterface = coaxpress\nmodel = Quarn CXP-4K\n";
        setenv("QUARN_SIM_CONFIG", (dir + "/cameras.conf").c_str(), 1);
        producer = std::make_unique<GenTLProducer>(QUARN_SIM_CTI);
        device = std::make_unique<TestSupport::FirstDevice>(*producer);
        portHandle = device->port;
        size_t size = 0;
        port = std::make_unique<TestSupport::ProducerPort>(*producer, portHandle);
        // The description's location: address and size from the port.
        uint64_t address = 0;
        uint64_t length = 0;
        size = sizeof address;
        producer->GCGetPortURLInfo(portHandle, 0, GenTL::URL_INFO_FILE_REGISTER_ADDRESS, nullptr, &address,
                                   &size);
        size = sizeof length;
        producer->GCGetPortURLInfo(portHandle, 0, GenTL::URL_INFO_FILE_SIZE, nullptr, &length, &size);
        xml.resize(length);
        port->Read(xml.data(), static_cast<int64_t>(address), static_cast<int64_t>(length));
    }
    ~Rig()
    {
        port.reset();
        producer->DevClose(device->device);
        producer->IFClose(device->iface);
        producer->TLClose(device->tl);
        producer.reset();
        std::remove((dir + "/cameras.conf").c_str());
        rmdir(dir.c_str());
    }

    std::string dir;
    std::unique_ptr<GenTLProducer> producer;
    std::unique_ptr<TestSupport::FirstDevice> device;
    GenTL::PORT_HANDLE portHandle = nullptr;
    std::unique_ptr<TestSupport::ProducerPort> port;
    std::string xml;
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

std::size_t readIdentity(GenApi::CNodeMapRef& map)
{
    std::size_t characters = 0;
    for (const char* name : {"DeviceVendorName", "DeviceModelName", "DeviceID", "DeviceFirmwareVersion"})
        characters += GenApi::CStringPtr(map._GetNode(name))->GetValue().size();
    return characters;
}

void NodeMapLoadWithIdentity(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) {
        GenApi::CNodeMapRef map("Device");
        map._LoadXMLFromString(r.xml);
        map._Connect(r.port.get());
        benchmark::DoNotOptimize(readIdentity(map));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("node maps");
}
BENCHMARK(NodeMapLoadWithIdentity)->Unit(benchmark::kMicrosecond);

void IdentityReadsOnLoadedMap(benchmark::State& state)
{
    Rig& r = rig();
    GenApi::CNodeMapRef map("Device");
    map._LoadXMLFromString(r.xml);
    map._Connect(r.port.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(readIdentity(map));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("sets of four reads");
}
BENCHMARK(IdentityReadsOnLoadedMap)->Unit(benchmark::kMicrosecond);

// The same with 20000 nodes more: 10000 registers, each read by a
// SwissKnife, and an enumeration of 1000 entries; about 1.3 MB of text,
// as large as real descriptions come.
void LargeNodeMapLoadWithIdentity(benchmark::State& state)
{
    Rig& r = rig();
    std::string xml = r.xml.substr(0, r.xml.find('\0'));
    std::string nodes = "<Enumeration Name=\"BenchEnumeration\">";
    for (int i = 0; i < 1000; ++i)
        nodes += "<EnumEntry Name=\"Entry" + std::to_string(i) + "\"><Value>" + std::to_string(i) +
                 "</Value></EnumEntry>";
    nodes += "<Value>0</Value></Enumeration>\n";
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(i);
        nodes += "<IntReg Name=\"BenchReg" + n + "\"><Address>" + std::to_string(0x100000 + 4 * i) +
                 "</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></IntReg>\n"
                 "<IntSwissKnife Name=\"BenchKnife" +
                 n + "\"><pVariable Name=\"R\">BenchReg" + n +
                 "</pVariable><Formula>R + 1</Formula></IntSwissKnife>\n";
    }
    xml.insert(xml.find("  <Port Name=\"Device\""), nodes);
    for (auto _ : state) {
        GenApi::CNodeMapRef map("Device");
        map._LoadXMLFromString(xml);
        map._Connect(r.port.get());
        benchmark::DoNotOptimize(readIdentity(map));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("node maps");
}
BENCHMARK(LargeNodeMapLoadWithIdentity)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
