/*
 * Implements the data-type objects that archive their state with Boost.Serialization, chiefly
 * VideoDataType, which describes video frames by an array of attribute values. Each class keeps
 * its state in an Impl behind a unique_ptr and serializes it through ScopedPointerElement, so
 * archives hold it as a tracked pointer named "scoped_ptr" inside an "Impl" element; VideoDataType
 * archives its DataType base first. Every attribute index keeps one value kind, and transfer,
 * sizeInBytes and description read each by that kind through boost::get. The pixel-format table
 * supplies the names that description and the static format queries return.
 */
#include "Common/common/video_data_type.h"

#include "Common/common/general_exception.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/split_member.hpp>

#include <QString>
#include <QTextStream>

#include <cmath>
#include <iterator>
#include <limits>
#include <new>

namespace Common {

namespace {

// The archives hold each private state object inside an element named
// "scoped_ptr", the form Boost gives a scoped pointer's object. Ours live in
// std::unique_ptr, whose own Boost form names the element differently, so
// this wrapper writes and reads the archived form.
template <class T> class ScopedPointerElement
{
public:
    explicit ScopedPointerElement(std::unique_ptr<T>& pointer) : pointer(pointer) {}

    template <class Archive> void save(Archive& archive, unsigned int) const
    {
        const T* object = pointer.get();
        archive << boost::serialization::make_nvp("scoped_ptr", object);
    }

    template <class Archive> void load(Archive& archive, unsigned int)
    {
        T* object = nullptr;
        archive >> boost::serialization::make_nvp("scoped_ptr", object);
        // The archive made a new object or gave null; reset hands it to the unique_ptr and
        // destroys the state held before.
        pointer.reset(object);
    }

    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    std::unique_ptr<T>& pointer;
};

struct PixelFormat
{
    const char* descriptions[2];
    unsigned fixedBitsPerPixel; // 0: the BitDepth attribute decides
};

const PixelFormat pixelFormats[] = {
    {{"Monochrome", nullptr}, 0},
    {{"Bayer GRBG", nullptr}, 0},
    {{"Bayer GBRG", nullptr}, 0},
    {{"Bayer RGGB", nullptr}, 0},
    {{"Bayer BGGR", nullptr}, 0},
    {{"RGB24", nullptr}, 24},
    {{"BGR24", nullptr}, 0},
    {{"RGB32", nullptr}, 32},
    {{"BGR32", nullptr}, 0},
    {{"YCbCr 4:2:2 [ITU-R Rec. 601]", "YCbCr 4:2:2"}, 0},
    {{"CbYCr 4:2:2 [ITU-R Rec. 601]", "CbYCr 4:2:2"}, 0},
    {{"RGB48", nullptr}, 0},
    {{"BGR48", nullptr}, 0},
    {{"YCbCr 4:2:2 [ITU-R Rec. 709]", nullptr}, 0},
    {{"CbYCr 4:2:2 [ITU-R Rec. 709]", nullptr}, 0},
    {{"YUV 4:2:2", nullptr}, 0},
    {{"UYV 4:2:2", nullptr}, 0},
    {{"YUV 4:2:0 Planar (YV12)", nullptr}, 0},
    {{"YUV 4:2:0 Semi-Planar (NV12)", nullptr}, 0},
};

const PixelFormat& pixelFormat(long long format)
{
    // Format codes index the table directly; any code outside it throws rather than reading past
    // the end.
    if (format < 0 || format >= static_cast<long long>(std::size(pixelFormats)))
        COMMON_THROW(QString("There is no description for video format %1").arg(format));
    return pixelFormats[format];
}

// Indexed by the Attribute enumerators, so the order must follow them; the names are also the
// archive element names, so changing one breaks reading archives written with the old name.
const char* const attributeNames[VideoDataType::AttributeCount] = {
    "Format",     "BitDepth", "Width",     "Stride",           "Height",        "FrameRate",
    "Interlaced", "PackType", "FieldType", "ReductionBitMask", "OriginalWidth", "OriginalHeight",
};

} // namespace

struct DataType::Impl
{
    int Type = 0;

    template <class Archive> void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::make_nvp("Type", Type);
    }
};

DataType::DataType() : d(std::make_unique<Impl>()) {}

DataType::~DataType() = default;

void DataType::setType(int type)
{
    d->Type = type;
}

template <class Archive> void DataType::serialize(Archive& archive, unsigned int)
{
    ScopedPointerElement<Impl> impl(d);
    archive& boost::serialization::make_nvp("Impl", impl);
}

struct VideoDataType::Impl
{
    AttributeValue values[AttributeCount];

    // An archive's object starts from these values before it is read.
    Impl() : Impl(8, 1, 1, 1, 0) {}

    // Values in Attribute order; the reduction mask starts with every bit set and the original
    // size equals the given size.
    Impl(std::uint32_t bitDepth, std::uint32_t width, std::uint32_t stride, std::uint32_t height,
         std::uint32_t format)
        : values{format,
                 bitDepth,
                 width,
                 stride,
                 height,
                 0.0,
                 false,
                 std::uint32_t(0),
                 std::uint32_t(0),
                 std::numeric_limits<std::uint64_t>::max(),
                 width,
                 height}
    {
    }

    std::uint32_t u32(Attribute index) const { return boost::get<std::uint32_t>(values[index]); }

    // Formats 5 and 7, RGB24 and RGB32 in the table, have a fixed depth; every other format takes
    // BitDepth.
    int bitsPerPixel() const
    {
        const std::uint32_t format = u32(Format);
        if (format == 5)
            return 24;
        if (format == 7)
            return 32;
        return static_cast<int>(u32(BitDepth));
    }

    // Each attribute is archived as the plain value of its own kind.
    template <class Archive, class Values> static void transfer(Archive& archive, Values& values)
    {
        // One loop serves save and load, since the archive's & writes or reads; the element names
        // and kinds must stay the same in both directions.
        for (int i = 0; i < AttributeCount; ++i) {
            const char* name = attributeNames[i];
            switch (i) {
            case FrameRate:
                archive& boost::serialization::make_nvp(name, boost::get<double>(values[i]));
                break;
            case Interlaced:
                archive& boost::serialization::make_nvp(name, boost::get<bool>(values[i]));
                break;
            case ReductionBitMask:
                archive& boost::serialization::make_nvp(name, boost::get<std::uint64_t>(values[i]));
                break;
            default:
                archive& boost::serialization::make_nvp(name, boost::get<std::uint32_t>(values[i]));
                break;
            }
        }
    }

    template <class Archive> void save(Archive& archive, unsigned int) const { transfer(archive, values); }

    template <class Archive> void load(Archive& archive, unsigned int) { transfer(archive, values); }

    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

// Zero format, depth and sizes, unlike the defaults an archive's object starts from.
VideoDataType::VideoDataType() : d(std::make_unique<Impl>(0, 0, 0, 0, 0))
{
    setType(0);
}

VideoDataType::~VideoDataType() = default;

std::shared_ptr<DataType> VideoDataType::clone() const
{
    // Made through the base object's allocation, as every data type is.
    auto* copy = new VideoDataType();
    // Object's operator new returns null instead of throwing, so the failure is turned into
    // bad_alloc here.
    if (!copy)
        throw std::bad_alloc();
    std::copy(std::begin(d->values), std::end(d->values), std::begin(copy->d->values));
    return std::shared_ptr<DataType>(copy);
}

bool VideoDataType::equals(std::shared_ptr<DataType> other) const
{
    // Compares attribute by attribute and stops at the first difference; the indexes come from
    // this type's count.
    for (int i = 0; i < AttributeCount; ++i) {
        if (!(d->values[i] == other->attribute(i)))
            return false;
    }
    return true;
}

const AttributeValue& VideoDataType::attribute(int index) const
{
    if (index < 0 || index >= AttributeCount)
        COMMON_THROW(QString("Attribute %1 does not exist for this data type").arg(index));
    return d->values[index];
}

AttributeValue& VideoDataType::attribute(int index)
{
    // The const overload does the bounds check; casting its result back is valid because this
    // object is not const.
    return const_cast<AttributeValue&>(static_cast<const VideoDataType&>(*this).attribute(index));
}

std::uint32_t VideoDataType::sizeInBytes(bool strideOnly) const
{
    const std::uint32_t stride = d->u32(Stride);
    const std::uint32_t height = d->u32(Height);
    if (strideOnly)
        return stride * height;
    // Bytes per pixel round up: 12 bits give 2. Width 640 then needs 1280 bytes a line, so a
    // stride of 1024 is widened to 1280 and the result is 1280 × height; strideOnly trusts the
    // stride alone.
    const std::uint32_t bytesPerPixel = (static_cast<std::uint32_t>(d->bitsPerPixel()) + 7) / 8;
    const std::uint32_t packedLine = d->u32(Width) * bytesPerPixel;
    return std::max(stride, packedLine) * height;
}

TesselApi::String VideoDataType::description() const
{
    QString text;
    QTextStream out(&text);
    // Monochrome, 8 bits, 640×480, interlaced, 25 fps reads "Monochrome 8-bit 640x480i (25.0
    // fps)"; zero sizes and a zero or non-finite rate are left out.
    out << pixelFormat(d->u32(Format)).descriptions[0] << ' ';
    out << d->bitsPerPixel() << "-bit ";
    const std::uint32_t width = d->u32(Width);
    const std::uint32_t height = d->u32(Height);
    if (width != 0 && height != 0)
        out << width << 'x' << height;
    if (boost::get<bool>(d->values[Interlaced]))
        out << 'i';
    const double rate = boost::get<double>(d->values[FrameRate]);
    if (rate != 0.0 && std::isfinite(rate))
        out << " (" << QString::number(rate, 'f', 1) << " fps)";
    // QTextStream buffers, so the QString is complete only after the flush.
    out.flush();
    return TesselApi::String(text.toLocal8Bit().constData());
}

int VideoDataType::bitsPerPixel() const
{
    return d->bitsPerPixel();
}

TesselApi::List<TesselApi::String> VideoDataType::pixelFormatDescriptions(int format)
{
    TesselApi::List<TesselApi::String> list;
    // Null entries are unused second names: format 9 yields two descriptions, format 0 one.
    for (const char* text : pixelFormat(format).descriptions) {
        if (text)
            list.push_back(text);
    }
    return list;
}

TesselApi::String VideoDataType::pixelFormatName(int format)
{
    return pixelFormat(format).descriptions[0];
}

template <class Archive> void VideoDataType::serialize(Archive& archive, unsigned int)
{
    // The base first, then the own state; loading reads in the same order, so the two steps must
    // not be swapped.
    archive& boost::serialization::make_nvp("DataType", boost::serialization::base_object<DataType>(*this));
    ScopedPointerElement<Impl> impl(d);
    archive& boost::serialization::make_nvp("Impl", impl);
}

// The templates are defined here, so only these four archive kinds can be used with them.
template void DataType::serialize(boost::archive::text_oarchive&, unsigned int);
template void DataType::serialize(boost::archive::text_iarchive&, unsigned int);
template void DataType::serialize(boost::archive::xml_oarchive&, unsigned int);
template void DataType::serialize(boost::archive::xml_iarchive&, unsigned int);
template void VideoDataType::serialize(boost::archive::text_oarchive&, unsigned int);
template void VideoDataType::serialize(boost::archive::text_iarchive&, unsigned int);
template void VideoDataType::serialize(boost::archive::xml_oarchive&, unsigned int);
template void VideoDataType::serialize(boost::archive::xml_iarchive&, unsigned int);

} // namespace Common

// Registers the class with Boost's export mechanism so archives can save and load it through a
// pointer to its base.
BOOST_CLASS_EXPORT_IMPLEMENT(Common::VideoDataType)
