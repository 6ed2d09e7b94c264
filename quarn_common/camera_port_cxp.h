#pragma once

// The camera port of a CoaXPress camera, reached through the GenTL port of
// its device: every transfer is a read or write of the camera's registers
// through the producer's entry points. It is also the camera's GenApi port:
// opening loads the camera's GenICam description into the node map "Device"
// and reads the camera's identity from its standard features. Command lines
// pass through a register command channel; flash and EEPROM access write
// their register windows directly.
//
// Nothing waits here to be discarded before an exchange (discardReceived
// keeps the base's no-op): the reply words are the camera's own, written
// afresh for each command line, and a flash page is two register writes
// that no answer follows.
//
// Threads: no lock, not even in sendCommand; one camera must receive one
// command line at a time from its users.

#include "Common/gentl/gentl_producer.h"
#include "platform/genapi.h"
#include "quarn_common/camera_port.h"

#include <memory>

namespace QuarnCommon {

class CameraPortCXP : public CameraPort, public GenApi::CPortImpl
{
public:
    static constexpr unsigned kCommandAddress = 0x90000000;
    static constexpr unsigned kReplyAddress = 0x9000000C;
    static constexpr unsigned kReplyWords = 512;
    static constexpr int kMaxLineLength = 12; // CR included
    // Pause between two reads of a reply word that is still 0.
    static constexpr unsigned kReplyPollMs = 1;

    // Opens the port (see open); throws when that fails.
    CameraPortCXP(std::shared_ptr<GenTLProducer> producer, GenTL::PORT_HANDLE portHandle,
                  const QString& portName, const QString& descriptionUrl, const QString& producerVendor,
                  const QString& producerModel);
    ~CameraPortCXP() override;

    // Loads the description into the node map "Device" and identifies the
    // camera: a Norvale CoaXPress model whose firmware has the command
    // feature. Failures throw "<port> : <text>" with code 1.
    void open(const QString& descriptionUrl);

    bool synchronize() override;
    bool sendCommand(const QString& command, QString* reply = nullptr, bool dropCR = false) override;
    OutputFormatList getOutputFormats() override;
    std::shared_ptr<Common::Buffer> read(unsigned length, unsigned timeoutMs, unsigned address) override;
    void write(const char* data, unsigned length, unsigned address) override;
    void writeString(const QString& text) override;
    InterfaceType getInterfaceType() override;
    void setBaudRate(int baudRate) override;
    void setAcquisitionEnabled(bool enable) override;
    void flush() override;
    void setSwapEndianess(GenApi::EYesNo value);

    QString getDeviceVendorName() const { return deviceVendorName; }
    const std::shared_ptr<GenTLProducer>& getProducer() const { return producer; }

    // GenApi port.
    void Read(void* buffer, int64_t address, int64_t length) override;
    void Write(const void* buffer, int64_t address, int64_t length) override;
    GenApi::EAccessMode GetAccessMode() const override;
    GenApi::EYesNo GetSwapEndianess() override;

private:
    // Loads the description and reads the identity through it: the vendor
    // name, then the rest. Another vendor or a model that is no CoaXPress
    // camera refuses the camera, logged, unless the description is a cached
    // one: that is the cache's fault, and its caller says so.
    void readIdentity(const std::shared_ptr<Common::Buffer>& text, bool cached);
    // Fails a GenApi access outside the 32-bit register space.
    void checkRegisterSpace(const char* verb, int64_t address, int64_t length);
    // "GenTL: Failed to <verb> <length> byte(s) at address 0x<address>".
    static QString transferFailure(const char* verb, unsigned length, unsigned address);
    [[noreturn]] void failTransfer(const char* verb, unsigned length, unsigned address);

    std::shared_ptr<GenTLProducer> producer;
    GenTL::PORT_HANDLE portHandle;
    QString deviceVendorName;
    GenApi::EYesNo swapEndianess = GenApi::No;
    QString producerVendor;
    QString producerModel;
    std::unique_ptr<GenApi::CNodeMapRef> nodeMap;
};

} // namespace QuarnCommon
