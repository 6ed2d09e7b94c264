#pragma once

// The abstract camera-access interface, first base of every camera port. It
// holds no data; the camera port gives the bodies of the operations. The four
// placeholder operations keep their places in the interface and fail when
// called: nothing calls them and no port overrides them.

#include <QString>

#include <list>
#include <memory>
#include <vector>

namespace Common {
class Buffer;
}

namespace QuarnCommon {

struct OutputFormat;
struct PixelCoordinate;
enum class InterfaceType : int;

using OutputFormatList = std::shared_ptr<std::list<std::shared_ptr<OutputFormat>>>;

class QuarnCameraAccess
{
public:
    virtual ~QuarnCameraAccess();

    virtual bool reservedQuery() = 0;
    virtual bool synchronize() = 0;
    virtual bool sendCommand(const QString& command, QString* reply = nullptr, bool dropCR = false) = 0;
    virtual void unimplementedOperation1();
    virtual void unimplementedOperation2();
    virtual void unimplementedOperation3();
    virtual void reservedAction() = 0;
    virtual void unimplementedOperation4();
    virtual OutputFormatList getOutputFormats() = 0;
    virtual void readBadPixelMap(std::vector<PixelCoordinate>& map) = 0;
    virtual void writeBadPixelMap(const std::vector<PixelCoordinate>& map) = 0;
    virtual std::shared_ptr<Common::Buffer> read(unsigned length, unsigned timeoutMs, unsigned address) = 0;
    virtual void write(const char* data, unsigned length, unsigned address) = 0;
    virtual void writeString(const QString& text) = 0;
    virtual InterfaceType getInterfaceType() = 0;
    virtual QString getDescription() = 0;
};

} // namespace QuarnCommon
