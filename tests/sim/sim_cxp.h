#pragma once

// The CoaXPress register space of a simulated camera, as a GenTL producer's
// port reaches it: the camera's GenICam description (plain or zipped) from
// 0x60000000, its identity registers, the acquisition command registers, the
// flash window from 0x70000000 and the EEPROM window from 0x80000000. The
// stand-in GenTL producer (gentl/) serves one CxpDevice per `coaxpress`
// camera of the camera file; the `gentl.*` keys of a camera set its
// description locations and its faults (tests/sim/README.md).

#include "tests/sim/sim_camera.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace CamSim {

struct CameraConfig;
class SimEeprom;

// Register addresses of the simulated CoaXPress camera.
struct CxpAddress
{
    static constexpr uint64_t description = 0x60000000;
    static constexpr uint64_t vendorName = 0x2000;      // 32 bytes, text
    static constexpr uint64_t modelName = 0x2020;       // 32 bytes, text
    static constexpr uint64_t firmwareVersion = 0x2070; // 32 bytes, decimal text
    static constexpr uint64_t deviceId = 0x20B0;        // 16 bytes, text (the serial number)
    static constexpr uint64_t changingLength = 0x2100;  // 8 bytes: 32 and 2^62 at alternate reads
    static constexpr uint64_t acquisitionStart = 0x4000;
    static constexpr uint64_t acquisitionStop = 0x4004;
    static constexpr uint64_t flashWindow = 0x70000000;
    static constexpr uint64_t flashPageNumber = 0x70000004; // writing it commits the page data
    static constexpr uint64_t flashPageData = 0x70000008;
    static constexpr uint64_t eepromWindow = 0x80000000;
    static constexpr uint64_t commandLine = 0x90000000;  // three words: the line, lowest byte first
    static constexpr uint64_t commandReply = 0x9000000C; // 512 words: the answer, lowest byte first
    static constexpr std::size_t commandLineWords = 3;
    static constexpr std::size_t commandReplyWords = 512;
};

// The simulated camera's GenICam description, written to the full schema.
const std::string& cxpDescriptionXml();
// The same description with a fault a hostile camera or web host might
// serve, on the vendor name's register: "address_loop" (its address comes
// from two registers that address each other), "length_loop" (its length
// from a SwissKnife over a register whose length is that SwissKnife),
// "negative_length" (-32), "huge_length" (2^63 - 1), "computed_length" (from
// a node whose value is -32), "register_length" (from a register that holds
// the vendor name's first four bytes), "deep_chain" (its
// address through 100000 SwissKnifes in a row), "unreadable_vendor" (a
// sound description, but the vendor name at an address the camera refuses),
// "unnamed_struct_length" (its address an entry of a register structure
// without a name, of length -8), "struct_self_address" (through an entry of
// a structure that the entry itself addresses), "inline_self_address"
// (through a register whose address a SwissKnife written inside it computes
// from the register), "address_length" (through a register whose length a
// node computes as -32), "string_value_length" (a string feature over a
// string register whose length a node computes as -32), "changing_length"
// (its length the register at 0x2100, which gives 32 and 2^62 in turn),
// "doubling" (its address through 40 SwissKnifes, each reading the next
// twice); on "AcquisitionStop": "stop_self_address" (its register addressed
// through itself), "stop_doubling" (its address through such a doubling
// chain); "unreadable_model" (the model name at an address the camera
// refuses); names the engine reads in its own way: "prefixed_name" (its
// address a register "L" addressed by itself, with a prefixed x:Name written
// first), "blank_loop" (the same loop named " L"), "blank_doubling" (a
// doubling chain whose names end in a blank), "char_ref_loop" (the loop
// named with an escaped "&"), "blank_length" (through a register named with
// a blank whose length a node computes as -1), "repeated_name_looping_last"
// (its address "VendorBase", named twice: the identity base, then a
// register addressed by itself); sound descriptions the search must take:
// "rich" (selectors, formulas, converters, indexed and masked registers,
// register structures, enumerations, loops through links not followed to
// read a value, registers above 4 GiB), "high_register" (an unused 8-byte
// register at 4 GiB), "repeated_name_sound_last" (the two "VendorBase" the
// other way round), "repeated_names" (16000 nodes named "Base", the
// identity base, and 16000 references to it), "large_enumerations" (an
// enumeration of 5000 entries, "BigEnumeration", and "BlockName", the model
// name through a register indexed by an enumeration of 1200); sound, but
// another camera's: "other_vendor" (the vendor name "Acme Vision"),
// "other_model" (the model name "Quarn CL-4M"); empty: no fault.
std::string cxpDescriptionXml(const std::string& fault);
const std::vector<std::string>& cxpDescriptionFaults();

// Throws std::runtime_error for a `gentl.` key (without the prefix) or value
// the simulator does not know.
void checkCxpOption(const std::string& key, const std::string& value);

struct CxpOptions
{
    int interfaceIndex = 0;
    std::string description = "xml";          // what lies at 0x60000000: xml or zip
    std::string descriptionFault;             // cxpDescriptionXml's fault, or none
    std::string fileName = "Norvale_CXP_Sim"; // base name in the Local location
    std::vector<std::string> urls{"local"};   // up to two: local, or a web location
    std::string deviceVendor = "Norvale Inc";
    bool failId = false;        // the device's enumeration by index fails
    bool emptyUrl = false;      // its description location has size 0
    uint64_t urlSize = 0;       // when set: the size its locations claim (asked without a buffer)
    uint32_t urlCount = 0;      // when set: how many locations it claims to have
    bool failRegisters = false; // every register access fails
    bool shortReads = false;    // a register read gives only the first half of the bytes asked for
    bool shortWrites = false;   // a register write takes only the first half (whole words, at least one)
    bool failTlClose = false;   // the producer's TLClose fails
    bool failLastError = false; // the producer's GCGetLastError fails
    std::string producerVendor; // producer-wide, when set
    std::string producerModel;
};
CxpOptions cxpOptions(const CameraConfig& config);

class CxpDevice
{
public:
    CxpDevice(std::shared_ptr<Camera> camera, CxpOptions options);

    Camera& camera() { return *cam; }
    const CxpOptions& options() const { return opts; }
    // Changes one `gentl.` option while the device is served (fault switches).
    void setOption(const std::string& key, const std::string& value);
    // The three command-line words as the camera last took a line from them.
    std::string lastLineWords() const;

    // The description locations the device states, in order. Once the
    // camera's EEPROM holds a local location (written by a firmware update),
    // that location comes first in place of the camera file's.
    std::vector<std::string> urls() const;
    // The bytes at 0x60000000: the description in the camera's flash XML
    // pages once a firmware update wrote one, else the camera file's.
    std::string descriptionBlob() const;

    // False when the camera refuses the access (unknown address).
    bool readRegister(uint64_t address, void* data, std::size_t length);
    bool writeRegister(uint64_t address, const void* data, std::size_t length);

    // How often something happened: "AcquisitionStart", "AcquisitionStop",
    // "DescriptionReads".
    int counter(const std::string& name) const;

private:
    std::string storedLocation() const;
    std::optional<std::string> storedDescription() const;

    // The command channel: a line is complete when its CR has been written;
    // the camera's answer then appears in the reply words once its delay has
    // passed (zero words until then). An endless answer fills every word.
    void writeCommandWord(uint64_t address, const void* data, std::size_t length);
    void readReply(uint64_t address, void* data, std::size_t length);
    // Line-rate mode: counts the page's bytes and holds the page-number write
    // for the camera's page time.
    void holdForPage(uint64_t address, std::size_t length);

    std::string lineBytes = std::string(CxpAddress::commandLineWords * 4, '\0');
    std::string takenLine;
    std::string replyBytes;
    std::chrono::steady_clock::time_point replyDue;
    bool replyEndless = false;
    std::size_t pageBytes = 0; // data written to the flash window since the last page

    std::shared_ptr<Camera> cam;
    CxpOptions opts;
    std::string blob;
    SimEeprom* eeprom; // taken before the device sees traffic
    mutable std::mutex mutex;
    std::map<std::string, int> counters;
};

} // namespace CamSim
