// The GenApi-shaped layer on real descriptions: the one Aravis ships inside
// its fake camera (taken from the installed library at run time) read
// through our port next to Aravis's own device, and the simulated CoaXPress
// camera's description over its register space; descriptions the engine
// cannot evaluate safely, refused before any read; and an engine that dies,
// hangs or misbehaves, which fails its node map and nothing else.

#include "platform/debug_output.h"
#include "platform/genapi.h"
#include "platform/genapi_engine/wire.h"
#include "tests/common/sim_cxp_port.h"
#include "tests/sim/sim_config.h"
#include "tests/sim/sim_cxp.h"

#include <arv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace {

using SimPort = TestSupport::SimCxpPort;

// Counts the engine's warnings and criticals (its assertions), which reach
// the debugger output, for the life of the scope.
class EngineComplaints
{
public:
    EngineComplaints()
    {
        Platform::setDebugOutputHook([this](const std::string& text) {
            if (text.rfind("GenICam engine: ", 0) == 0)
                ++complaints;
        });
    }
    ~EngineComplaints() { Platform::setDebugOutputHook({}); }
    int count() const { return complaints.load(); }

private:
    std::atomic<int> complaints{0};
};

// A port over the fake camera's memory.
class FakeCameraPort : public GenApi::CPortImpl
{
public:
    explicit FakeCameraPort(ArvFakeCamera* camera) : camera(camera) {}
    void Read(void* buffer, int64_t address, int64_t length) override
    {
        ++reads;
        if (!arv_fake_camera_read_memory(camera, static_cast<guint32>(address), static_cast<guint32>(length),
                                         buffer))
            throw GenICam::AccessException("fake camera refused the read");
    }
    void Write(const void* buffer, int64_t address, int64_t length) override
    {
        if (!arv_fake_camera_write_memory(camera, static_cast<guint32>(address), static_cast<guint32>(length),
                                          const_cast<void*>(buffer)))
            throw GenICam::AccessException("fake camera refused the write");
    }
    ArvFakeCamera* camera;
    int reads = 0;
};

// The line of the first `what` in a description (1 for the first line).
std::string lineOf(const std::string& fault, const std::string& what)
{
    const std::string text = CamSim::cxpDescriptionXml(fault);
    const auto at = text.find(what);
    return std::to_string(1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
}

std::unique_ptr<CamSim::CxpDevice> simDevice(const std::string& serial = "22C00042",
                                             const std::string& version = "41")
{
    CamSim::CameraConfig config;
    config.interface = "coaxpress";
    config.identity.model = "Quarn CXP-4K";
    config.identity.serial = serial;
    config.identity.version = version;
    return std::make_unique<CamSim::CxpDevice>(CamSim::makeCamera(config), CamSim::cxpOptions(config));
}

TEST(GenApiLayer, ReadsAravisFakeCameraFeaturesAsAravisDoes)
{
    GError* error = nullptr;
    ArvDevice* device = arv_fake_device_new("QUARN01", &error);
    ASSERT_NE(device, nullptr);
    ArvFakeCamera* camera = arv_fake_device_get_fake_camera(ARV_FAKE_DEVICE(device));
    size_t size = 0;
    const char* xml = arv_fake_camera_get_genicam_xml(camera, &size);
    ASSERT_NE(xml, nullptr);

    GenApi::CNodeMapRef map;
    EXPECT_EQ(std::string(map.GetDeviceName()), "Device");
    map._LoadXMLFromString(GenApi::gcstring(std::string(xml, size)));
    FakeCameraPort port(camera);
    ASSERT_TRUE(map._Connect(&port));

    int compared = 0;
    for (const char* name : {"DeviceVendorName", "DeviceModelName", "DeviceManufacturerInfo", "DeviceVersion",
                             "DeviceID", "DeviceSerialNumber", "DeviceUserID"}) {
        SCOPED_TRACE(name);
        GenApi::CStringPtr feature = map._GetNode(name);
        if (!feature.IsValid())
            continue;
        const char* expected = arv_device_get_string_feature_value(device, name, &error);
        ASSERT_EQ(error, nullptr);
        EXPECT_EQ(std::string(feature->GetValue()), expected ? expected : "");
        ++compared;
    }
    EXPECT_GE(compared, 3);

    // A command reaches the camera's registers.
    GenApi::CCommandPtr start = map._GetNode("AcquisitionStart");
    ASSERT_TRUE(start.IsValid());
    start->Execute();
    EXPECT_EQ(arv_fake_camera_get_acquisition_status(camera), 1u);
    GenApi::CCommandPtr stop = map._GetNode("AcquisitionStop");
    stop->Execute();
    EXPECT_EQ(arv_fake_camera_get_acquisition_status(camera), 0u);
    g_object_unref(device);
}

TEST(GenApiLayer, ReadsTheSimulatedCameraThroughIndirectionsEveryTime)
{
    auto device = simDevice();
    SimPort port(*device);
    GenApi::CNodeMapRef map;
    map._LoadXMLFromString(CamSim::cxpDescriptionXml());
    EXPECT_FALSE(map._Connect(&port, "TLPort"));
    ASSERT_TRUE(map._Connect(&port));

    EXPECT_EQ(std::string(GenApi::CStringPtr(map._GetNode("DeviceVendorName"))->GetValue()), "Norvale Inc");
    EXPECT_EQ(std::string(GenApi::CStringPtr(map._GetNode("DeviceModelName"))->GetValue()), "Quarn CXP-4K");
    EXPECT_EQ(std::string(GenApi::CStringPtr(map._GetNode("DeviceID"))->GetValue()), "22C00042");
    EXPECT_EQ(std::string(GenApi::CStringPtr(map._GetNode("DeviceFirmwareVersion"))->GetValue()), "65");

    // No register cache: a second read goes to the camera and sees a change.
    const int before = port.reads;
    device->camera().swapCamera({"Quarn CXP-4K", "22C00043", "42", "0", "1"});
    EXPECT_EQ(std::string(GenApi::CStringPtr(map._GetNode("DeviceID"))->GetValue()), "22C00043");
    EXPECT_GT(port.reads, before);

    // Kinds are told apart; unknown names give no node.
    EXPECT_FALSE(GenApi::CStringPtr(map._GetNode("AcquisitionStart")).IsValid());
    EXPECT_FALSE(GenApi::CCommandPtr(map._GetNode("DeviceID")).IsValid());
    EXPECT_EQ(map._GetNode("NoSuchFeature"), nullptr);

    GenApi::CCommandPtr(map._GetNode("AcquisitionStart"))->Execute();
    GenApi::CCommandPtr(map._GetNode("AcquisitionStop"))->Execute();
    GenApi::CCommandPtr(map._GetNode("AcquisitionStop"))->Execute();
    EXPECT_EQ(device->counter("AcquisitionStart"), 1);
    EXPECT_EQ(device->counter("AcquisitionStop"), 2);

    // The port's own failure reaches the caller as it was thrown.
    port.failReads = true;
    try {
        GenApi::CStringPtr(map._GetNode("DeviceID"))->GetValue();
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the port's own failure");
    }
}

TEST(GenApiLayer, ATextThatIsNoDescriptionLoadsNothing)
{
    const std::string& good = CamSim::cxpDescriptionXml();
    EngineComplaints complaints;
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"plain text", "not xml at all"},
        {"cut off", good.substr(0, good.size() / 2)},
        {"an error page", "<html><body>404 Not Found</body></html>"},
        {"no features", "<RegisterDescription xmlns=\"http://www.genicam.org/GenApi/Version_1_1\"/>"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        GenApi::CNodeMapRef map;
        EXPECT_THROW(map._LoadXMLFromString(text), GenICam::RuntimeException);
        EXPECT_EQ(map._GetNode("DeviceID"), nullptr);
        EXPECT_FALSE(map._Connect(nullptr));
    }

    // A feature read before the map is connected fails as a GenICam error.
    GenApi::CNodeMapRef map;
    map._LoadXMLFromString(good);
    EXPECT_THROW(GenApi::CStringPtr(map._GetNode("DeviceID"))->GetValue(), GenICam::GenericException);
    EXPECT_THROW(GenApi::CStringPtr(nullptr)->GetValue(), GenICam::AccessException);
    EXPECT_EQ(complaints.count(), 0);
}

// Why `call` fails, as a GenICam runtime error; `otherwise` when it does not.
template <typename Call> std::string runtimeFailure(Call&& call, const char* otherwise)
{
    try {
        call();
    } catch (const GenICam::RuntimeException& e) {
        return e.what();
    }
    return otherwise;
}

// Why loading `text` fails, as a GenICam runtime error.
std::string loadRefusal(GenApi::CNodeMapRef& map, const std::string& text)
{
    return runtimeFailure([&] { map._LoadXMLFromString(text); }, "(loaded)");
}

// Why reading `name` fails, as a GenICam runtime error.
std::string refusal(GenApi::CNodeMapRef& map, const char* name)
{
    return runtimeFailure([&] { GenApi::CStringPtr(map._GetNode(name))->GetValue(); }, "(read)");
}

// Why executing `name` fails, as a GenICam runtime error.
std::string commandRefusal(GenApi::CNodeMapRef& map, const char* name)
{
    return runtimeFailure([&] { GenApi::CCommandPtr(map._GetNode(name))->Execute(); }, "(executed)");
}

TEST(GenApiLayer, LoopingReferencesAndImpossibleLengthsAreRefusedBeforeAnyRead)
{
    const std::pair<std::string, std::string> refused[] = {
        {"address_loop", "The device description's references loop: LoopA -> LoopB -> LoopA"},
        {"length_loop",
         "The device description's references loop: VendorNameLength -> VendorNameLengthReg -> "
         "VendorNameLength"},
        {"negative_length",
         "The device description gives the register \"DeviceVendorName\" the length -32, outside the "
         "register space"},
        {"huge_length", "The device description gives the register \"DeviceVendorName\" the length "
                        "0x7FFFFFFFFFFFFFFF, outside the register space"},
        {"deep_chain", "The device description's references from Chain99744 chain more than 256 nodes"},
        // Nodes without a name, and nodes written inside others, are nodes
        // all the same.
        {"unnamed_struct_length", "The device description gives the register \"StructReg at line " +
                                      lineOf("unnamed_struct_length", "<StructReg") +
                                      "\" the length -8, outside the register space"},
        {"struct_self_address", "The device description's references loop: SelfBase -> StructReg at line " +
                                    lineOf("struct_self_address", "<StructReg") + " -> SelfBase"},
        {"inline_self_address",
         "The device description's references loop: VendorBaseReg -> IntSwissKnife at line " +
             lineOf("inline_self_address", "<IntSwissKnife>") + " -> VendorBaseReg"},
        // Work that doubles at every level, however short the chain.
        {"doubling", "The device description's references from Double27 take more than 10000 evaluations "
                     "for one value"},
        // Features read long after the identity are checked with it.
        {"stop_self_address", "The device description's references loop: AcquisitionStopReg -> "
                              "AcquisitionStopReg"},
        {"stop_doubling", "The device description's references from StopDouble27 take more than 10000 "
                          "evaluations for one value"},
    };
    auto device = simDevice();
    SimPort port(*device);
    for (const auto& [fault, text] : refused) {
        SCOPED_TRACE(fault);
        GenApi::CNodeMapRef map;
        EXPECT_EQ(loadRefusal(map, CamSim::cxpDescriptionXml(fault)), text);
        EXPECT_FALSE(map._Connect(&port));
    }
    EXPECT_EQ(port.reads, 0);

    // A SwissKnife written inside a register's address reference, reading the
    // register, is no loop: the engine builds nothing written inside a
    // reference (the reference is its text alone), so it never evaluates it.
    std::string inlineAddress = CamSim::cxpDescriptionXml();
    inlineAddress.insert(inlineAddress.find("  <Port Name=\"Device\""), R"xml(
  <IntReg Name="InsideOut"><pAddress><IntSwissKnife><pVariable Name="X">InsideOut</pVariable>
    <Formula>X</Formula></IntSwissKnife></pAddress><Length>4</Length><AccessMode>RO</AccessMode>
    <pPort>Device</pPort></IntReg>
  <StringReg Name="InsideOutName"><pAddress>InsideOut</pAddress><Length>4</Length><AccessMode>RO</AccessMode>
    <pPort>Device</pPort></StringReg>
)xml");
    GenApi::CNodeMapRef inlined;
    inlined._LoadXMLFromString(inlineAddress);
    ASSERT_TRUE(inlined._Connect(&port));
    EXPECT_THROW(GenApi::CStringPtr(inlined._GetNode("InsideOutName"))->GetValue(), GenICam::AccessException);
    EXPECT_EQ(std::string(GenApi::CStringPtr(inlined._GetNode("DeviceID"))->GetValue()), "22C00042");

    // Loops through links the engine does not follow to read a value are
    // common in real descriptions and load: a selector and the feature it
    // selects, a width whose maximum depends on an offset whose maximum
    // depends on the width, features that invalidate each other. A length
    // that ends exactly at the top of the register space loads too.
    std::string benign = CamSim::cxpDescriptionXml();
    benign.insert(benign.find("  <Port Name=\"Device\""), R"xml(
  <Integer Name="Selector"><Value>0</Value><pSelected>Selected</pSelected><pInvalidator>Selected</pInvalidator></Integer>
  <IntReg Name="Selected"><Address>0x2000</Address><pIndex Offset="4">Selector</pIndex><Length>4</Length>
    <AccessMode>RO</AccessMode><pPort>Device</pPort><pInvalidator>Selector</pInvalidator>
    <Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess></IntReg>
  <Integer Name="Width"><Value>8</Value><pMax>WidthMax</pMax></Integer>
  <Integer Name="OffsetX"><Value>0</Value><pMax>OffsetXMax</pMax></Integer>
  <IntSwissKnife Name="WidthMax"><pVariable Name="O">OffsetX</pVariable><Formula>64 - O</Formula></IntSwissKnife>
  <IntSwissKnife Name="OffsetXMax"><pVariable Name="W">Width</pVariable><Formula>64 - W</Formula></IntSwissKnife>
  <Register Name="Top"><Address>0xFFFFFFF0</Address><Length>16</Length><AccessMode>RO</AccessMode>
    <pPort>Device</pPort></Register>
)xml");
    GenApi::CNodeMapRef map;
    map._LoadXMLFromString(benign);
    ASSERT_TRUE(map._Connect(&port));
    EXPECT_EQ(std::string(GenApi::CStringPtr(map._GetNode("DeviceID"))->GetValue()), "22C00042");
}

// A node map of a simulated camera, loaded from a description (one of its
// own, or one made from them) and connected to the camera.
struct SimMap
{
    explicit SimMap(const std::string& text) : device(simDevice()), port(*device)
    {
        map._LoadXMLFromString(text);
        EXPECT_TRUE(map._Connect(&port));
    }
    std::string value(const char* name) { return GenApi::CStringPtr(map._GetNode(name))->GetValue(); }

    std::unique_ptr<CamSim::CxpDevice> device;
    SimPort port;
    GenApi::CNodeMapRef map;
};

// Why reading the vendor name fails, as a GenICam runtime error.
std::string vendorRefusal(GenApi::CNodeMapRef& map)
{
    return refusal(map, "DeviceVendorName");
}

TEST(GenApiLayer, LengthsKnownOnlyWhenReadAreCheckedAsTheEngineUsesThem)
{
    // Before, each of these aborted inside GLib: the engine allocates a
    // register's length before it reads.
    const std::pair<std::string, std::string> refused[] = {
        {"computed_length",
         "The length of the register \"DeviceVendorName\" is -32, outside 1 to 16777216 bytes"},
        {"register_length",
         "The length of the register \"DeviceVendorName\" is 1987211086, outside 1 to 16777216 bytes"},
        {"address_length",
         "The length of the register \"VendorAddressReg\" is -32, outside 1 to 16777216 bytes"},
        {"string_value_length",
         "The length of the register \"VendorNameReg\" is -32, outside 1 to 16777216 bytes"},
    };
    for (const auto& [fault, text] : refused) {
        SCOPED_TRACE(fault);
        SimMap sim(CamSim::cxpDescriptionXml(fault));
        EXPECT_EQ(vendorRefusal(sim.map), text);
        // The rest of the node map serves on.
        EXPECT_EQ(sim.value("DeviceID"), "22C00042");
    }

    // A register that a command reaches only through what it writes: an
    // enumeration entry's availability, which the engine reads before it
    // writes the enumeration. Before, it was never measured, and the engine
    // died allocating the length the camera gave ("Norvale ").
    {
        SimMap written(CamSim::cxpDescriptionXml("entry_available_length"));
        EXPECT_EQ(commandRefusal(written.map, "AcquisitionStart"),
                  "The length of the register \"StartOnAvailable\" is 2334391147716308814, outside 1 to "
                  "16777216 bytes");
        EXPECT_EQ(written.device->counter("AcquisitionStart"), 0);
        EXPECT_EQ(written.value("DeviceID"), "22C00042");
    }

    // A length the camera gives differently at every read: the engine uses
    // the value that was checked, and the next read checks again.
    SimMap sim(CamSim::cxpDescriptionXml("changing_length"));
    EXPECT_EQ(sim.value("DeviceVendorName"), "Norvale Inc");
    EXPECT_EQ(vendorRefusal(sim.map),
              "The length of the register \"DeviceVendorName\" is 4611686018427387904, "
              "outside 1 to 16777216 bytes");
}

TEST(GenApiLayer, RealDescriptionsLoadAndARegisterOutOfReachFailsOnlyWhenRead)
{
    EngineComplaints complaints;
    for (const std::string variant : {"rich", "high_register"}) {
        SCOPED_TRACE(variant);
        SimMap sim(CamSim::cxpDescriptionXml(variant));
        EXPECT_EQ(sim.value("DeviceVendorName"), "Norvale Inc");
        EXPECT_EQ(sim.value("DeviceID"), "22C00042");
        GenApi::CCommandPtr(sim.map._GetNode("AcquisitionStop"))->Execute();
        EXPECT_EQ(sim.device->counter("AcquisitionStop"), 1);
        if (variant == "rich") {
            // The engine asks the port for the whole 64-bit address; the
            // camera has no register there.
            EXPECT_THROW(sim.value("DeviceUserID"), GenICam::AccessException);
            EXPECT_EQ(sim.value("DeviceModelName"), "Quarn CXP-4K");
        }
    }
    EXPECT_EQ(complaints.count(), 0);
}

// Replaces every `from` in `text` by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(GenApiLayer, NamesAreReadAsTheEngineReadsThem)
{
    // The engine takes only an unprefixed Name attribute, keeps a
    // reference's blanks, and keeps an escaped "&" of an attribute as "&#38;"
    // but the same text of a reference as "&". Before, the check read names
    // its own way: a loop or a doubling chain behind such a name passed it,
    // and the engine died or computed until it was stopped.
    const std::pair<std::string, std::string> refused[] = {
        {"prefixed_name", "The device description's references loop: L -> L"},
        {"blank_loop", "The device description's references loop: \" L\" -> \" L\""},
        {"blank_doubling", "The device description's references from \"Double27 \" take more than 10000 "
                           "evaluations for one value"},
        {"char_ref_loop", "The device description's references loop: Amp&#38;L -> Amp&#38;L"},
    };
    for (const auto& [fault, text] : refused) {
        SCOPED_TRACE(fault);
        GenApi::CNodeMapRef map;
        EXPECT_EQ(loadRefusal(map, CamSim::cxpDescriptionXml(fault)), text);
    }

    // A register reached through such a name is measured before it is read.
    SimMap blank(CamSim::cxpDescriptionXml("blank_length"));
    EXPECT_EQ(vendorRefusal(blank.map),
              "The length of the register \"AddressReg \" is -1, outside 1 to 16777216 bytes");
    EXPECT_EQ(blank.value("DeviceID"), "22C00042");

    // Written the same way wherever they stand, such names serve.
    std::string odd =
        replaced(CamSim::cxpDescriptionXml(), "<Integer Name=\"IdentityBase\">",
                 "<Integer xmlns:x=\"urn:quarn:decoy\" x:Name=\"Decoy\" Name=\" Identity&amp;Base \">");
    odd = replaced(odd, ">IdentityBase</pVariable>", "> Identity&amp;#38;Base </pVariable>");
    SimMap sim(odd);
    EXPECT_EQ(sim.value("DeviceVendorName"), "Norvale Inc");
    EXPECT_EQ(sim.value("DeviceID"), "22C00042");
}

TEST(GenApiLayer, LongNamesAreCutInMessagesAndLogLines)
{
    // A node name of a MiB. Before, a loop through it quoted it whole twice,
    // and a search logged that 2 MiB text for every camera it met.
    const std::string name(std::size_t(1) << 20, 'N');
    const std::string cut = std::string(80, 'N') + "... (1048576 bytes)";
    const auto vendorThrough = [&](const std::string& nodes) {
        std::string text =
            replaced(CamSim::cxpDescriptionXml(), "<pAddress>DeviceVendorNameAddress</pAddress>",
                     "<pAddress>" + name + "</pAddress>");
        text.insert(text.find("  <Port Name=\"Device\""), nodes);
        return text;
    };
    GenApi::CNodeMapRef looping;
    EXPECT_EQ(loadRefusal(looping, vendorThrough("  <IntReg Name=\"" + name + "\"><pAddress>" + name +
                                                 "</pAddress><Length>4</Length><AccessMode>RO</AccessMode>"
                                                 "<pPort>Device</pPort></IntReg>\n")),
              "The device description's references loop: " + cut + " -> " + cut);

    // The engine's own errors name nodes too: a converter without a value.
    SimMap sim(vendorThrough("  <IntConverter Name=\"" + name +
                             "\"><FormulaTo>FROM</FormulaTo><FormulaFrom>TO</FormulaFrom></IntConverter>\n"));
    try {
        sim.value("DeviceVendorName");
        ADD_FAILURE() << "read";
    } catch (const GenICam::GenericException& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("[DeviceVendorName] [DeviceVendorName] [NNNN", 0), 0u) << text.substr(0, 100);
        EXPECT_LE(text.size(), 500 + GenApiWire::kMarkRoom);
        EXPECT_EQ(text.substr(500, 5), "... (");
    }
    EXPECT_EQ(sim.value("DeviceID"), "22C00042");
}

TEST(GenApiLayer, RepeatedNamesAreResolvedAsTheEngineResolvesThem)
{
    // The engine takes the last node of a name. Before, a name stood for all
    // of its nodes: a sound description whose first node of a name loops was
    // refused, and 16000 nodes of one name with 16000 references to it made
    // 256 million links, taking gigabytes until the load was stopped.
    for (const char* fault : {"repeated_name_sound_last", "repeated_names"}) {
        SCOPED_TRACE(fault);
        try {
            SimMap sim(CamSim::cxpDescriptionXml(fault));
            EXPECT_EQ(sim.value("DeviceVendorName"), "Norvale Inc");
        } catch (const GenICam::GenericException& e) {
            ADD_FAILURE() << e.what();
        }
    }
    GenApi::CNodeMapRef map;
    EXPECT_EQ(loadRefusal(map, CamSim::cxpDescriptionXml("repeated_name_looping_last")),
              "The device description's references loop: VendorBase -> VendorBase");
}

TEST(GenApiLayer, WorkTheEngineRepeatsOrDoesForAWriteIsCounted)
{
    // A Converter evaluates a value that is no number twice, and writing an
    // enumeration reads every entry's pIsAvailable and pIsImplemented first.
    // Before, the check counted the first once and the second not at all:
    // both loaded, and the engine computed until it was stopped.
    const std::pair<std::string, std::string> refused[] = {
        {"converter_string_doubling",
         "The device description's references from Convert13 take more than 10000 evaluations for one "
         "value"},
        {"enumeration_write_work",
         "The device description's references from StartMode take more than 10000 evaluations for one "
         "write"},
    };
    for (const auto& [fault, text] : refused) {
        SCOPED_TRACE(fault);
        GenApi::CNodeMapRef map;
        EXPECT_EQ(loadRefusal(map, CamSim::cxpDescriptionXml(fault)), text);
    }

    // A command that writes an enumeration whose entries' availability is
    // read from the camera serves; so does an entry's availability that
    // reads its own enumeration, which a read never follows.
    for (const std::string fault : {"entry_available", "rich"}) {
        SCOPED_TRACE(fault);
        SimMap sim(CamSim::cxpDescriptionXml(fault));
        GenApi::CCommandPtr(sim.map._GetNode("AcquisitionStart"))->Execute();
        EXPECT_EQ(sim.device->counter("AcquisitionStart"), 1);
        EXPECT_EQ(sim.value("DeviceID"), "22C00042");
    }
}

TEST(GenApiLayer, LargeEnumerationsLoadAndReadTheirValueOnce)
{
    // Reading an enumeration reads its value once and compares it with its
    // entries. Before, every entry counted three times: an enumeration of 5000
    // entries, or a register indexed by one of 1200, refused the description.
    SimMap sim(CamSim::cxpDescriptionXml("large_enumerations"));
    EXPECT_EQ(sim.value("DeviceVendorName"), "Norvale Inc");
    const int before = sim.port.reads;
    EXPECT_EQ(sim.value("BigEnumeration"), "Entry0");
    EXPECT_EQ(sim.port.reads - before, 1);
    EXPECT_EQ(sim.value("BlockName"), "Quarn CXP-4K");
}

// A register space in which every address reads, each access taking `delay`.
class PatternPort : public GenApi::CPortImpl
{
public:
    explicit PatternPort(std::chrono::milliseconds delay = {}) : delay(delay) {}
    void Read(void* buffer, int64_t address, int64_t length) override
    {
        access(length);
        for (int64_t i = 0; i < length; ++i)
            static_cast<char*>(buffer)[i] = static_cast<char>('A' + (address + i) % 26);
    }
    void Write(const void*, int64_t, int64_t length) override { access(length); }

    std::atomic<int> accesses{0};
    std::atomic<int64_t> bytes{0};

private:
    void access(int64_t length)
    {
        ++accesses;
        bytes += length;
        std::this_thread::sleep_for(delay);
    }
    std::chrono::milliseconds delay;
};

// The engine settings of a test, put back when it ends.
class SettingsScope
{
public:
    SettingsScope() : saved(GenApi::engineSettings()) {}
    ~SettingsScope()
    {
        GenApi::setEngineSettings(saved);
        unsetenv("QUARN_ENGINE_STUB");
    }
    // The stand-in engine in `mode`, with these limits.
    void stub(const char* mode, int loadMs, int callMs)
    {
        setenv("QUARN_ENGINE_STUB", mode, 1);
        GenApi::EngineSettings stub = saved;
        stub.program = QUARN_ENGINE_STUB;
        stub.loadMs = loadMs;
        stub.callMs = callMs;
        GenApi::setEngineSettings(stub);
    }
    void callMs(int ms)
    {
        GenApi::EngineSettings settings = saved;
        settings.callMs = ms;
        GenApi::setEngineSettings(settings);
    }

private:
    GenApi::EngineSettings saved;
};

TEST(GenApiLayer, ACallIsBoundedInBytesAndTimeThroughThePort)
{
    // Before, the port's time was not counted and every access could move
    // 16 MiB: one read moved hundreds of MiB and, against a slow port, took
    // minutes.
    SettingsScope settings;
    const std::string vendorAddress = "<pAddress>DeviceVendorNameAddress</pAddress>";

    // The vendor name's address computed from two registers of 512 KiB.
    std::string heavy =
        replaced(CamSim::cxpDescriptionXml(), vendorAddress, "<pAddress>HeavyAddress</pAddress>");
    heavy.insert(heavy.find("  <Port Name=\"Device\""), R"xml(
  <IntReg Name="HeavyA"><Address>0x100000</Address><Length>524288</Length><AccessMode>RO</AccessMode>
    <pPort>Device</pPort></IntReg>
  <IntReg Name="HeavyB"><Address>0x200000</Address><Length>524288</Length><AccessMode>RO</AccessMode>
    <pPort>Device</pPort></IntReg>
  <IntSwissKnife Name="HeavyAddress"><pVariable Name="A">HeavyA</pVariable><pVariable Name="B">HeavyB</pVariable>
    <Formula>8192 + 0 * (A + B)</Formula></IntSwissKnife>
)xml");
    PatternPort port;
    GenApi::CNodeMapRef map;
    map._LoadXMLFromString(heavy);
    map._Connect(&port);
    EXPECT_EQ(refusal(map, "DeviceVendorName"),
              "The device description moves more than 1 MiB through the port reading DeviceVendorName");
    EXPECT_LE(port.bytes, 1 << 20);
    // The node map serves on.
    EXPECT_EQ(refusal(map, "DeviceID"), "(read)");

    // The vendor name's address from 200 registers, through a port that takes
    // 20 ms an access: 4 s, against 2 s for the whole call.
    std::string variables;
    std::string registers;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "Part" + std::to_string(i);
        variables += "<pVariable Name=\"V" + std::to_string(i) + "\">" + name + "</pVariable>";
        registers +=
            "  <IntReg Name=\"" + name + "\"><Address>" + std::to_string(0x10000 + 4 * i) +
            "</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></IntReg>\n";
    }
    std::string slow =
        replaced(CamSim::cxpDescriptionXml(), vendorAddress, "<pAddress>SlowAddress</pAddress>");
    slow.insert(slow.find("  <Port Name=\"Device\""),
                registers + "  <IntSwissKnife Name=\"SlowAddress\">" + variables +
                    "<Formula>8192 + 0 * V0</Formula></IntSwissKnife>\n");
    settings.callMs(500);
    PatternPort slowPort(std::chrono::milliseconds(20));
    GenApi::CNodeMapRef slowMap;
    slowMap._LoadXMLFromString(slow);
    slowMap._Connect(&slowPort);
    for (int call = 0; call < 2; ++call)
        EXPECT_EQ(refusal(slowMap, "DeviceVendorName"),
                  "The GenICam engine took longer than 2 s in all reading DeviceVendorName");
    EXPECT_LT(slowPort.accesses, 200);
}

TEST(GenApiLayer, AnEngineThatStopsReadingIsEndedAtTheLimit)
{
    // Before, the program waited without end to send to such an engine.
    SettingsScope settings;
    // A description larger than the connection holds (the program fixes
    // its send buffer at 256 KiB, whatever the machine's default), to an
    // engine that reads nothing.
    settings.stub("deaf", 300, 300);
    std::string large = CamSim::cxpDescriptionXml();
    large.insert(large.find("<Category"), "<!-- " + std::string(400 << 10, 'x') + " -->\n");
    GenApi::CNodeMapRef map;
    EXPECT_EQ(loadRefusal(map, large), "The GenICam engine stopped taking what was sent to it loading the "
                                       "device description (ended after 1.2 s in all)");

    // An engine that asks to read 900 KiB, then reads nothing more.
    settings.stub("deaf_read", 300, 300);
    PatternPort port;
    GenApi::CNodeMapRef reading;
    reading._LoadXMLFromString(CamSim::cxpDescriptionXml());
    reading._Connect(&port);
    for (int call = 0; call < 2; ++call)
        EXPECT_EQ(refusal(reading, "DeviceID"),
                  "The GenICam engine stopped taking what was sent to it reading "
                  "DeviceID (ended after 1.2 s in all)");
}

TEST(GenApiLayer, TheEnginesProcessorTimeIsLookedAtAfterEveryFrame)
{
    // Before, it was looked at only after 100 ms without a frame: an engine
    // that sent a warning every 20 ms worked on to four times its limit.
    SettingsScope settings;
    settings.stub("chatty", 5000, 500);
    Platform::setDebugOutputHook([](const std::string&) {});
    const auto childTime = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double before = childTime();
    {
        GenApi::CNodeMapRef map;
        map._LoadXMLFromString(CamSim::cxpDescriptionXml());
        PatternPort port;
        map._Connect(&port);
        EXPECT_EQ(refusal(map, "DeviceID"), "The GenICam engine took longer than 0.5 s reading DeviceID");
    }
    Platform::setDebugOutputHook({});
    // Its limit and the time the program may take to look, far below the
    // four times its limit it used to run.
    EXPECT_LT(childTime() - before, 1.5);
}

TEST(GenApiLayer, AReferenceAWriteMakesLeadSomewhereIsCheckedBeforeItIsFollowed)
{
    // A value written through a reference that leads nowhere is kept as the
    // reference's text: here "AcquisitionStart" writes 1 through "Knob",
    // whose reference "Ghost" then names the register "1", addressed by
    // "Knob". Before, the next read of the device ID through "Knob" crashed
    // the engine.
    std::string text = replaced(CamSim::cxpDescriptionXml(), "<pAddress>DeviceIDAddress</pAddress>",
                                "<pAddress>Knob</pAddress>");
    text = replaced(text, "<pValue>AcquisitionStartReg</pValue>", "<pValue>Knob</pValue>");
    text.insert(text.find("  <Port Name=\"Device\""), R"xml(
  <Integer Name="Knob"><pValue>Ghost</pValue></Integer>
  <IntReg Name="1"><pAddress>Knob</pAddress><Length>4</Length><AccessMode>RO</AccessMode>
    <pPort>Device</pPort></IntReg>
)xml");
    SimMap sim(text);
    // "Knob" reads as 0 until then: the camera has no register there.
    EXPECT_THROW(sim.value("DeviceID"), GenICam::AccessException);
    GenApi::CCommandPtr(sim.map._GetNode("AcquisitionStart"))->Execute();
    // From then on the description is refused, as one loading so would be.
    for (const char* name : {"DeviceID", "DeviceVendorName"})
        EXPECT_EQ(refusal(sim.map, name), "The device description's references loop: Knob -> 1 -> Knob");
}

// An engine that dies, hangs or misbehaves: the node map's call fails with a
// GenICam error that says so, every later call fails the same way, and the
// program goes on.
TEST(GenApiLayer, AnEngineThatFailsEndsItsNodeMapOnly)
{
    const GenApi::EngineSettings saved = GenApi::engineSettings();
    const struct
    {
        const char* mode;
        int callMs;
        std::string failure;
    } cases[] = {
        {"abort", 5000, "The GenICam engine stopped (signal 6, Aborted) reading DeviceID: stub: abort"},
        {"hang", 300, "The GenICam engine took longer than 0.3 s reading DeviceID"},
        {"spin", 300, "The GenICam engine took longer than 0.3 s reading DeviceID"},
        {"flood", 60000, "The GenICam engine made more than 65536 register accesses reading DeviceID"},
        {"garbage", 5000, "The GenICam engine answered out of turn reading DeviceID"},
        // What an engine says is cut to a readable length, however long.
        {"wordy", 5000, std::string(500, 'W') + "... (1048576 bytes)"},
        {"wordy_abort", 5000,
         "The GenICam engine stopped (signal 6, Aborted) reading DeviceID: " + std::string(500, 'W') +
             "... (1048576 bytes)"},
        // The limit is the engine's work: one that a busy machine leaves
        // without a processor for twice its limit still answers.
        {"starved", 500, ""},
    };
    auto device = simDevice();
    SimPort port(*device);
    for (const auto& [mode, callMs, failure] : cases) {
        SCOPED_TRACE(mode);
        setenv("QUARN_ENGINE_STUB", mode, 1);
        GenApi::EngineSettings stub = saved;
        stub.program = QUARN_ENGINE_STUB;
        stub.callMs = callMs;
        GenApi::setEngineSettings(stub);
        GenApi::CNodeMapRef map;
        map._LoadXMLFromString(CamSim::cxpDescriptionXml());
        GenApi::setEngineSettings(saved);
        ASSERT_TRUE(map._Connect(&port));
        GenApi::CStringPtr id = map._GetNode("DeviceID");
        ASSERT_TRUE(id.IsValid());
        if (failure.empty()) {
            EXPECT_EQ(std::string(id->GetValue().c_str()), "22D00001");
            continue;
        }
        for (int call = 0; call < 2; ++call) {
            try {
                id->GetValue();
                ADD_FAILURE() << "read";
            } catch (const GenICam::RuntimeException& e) {
                EXPECT_EQ(std::string(e.what()), failure);
            }
        }
    }
    unsetenv("QUARN_ENGINE_STUB");

    // An engine that cannot be started fails the load.
    GenApi::EngineSettings missing = saved;
    missing.program = "/nonexistent/quarn_genapi_engine";
    GenApi::setEngineSettings(missing);
    GenApi::CNodeMapRef map;
    try {
        map._LoadXMLFromString(CamSim::cxpDescriptionXml());
        ADD_FAILURE() << "loaded";
    } catch (const GenICam::RuntimeException& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "The GenICam engine \"/nonexistent/quarn_genapi_engine\" cannot be started: No such file or "
            "directory");
    }
    GenApi::setEngineSettings(saved);
    EXPECT_EQ(map._GetNode("DeviceID"), nullptr);
}

// Discovery builds node maps on several threads at once.
TEST(GenApiLayer, ManyThreadsBuildAndReadNodeMapsAtOnce)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::vector<std::unique_ptr<CamSim::CxpDevice>> devices;
    for (int i = 0; i < kThreads; ++i)
        devices.push_back(simDevice("22C0" + std::to_string(1000 + i)));
    EngineComplaints complaints;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            SimPort port(*devices[static_cast<std::size_t>(i)]);
            for (int round = 0; round < kRounds; ++round) {
                GenApi::CNodeMapRef map;
                map._LoadXMLFromString(CamSim::cxpDescriptionXml());
                map._Connect(&port);
                if (std::string(GenApi::CStringPtr(map._GetNode("DeviceID"))->GetValue()) ==
                    "22C0" + std::to_string(1000 + i))
                    ++good;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(good, kThreads * kRounds);
    EXPECT_EQ(complaints.count(), 0);
}

} // namespace
