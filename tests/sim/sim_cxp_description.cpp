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

} // namespace

const std::vector<std::string>& cxpDescriptionFaults()
{
    static const std::vector<std::string> faults{"address_loop", "length_loop",      "negative_length",
                                                 "huge_length",  "computed_length",  "register_length",
                                                 "deep_chain",   "unreadable_vendor"};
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
    } else {
        throw std::invalid_argument("unknown description fault " + fault);
    }
    return text;
}

} // namespace CamSim
