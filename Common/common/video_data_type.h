#pragma once
// Value objects that describe the layout of image and video data: the
// abstract data type, its one kind (video), the tagged attribute value
// (attribute_value.h), a colour and a text-keyed value map. All of them can be
// saved to and loaded from Boost's XML and text archives; a video data type
// also through a pointer to its base, under the export key "VideoDataType".
// No program of ours uses them yet; they are kept for the archives that hold
// them.

#include "Common/common/attribute_value.h"
#include "Common/common/tessel_api.h"

#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/variant.hpp>
#include <boost/variant.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Common {

// Abstract description of a layout of data; its kind number is 0 for video.
class DataType : public TesselApi::Object
{
public:
    DataType();
    ~DataType() override;
    DataType(const DataType&) = delete;
    DataType& operator=(const DataType&) = delete;

    virtual std::shared_ptr<DataType> clone() const = 0;
    // `other` must not be empty.
    virtual bool equals(std::shared_ptr<DataType> other) const = 0;
    // Both log and throw for an index the data type does not have.
    virtual const AttributeValue& attribute(int index) const = 0;
    virtual AttributeValue& attribute(int index) = 0;
    virtual std::uint32_t sizeInBytes(bool strideOnly) const = 0;
    virtual TesselApi::String description() const = 0;

    void setType(int type);

    template <class Archive> void serialize(Archive& archive, unsigned int version);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The layout of a video frame: twelve attributes, numbered as below.
class VideoDataType : public DataType
{
public:
    enum Attribute
    {
        Format = 0,       // pixel format id 0 to 18, unsigned 32-bit
        BitDepth,         // unsigned 32-bit
        Width,            // pixels, unsigned 32-bit
        Stride,           // bytes per line, unsigned 32-bit
        Height,           // lines, unsigned 32-bit
        FrameRate,        // frames per second, double
        Interlaced,       // bool
        PackType,         // unsigned 32-bit, stored only
        FieldType,        // unsigned 32-bit, stored only
        ReductionBitMask, // unsigned 64-bit, stored only
        OriginalWidth,    // unsigned 32-bit, Width at construction
        OriginalHeight,   // unsigned 32-bit, Height at construction
        AttributeCount
    };

    VideoDataType();
    ~VideoDataType() override;

    std::shared_ptr<DataType> clone() const override;
    bool equals(std::shared_ptr<DataType> other) const override;
    const AttributeValue& attribute(int index) const override;
    AttributeValue& attribute(int index) override;
    // The bytes of one frame: Stride x Height when strideOnly, else the
    // larger of Stride and the packed line, times Height; unsigned 32-bit
    // arithmetic throughout.
    std::uint32_t sizeInBytes(bool strideOnly) const override;
    // "<format name> <bits>-bit [<width>x<height>][i][ (<rate> fps)]".
    TesselApi::String description() const override;
    // 24 for RGB24, 32 for RGB32, else BitDepth.
    int bitsPerPixel() const;

    // The description texts of a pixel format; the first is its name. Both
    // log and throw for an id outside 0 to 18.
    static TesselApi::List<TesselApi::String> pixelFormatDescriptions(int format);
    static TesselApi::String pixelFormatName(int format);

    template <class Archive> void serialize(Archive& archive, unsigned int version);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// A colour of three 8-bit channels, all 0 after construction.
struct Color
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const Color& other) const
    {
        return red == other.red && green == other.green && blue == other.blue;
    }

    template <class Archive> void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::make_nvp("red", red);
        archive& boost::serialization::make_nvp("green", green);
        archive& boost::serialization::make_nvp("blue", blue);
    }
};

using Value = boost::variant<int, std::int64_t, double, std::string, bool, Color>;
using ValueMap = std::map<std::string, Value>;

} // namespace Common

BOOST_SERIALIZATION_ASSUME_ABSTRACT(Common::DataType)
BOOST_CLASS_EXPORT_KEY2(Common::VideoDataType, "VideoDataType")
