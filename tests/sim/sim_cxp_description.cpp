#include "tests/sim/sim_cxp.h"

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

} // namespace CamSim
