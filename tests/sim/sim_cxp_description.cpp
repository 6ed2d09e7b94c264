#include "tests/sim/sim_cxp.h"

#include <stdexcept>
#include <utility>

namespace CamSim {

// Identity strings sit at fixed registers reached through an address
// computed from a base (pAddress -> IntSwissKnife -> Integer), and the
// commands write IntRegs through pValue, as real CoaXPress descriptions do.
const std::string& cxpDescriptionXml()
{
    static const std::string xml = R"xml(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription
    ModelName="QuarnCXP"
    VendorName="Norvale"
    ToolTip="Simulated Norvale CoaXPress camera"
    StandardNameSpace="None"
    SchemaMajorVersion="1"
    SchemaMinorVersion="1"
    SchemaSubMinorVersion="0"
    MajorVersion="1"
    MinorVersion="0"
    SubMinorVersion="0"
    ProductGuid="6C0E2D6A-3B63-4B7E-9B7C-0D8B8E6A1C21"
    VersionGuid="1F3F4C1E-8C6E-4E56-A0A7-6B8F2B8F9D10"
    xmlns="http://www.genicam.org/GenApi/Version_1_1"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
    xsi:schemaLocation="http://www.genicam.org/GenApi/Version_1_1 http://www.genicam.org/GenApi/GenApiSchema_Version_1_1.xsd">

  <Category Name="Root" NameSpace="Standard">
    <pFeature>DeviceControl</pFeature>
    <pFeature>AcquisitionControl</pFeature>
  </Category>

  <Category Name="DeviceControl" NameSpace="Standard">
    <pFeature>DeviceVendorName</pFeature>
    <pFeature>DeviceModelName</pFeature>
    <pFeature>DeviceFirmwareVersion</pFeature>
    <pFeature>DeviceID</pFeature>
  </Category>

  <Category Name="AcquisitionControl" NameSpace="Standard">
    <pFeature>AcquisitionStart</pFeature>
    <pFeature>AcquisitionStop</pFeature>
  </Category>

  <Integer Name="IdentityBase">
    <Visibility>Invisible</Visibility>
    <Value>8192</Value>
  </Integer>

  <IntSwissKnife Name="DeviceVendorNameAddress">
    <pVariable Name="BASE">IdentityBase</pVariable>
    <Formula>BASE</Formula>
  </IntSwissKnife>

  <IntSwissKnife Name="DeviceModelNameAddress">
    <pVariable Name="BASE">IdentityBase</pVariable>
    <Formula>BASE + 32</Formula>
  </IntSwissKnife>

  <IntSwissKnife Name="DeviceFirmwareVersionAddress">
    <pVariable Name="BASE">IdentityBase</pVariable>
    <Formula>BASE + 112</Formula>
  </IntSwissKnife>

  <IntSwissKnife Name="DeviceIDAddress">
    <pVariable Name="BASE">IdentityBase</pVariable>
    <Formula>BASE + 176</Formula>
  </IntSwissKnife>

  <StringReg Name="DeviceVendorName" NameSpace="Standard">
    <ToolTip>Name of the manufacturer of the device.</ToolTip>
    <pAddress>DeviceVendorNameAddress</pAddress>
    <Length>32</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
  </StringReg>

  <StringReg Name="DeviceModelName" NameSpace="Standard">
    <ToolTip>Model of the device.</ToolTip>
    <pAddress>DeviceModelNameAddress</pAddress>
    <Length>32</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
  </StringReg>

  <StringReg Name="DeviceFirmwareVersion" NameSpace="Standard">
    <ToolTip>Firmware version of the device.</ToolTip>
    <pAddress>DeviceFirmwareVersionAddress</pAddress>
    <Length>32</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
  </StringReg>

  <StringReg Name="DeviceID" NameSpace="Standard">
    <ToolTip>Serial number of the device.</ToolTip>
    <pAddress>DeviceIDAddress</pAddress>
    <Length>16</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
  </StringReg>

  <Integer Name="AcquisitionControlBase">
    <Visibility>Invisible</Visibility>
    <Value>16384</Value>
  </Integer>

  <IntSwissKnife Name="AcquisitionStopAddress">
    <pVariable Name="BASE">AcquisitionControlBase</pVariable>
    <Formula>BASE + 4</Formula>
  </IntSwissKnife>

  <IntReg Name="AcquisitionStartReg">
    <Visibility>Invisible</Visibility>
    <pAddress>AcquisitionControlBase</pAddress>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Sign>Unsigned</Sign>
    <Endianess>LittleEndian</Endianess>
  </IntReg>

  <IntReg Name="AcquisitionStopReg">
    <Visibility>Invisible</Visibility>
    <pAddress>AcquisitionStopAddress</pAddress>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Sign>Unsigned</Sign>
    <Endianess>LittleEndian</Endianess>
  </IntReg>

  <Command Name="AcquisitionStart" NameSpace="Standard">
    <ToolTip>Starts the acquisition of the device.</ToolTip>
    <pValue>AcquisitionStartReg</pValue>
    <CommandValue>1</CommandValue>
  </Command>

  <Command Name="AcquisitionStop" NameSpace="Standard">
    <ToolTip>Stops the acquisition of the device.</ToolTip>
    <pValue>AcquisitionStopReg</pValue>
    <CommandValue>1</CommandValue>
  </Command>

  <Port Name="Device" NameSpace="Standard">
    <ToolTip>Port of the remote device.</ToolTip>
  </Port>

</RegisterDescription>
)xml";
    return xml;
}

namespace {

void replaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    if (at == std::string::npos)
        throw std::logic_error("description has no " + from);
    text.replace(at, from.size(), to);
}

// A node added before the port at the end of the description.
void addNodes(std::string& text, const std::string& nodes)
{
    replaceOnce(text, "  <Port Name=\"Device\"", nodes + "\n  <Port Name=\"Device\"");
}

std::string intReg(const std::string& name, const std::string& where,
                   const std::string& length = "<Length>4</Length>")
{
    return "  <IntReg Name=\"" + name + "\">\n    " + where + "\n    " + length +
           "\n    <AccessMode>RO</AccessMode>\n    <pPort>Device</pPort>\n    <Sign>Unsigned</Sign>\n"
           "    <Endianess>LittleEndian</Endianess>\n  </IntReg>\n";
}

// A register structure without a name, whose one entry is the whole word.
std::string structReg(const std::string& comment, const std::string& where, const std::string& length,
                      const std::string& entry)
{
    return "  <StructReg Comment=\"" + comment + "\">\n    " + where + "\n    <Length>" + length +
           "</Length>\n    <AccessMode>RO</AccessMode>\n    <pPort>Device</pPort>\n"
           "    <Endianess>LittleEndian</Endianess>\n    <StructEntry Name=\"" +
           entry + "\"><LSB>0</LSB><MSB>31</MSB></StructEntry>\n  </StructReg>\n";
}

// SwissKnifes named <prefix>0 to <prefix><levels - 1>, each reading the
// next one twice, the last reading `last`: a chain whose paths double at
// each level.
std::string doublingChain(const std::string& prefix, const std::string& last, int kLevels = 40)
{
    std::string chain;
    for (int i = 0; i < kLevels; ++i) {
        const std::string next = i + 1 < kLevels ? prefix + std::to_string(i + 1) : last;
        chain += "  <IntSwissKnife Name=\"" + prefix + std::to_string(i) + "\"><pVariable Name=\"A\">" +
                 next + "</pVariable><pVariable Name=\"B\">" + next +
                 "</pVariable><Formula>(A + B) / 2</Formula>" + "</IntSwissKnife>\n";
    }
    return chain;
}

// What real descriptions hold beside their identity: selectors, formulas,
// converters, indexed and masked registers, register structures,
// enumerations, loops through links the engine does not follow to read a
// value, and a register above 4 GiB.
const char* const kRichNodes = R"xml(
  <Integer Name="BlockSelector">
    <Value>0</Value><Min>0</Min><Max>3</Max>
    <pSelected>BlockValue</pSelected>
    <pInvalidator>BlockValue</pInvalidator>
  </Integer>
  <IntReg Name="BlockValue">
    <pIsAvailable>BlockAvailable</pIsAvailable>
    <Address>0x2000</Address>
    <pIndex Offset="4">BlockSelector</pIndex>
    <Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    <pInvalidator>BlockSelector</pInvalidator>
    <Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess>
  </IntReg>
  <IntSwissKnife Name="BlockAvailable">
    <pVariable Name="V">BlockValue</pVariable><pVariable Name="S">BlockSelector</pVariable>
    <Formula>(S &lt; 4) &amp;&amp; (V &gt;= 0)</Formula>
  </IntSwissKnife>
  <StructReg Comment="Status bits">
    <Address>0x2000</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    <Endianess>LittleEndian</Endianess>
    <StructEntry Name="StatusLow"><LSB>0</LSB><MSB>7</MSB></StructEntry>
    <StructEntry Name="StatusHigh"><pIsAvailable>StatusHighAvailable</pIsAvailable><LSB>8</LSB><MSB>15</MSB></StructEntry>
  </StructReg>
  <IntSwissKnife Name="StatusHighAvailable">
    <pVariable Name="H">StatusHigh</pVariable><pVariable Name="L">StatusLow</pVariable><Formula>L + H &gt; 0</Formula>
  </IntSwissKnife>
  <MaskedIntReg Name="ModeBits">
    <Address>0x2000</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    <LSB>4</LSB><MSB>6</MSB><Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess>
  </MaskedIntReg>
  <Enumeration Name="Mode">
    <EnumEntry Name="Off"><Value>0</Value></EnumEntry>
    <EnumEntry Name="On"><pIsAvailable>ModeOnAvailable</pIsAvailable><Value>1</Value></EnumEntry>
    <pValue>ModeBits</pValue>
  </Enumeration>
  <IntSwissKnife Name="ModeOnAvailable">
    <pVariable Name="M">Mode</pVariable><Formula>M &lt; 8</Formula>
  </IntSwissKnife>
  <Float Name="ExposureTime">
    <pIsAvailable>ExposureAvailable</pIsAvailable>
    <pValue>ExposureConverter</pValue>
    <pMin>ExposureMin</pMin>
  </Float>
  <Converter Name="ExposureConverter">
    <pVariable Name="SCALE">ExposureScale</pVariable>
    <FormulaTo>FROM * SCALE</FormulaTo><FormulaFrom>TO / SCALE</FormulaFrom>
    <pValue>ExposureRaw</pValue>
  </Converter>
  <Integer Name="ExposureScale"><Value>10</Value></Integer>
  <IntReg Name="ExposureRaw">
    <Address>0x2004</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    <pInvalidator>ExposureTime</pInvalidator>
    <Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess>
  </IntReg>
  <SwissKnife Name="ExposureMin">
    <pVariable Name="E">ExposureTime</pVariable><Formula>E * 0 + 1</Formula>
  </SwissKnife>
  <IntSwissKnife Name="ExposureAvailable">
    <pVariable Name="M">ExposureMin</pVariable><Formula>M &gt; 0</Formula>
  </IntSwissKnife>
  <IntConverter Name="OffsetConverter">
    <pVariable Name="B">IdentityBase</pVariable>
    <FormulaTo>FROM - B</FormulaTo><FormulaFrom>TO + B</FormulaFrom>
    <pValue>BlockValue</pValue>
  </IntConverter>
  <Integer Name="Width"><Value>8</Value><pMax>WidthMax</pMax></Integer>
  <Integer Name="OffsetX"><Value>0</Value><pMax>OffsetXMax</pMax></Integer>
  <IntSwissKnife Name="WidthMax"><pVariable Name="O">OffsetX</pVariable><Formula>64 - O</Formula></IntSwissKnife>
  <IntSwissKnife Name="OffsetXMax"><pVariable Name="W">Width</pVariable><Formula>64 - W</Formula></IntSwissKnife>
  <IntReg Name="TimestampHigh">
    <Address>0x100000000</Address><Length>8</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    <Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess>
  </IntReg>
  <StringReg Name="DeviceUserID">
    <Address>0x100000010</Address><Length>16</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
  </StringReg>
)xml";

} // namespace

const std::vector<std::string>& cxpDescriptionFaults()
{
    static const std::vector<std::string> faults{"address_loop",
                                                 "length_loop",
                                                 "negative_length",
                                                 "huge_length",
                                                 "computed_length",
                                                 "register_length",
                                                 "deep_chain",
                                                 "unreadable_vendor",
                                                 "unnamed_struct_length",
                                                 "struct_self_address",
                                                 "inline_self_address",
                                                 "address_length",
                                                 "string_value_length",
                                                 "changing_length",
                                                 "doubling",
                                                 "stop_self_address",
                                                 "stop_doubling",
                                                 "unreadable_model",
                                                 "rich",
                                                 "high_register",
                                                 "prefixed_name",
                                                 "blank_loop",
                                                 "blank_doubling",
                                                 "char_ref_loop",
                                                 "blank_length",
                                                 "repeated_names",
                                                 "repeated_name_sound_last",
                                                 "repeated_name_looping_last",
                                                 "large_enumerations",
                                                 "other_vendor",
                                                 "other_model",
                                                 "converter_string_doubling",
                                                 "enumeration_write_work",
                                                 "entry_available",
                                                 "entry_available_length"};
    return faults;
}

std::string cxpDescriptionXml(const std::string& fault)
{
    std::string text = cxpDescriptionXml();
    if (fault.empty())
        return text;
    // Every fault sits on the vendor name, the first feature a host reads.
    const std::string vendorAddress = "<pAddress>DeviceVendorNameAddress</pAddress>\n    <Length>32</Length>";
    if (fault == "address_loop") {
        // Two registers, each addressed by the other's value.
        replaceOnce(text, vendorAddress, "<pAddress>LoopA</pAddress>\n    <Length>32</Length>");
        for (const auto& [name, addressedBy] : {std::pair{"LoopA", "LoopB"}, std::pair{"LoopB", "LoopA"}}) {
            addNodes(text, std::string("  <IntReg Name=\"") + name + "\">\n    <pAddress>" + addressedBy +
                               "</pAddress>\n    <Length>4</Length>\n    <AccessMode>RO</AccessMode>\n"
                               "    <pPort>Device</pPort>\n    <Sign>Unsigned</Sign>\n"
                               "    <Endianess>LittleEndian</Endianess>\n  </IntReg>\n");
        }
    } else if (fault == "length_loop") {
        // A register whose length a SwissKnife computes from the register.
        replaceOnce(text, vendorAddress,
                    "<pAddress>DeviceVendorNameAddress</pAddress>\n    <pLength>VendorNameLength</pLength>");
        addNodes(text, "  <IntSwissKnife Name=\"VendorNameLength\">\n"
                       "    <pVariable Name=\"L\">VendorNameLengthReg</pVariable>\n"
                       "    <Formula>L</Formula>\n  </IntSwissKnife>\n"
                       "  <IntReg Name=\"VendorNameLengthReg\">\n    <Address>0x2000</Address>\n"
                       "    <pLength>VendorNameLength</pLength>\n    <AccessMode>RO</AccessMode>\n"
                       "    <pPort>Device</pPort>\n    <Sign>Unsigned</Sign>\n"
                       "    <Endianess>LittleEndian</Endianess>\n  </IntReg>\n");
    } else if (fault == "deep_chain") {
        // The identity base reached through 100000 SwissKnifes, one after
        // another: enough to fill a thread's stack in a recursive reader.
        constexpr int kChain = 100000;
        replaceOnce(text, vendorAddress, "<pAddress>Chain0</pAddress>\n    <Length>32</Length>");
        std::string chain;
        for (int i = 0; i < kChain; ++i) {
            chain += "  <IntSwissKnife Name=\"Chain" + std::to_string(i) + "\"><pVariable Name=\"X\">" +
                     (i + 1 < kChain ? "Chain" + std::to_string(i + 1) : std::string("IdentityBase")) +
                     "</pVariable><Formula>X</Formula></IntSwissKnife>\n";
        }
        addNodes(text, chain);
    } else if (fault == "unreadable_vendor") {
        // A sound description whose vendor name lies where the camera has no
        // register.
        replaceOnce(text, vendorAddress, "<Address>0x3000</Address>\n    <Length>32</Length>");
    } else if (fault == "negative_length") {
        replaceOnce(text, vendorAddress,
                    "<pAddress>DeviceVendorNameAddress</pAddress>\n    <Length>-32</Length>");
    } else if (fault == "computed_length") {
        // A length no text shows: a node computes it when the register is read.
        replaceOnce(text, vendorAddress,
                    "<pAddress>DeviceVendorNameAddress</pAddress>\n    <pLength>VendorNameLength</pLength>");
        addNodes(text, "  <Integer Name=\"VendorNameLength\">\n    <Value>-32</Value>\n  </Integer>\n");
    } else if (fault == "register_length") {
        // A length the camera gives: the first four bytes of its vendor name.
        replaceOnce(text, vendorAddress,
                    "<pAddress>DeviceVendorNameAddress</pAddress>\n    <pLength>VendorNameLength</pLength>");
        addNodes(text,
                 "  <IntReg Name=\"VendorNameLength\">\n    <pAddress>DeviceVendorNameAddress</pAddress>\n"
                 "    <Length>4</Length>\n    <AccessMode>RO</AccessMode>\n    <pPort>Device</pPort>\n"
                 "    <Sign>Unsigned</Sign>\n    <Endianess>LittleEndian</Endianess>\n  </IntReg>\n");
    } else if (fault == "huge_length") {
        replaceOnce(text, vendorAddress,
                    "<pAddress>DeviceVendorNameAddress</pAddress>\n    <Length>0x7FFFFFFFFFFFFFFF</Length>");
    } else if (fault == "unnamed_struct_length") {
        // The vendor name's address is an entry of a register structure,
        // which has no name of its own, of length -8.
        replaceOnce(text, vendorAddress, "<pAddress>VendorBase</pAddress>\n    <Length>32</Length>");
        addNodes(text, structReg("Identity block", "<Address>0x1000</Address>", "-8", "VendorBase"));
    } else if (fault == "struct_self_address") {
        // A register structure addressed by one of its own entries.
        replaceOnce(text, vendorAddress, "<pAddress>SelfBase</pAddress>\n    <Length>32</Length>");
        addNodes(text, structReg("Self-addressed block", "<pAddress>SelfBase</pAddress>", "4", "SelfBase"));
    } else if (fault == "inline_self_address") {
        // A register whose address a SwissKnife written inside it computes
        // from the register itself.
        replaceOnce(text, vendorAddress, "<pAddress>VendorBaseReg</pAddress>\n    <Length>32</Length>");
        addNodes(text, intReg("VendorBaseReg", "<Address>0x1000</Address>\n    <IntSwissKnife>\n"
                                               "      <pVariable Name=\"SELF\">VendorBaseReg</pVariable>\n"
                                               "      <Formula>SELF</Formula>\n    </IntSwissKnife>"));
    } else if (fault == "address_length") {
        // A register on the vendor name's address chain whose length a node
        // computes as -32.
        replaceOnce(text, vendorAddress, "<pAddress>VendorAddressReg</pAddress>\n    <Length>32</Length>");
        addNodes(text,
                 intReg("VendorAddressReg", "<Address>0x2000</Address>",
                        "<pLength>VendorAddressLength</pLength>") +
                     "  <Integer Name=\"VendorAddressLength\">\n    <Value>-32</Value>\n  </Integer>\n");
    } else if (fault == "string_value_length") {
        // The vendor name is a string feature over a string register whose
        // length a node computes as -32.
        replaceOnce(text,
                    "<StringReg Name=\"DeviceVendorName\" NameSpace=\"Standard\">\n"
                    "    <ToolTip>Name of the manufacturer of the device.</ToolTip>\n    " +
                        vendorAddress,
                    "<String Name=\"DeviceVendorName\" NameSpace=\"Standard\">\n"
                    "    <pValue>VendorNameReg</pValue>\n  </String>\n"
                    "  <StringReg Name=\"VendorNameReg\">\n"
                    "    <pAddress>DeviceVendorNameAddress</pAddress>\n"
                    "    <pLength>VendorNameLength</pLength>");
        addNodes(text, "  <Integer Name=\"VendorNameLength\">\n    <Value>-32</Value>\n  </Integer>\n");
    } else if (fault == "changing_length") {
        // The vendor name's length is a camera register that gives 32 and
        // 2^62 at alternate reads.
        replaceOnce(text, vendorAddress,
                    "<pAddress>DeviceVendorNameAddress</pAddress>\n    <pLength>VendorNameLength</pLength>");
        addNodes(text, intReg("VendorNameLength", "<Address>0x2100</Address>", "<Length>8</Length>"));
    } else if (fault == "doubling") {
        // The vendor name's address through 40 SwissKnifes, each reading
        // the next twice: 2^40 evaluations.
        replaceOnce(text, vendorAddress, "<pAddress>Double0</pAddress>\n    <Length>32</Length>");
        addNodes(text, doublingChain("Double", "IdentityBase"));
    } else if (fault == "stop_self_address") {
        // A sound identity; the register of "AcquisitionStop" is addressed
        // through itself.
        replaceOnce(text, "<pAddress>AcquisitionStopAddress</pAddress>",
                    "<pAddress>AcquisitionStopReg</pAddress>");
    } else if (fault == "stop_doubling") {
        replaceOnce(text,
                    "<pVariable Name=\"BASE\">AcquisitionControlBase</pVariable>\n    <Formula>BASE + 4",
                    "<pVariable Name=\"BASE\">StopDouble0</pVariable>\n    <Formula>BASE + 4");
        addNodes(text, doublingChain("StopDouble", "AcquisitionControlBase"));
    } else if (fault == "unreadable_model") {
        replaceOnce(text, "<pAddress>DeviceModelNameAddress</pAddress>", "<Address>0x3000</Address>");
    } else if (fault == "rich") {
        addNodes(text, kRichNodes);
    } else if (fault == "high_register") {
        addNodes(text, intReg("TimestampHigh", "<Address>0x100000000</Address>", "<Length>8</Length>"));
    } else if (fault == "prefixed_name") {
        // A register named "L" whose address is itself, with a second,
        // prefixed name attribute written first.
        replaceOnce(text, vendorAddress, "<pAddress>L</pAddress>\n    <Length>32</Length>");
        addNodes(text, "  <IntReg xmlns:x=\"urn:quarn:decoy\" x:Name=\"Decoy\" Name=\"L\">\n"
                       "    <pAddress>L</pAddress>\n    <Length>4</Length>\n    <AccessMode>RO</AccessMode>\n"
                       "    <pPort>Device</pPort>\n  </IntReg>\n");
    } else if (fault == "blank_loop") {
        // The same loop under a name with a blank before it, written so
        // wherever it is named.
        replaceOnce(text, vendorAddress, "<pAddress> L</pAddress>\n    <Length>32</Length>");
        addNodes(text, intReg(" L", "<pAddress> L</pAddress>"));
    } else if (fault == "blank_doubling") {
        // A doubling chain whose names all end in a blank.
        replaceOnce(text, vendorAddress, "<pAddress>Double0 </pAddress>\n    <Length>32</Length>");
        std::string chain = doublingChain("Double", "IdentityBase");
        for (std::size_t at = chain.find("Double"); at != std::string::npos; at = chain.find("Double", at)) {
            const std::size_t end = chain.find_first_not_of("0123456789", at + 6);
            chain.insert(end, " ");
            at = end;
        }
        addNodes(text, chain);
    } else if (fault == "char_ref_loop") {
        // A register whose name holds an escaped "&", addressed by itself
        // through a reference that spells out how the engine keeps it.
        replaceOnce(text, vendorAddress, "<pAddress>Amp&amp;#38;L</pAddress>\n    <Length>32</Length>");
        addNodes(text, intReg("Amp&amp;L", "<pAddress>Amp&amp;#38;L</pAddress>"));
    } else if (fault == "blank_length") {
        // A register on the vendor name's address chain, named with a blank
        // after it, whose length a node computes as -1.
        replaceOnce(text, vendorAddress, "<pAddress>AddressReg </pAddress>\n    <Length>32</Length>");
        addNodes(text,
                 intReg("AddressReg ", "<Address>0x4000</Address>", "<pLength>AddressLength</pLength>") +
                     "  <Integer Name=\"AddressLength\">\n    <Value>-1</Value>\n  </Integer>\n");
    } else if (fault == "repeated_names") {
        // 16000 nodes named "Base" and 16000 references to it, one of them
        // the vendor name's address.
        constexpr int kCopies = 16000;
        replaceOnce(text, vendorAddress, "<pAddress>Reader0</pAddress>\n    <Length>32</Length>");
        std::string nodes;
        for (int i = 0; i < kCopies; ++i)
            nodes += "  <Integer Name=\"Base\"><Value>8192</Value></Integer>\n";
        for (int i = 0; i < kCopies; ++i)
            nodes += "  <IntSwissKnife Name=\"Reader" + std::to_string(i) +
                     "\"><pVariable Name=\"B\">Base</pVariable><Formula>B</Formula></IntSwissKnife>\n";
        addNodes(text, nodes);
    } else if (fault == "repeated_name_sound_last" || fault == "repeated_name_looping_last") {
        // Two nodes named "VendorBase": a register addressed by that name
        // and the identity base's value. The engine takes the last.
        replaceOnce(text, vendorAddress, "<pAddress>VendorBase</pAddress>\n    <Length>32</Length>");
        const std::string looping = intReg("VendorBase", "<pAddress>VendorBase</pAddress>");
        const std::string sound = "  <Integer Name=\"VendorBase\">\n    <Value>8192</Value>\n  </Integer>\n";
        addNodes(text, fault == "repeated_name_sound_last" ? looping + sound : sound + looping);
    } else if (fault == "large_enumerations") {
        // An enumeration of 5000 entries over a register, and the model
        // name read through a register indexed by an enumeration of 1200.
        std::string nodes = "  <Enumeration Name=\"BigEnumeration\">\n";
        for (int i = 0; i < 5000; ++i)
            nodes += "    <EnumEntry Name=\"Entry" + std::to_string(i) + "\"><Value>" + std::to_string(i) +
                     "</Value></EnumEntry>\n";
        nodes += "    <pValue>AcquisitionStartReg</pValue>\n  </Enumeration>\n"
                 "  <Enumeration Name=\"BlockSelector\">\n";
        for (int i = 0; i < 1200; ++i)
            nodes += "    <EnumEntry Name=\"Block" + std::to_string(i) + "\"><Value>" + std::to_string(i) +
                     "</Value></EnumEntry>\n";
        nodes += "    <Value>1</Value>\n  </Enumeration>\n"
                 "  <StringReg Name=\"BlockName\">\n    <pAddress>DeviceVendorNameAddress</pAddress>\n"
                 "    <pIndex Offset=\"32\">BlockSelector</pIndex>\n    <Length>32</Length>\n"
                 "    <AccessMode>RO</AccessMode>\n    <pPort>Device</pPort>\n  </StringReg>\n";
        addNodes(text, nodes);
    } else if (fault == "other_vendor" || fault == "other_model") {
        // A sound description that reads another vendor, or a model of ours
        // that is no CoaXPress camera, whatever the camera holds.
        const bool vendor = fault == "other_vendor";
        const std::string feature = vendor ? "DeviceVendorName" : "DeviceModelName";
        const std::string from = "<StringReg Name=\"" + feature + "\" NameSpace=\"Standard\">";
        const auto at = text.find(from);
        const auto end = text.find("</StringReg>", at) + std::string("</StringReg>").size();
        text.replace(at, end - at,
                     "<String Name=\"" + feature + "\" NameSpace=\"Standard\">\n    <Value>" +
                         (vendor ? "Acme Vision" : "Quarn CL-4M") + "</Value>\n  </String>");
    } else if (fault == "converter_string_doubling") {
        // The vendor name's address through 24 IntConverters whose value is
        // a String, read from an Enumeration over the next IntConverter: the
        // engine evaluates a Converter's value twice when it is no number.
        constexpr int kLevels = 24;
        replaceOnce(text, vendorAddress, "<pAddress>Convert0</pAddress>\n    <Length>32</Length>");
        std::string nodes;
        for (int i = 0; i < kLevels; ++i) {
            const std::string at = std::to_string(i);
            const std::string next = i + 1 < kLevels ? "Convert" + std::to_string(i + 1) : "IdentityBase";
            nodes += "  <IntConverter Name=\"Convert" + at +
                     "\"><FormulaTo>FROM</FormulaTo><FormulaFrom>TO"
                     "</FormulaFrom><pValue>Text" +
                     at +
                     "</pValue></IntConverter>\n"
                     "  <String Name=\"Text" +
                     at + "\"><pValue>Choice" + at +
                     "</pValue></String>\n"
                     "  <Enumeration Name=\"Choice" +
                     at + "\"><EnumEntry Name=\"Base" + at + "\"><Value>8192</Value></EnumEntry><pValue>" +
                     next + "</pValue></Enumeration>\n";
        }
        addNodes(text, nodes);
    } else if (fault == "enumeration_write_work" || fault == "entry_available" ||
               fault == "entry_available_length") {
        // "AcquisitionStart" writes an enumeration over its register; the
        // engine reads every entry's pIsAvailable and pIsImplemented first.
        // Its entries read a SwissKnife chain of 2^13 evaluations eight
        // times over; or one entry is available by a register whose length
        // is a camera register (the vendor name's first 8 bytes, "Norvale "),
        // or 4.
        replaceOnce(text, "<pValue>AcquisitionStartReg</pValue>", "<pValue>StartMode</pValue>");
        const bool work = fault == "enumeration_write_work";
        std::string nodes = "  <Enumeration Name=\"StartMode\">\n";
        for (int i = 0; i < (work ? 8 : 2); ++i)
            nodes += "    <EnumEntry Name=\"Start" + std::to_string(i) + "\">" +
                     (work     ? "<pIsAvailable>Heavy0</pIsAvailable>"
                      : i == 1 ? "<pIsAvailable>StartOnAvailable</pIsAvailable>"
                               : "") +
                     "<Value>" + std::to_string(i) + "</Value></EnumEntry>\n";
        nodes += "    <pValue>AcquisitionStartReg</pValue>\n  </Enumeration>\n";
        if (work)
            nodes += doublingChain("Heavy", "AcquisitionControlBase", 12);
        else if (fault == "entry_available")
            nodes += intReg("StartOnAvailable", "<Address>0x2000</Address>");
        else
            nodes += intReg("StartOnAvailable", "<Address>0x2000</Address>",
                            "<pLength>StartOnAvailableLength</pLength>") +
                     intReg("StartOnAvailableLength", "<Address>0x2000</Address>", "<Length>8</Length>");
        addNodes(text, nodes);
    } else {
        throw std::invalid_argument("unknown description fault " + fault);
    }
    return text;
}

} // namespace CamSim
