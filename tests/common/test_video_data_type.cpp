// Data-type descriptions: the derived sizes and texts of a video data type,
// its failures, copies and its archive forms, including an archive written by
// hand so that a change of the form cannot pass unnoticed.

#include "Common/common/video_data_type.h"

#include "Common/common/general_exception.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>

using Common::AttributeValue;
using Common::VideoDataType;

namespace {

// Gives back the GeneralException message, or "<no failure>" when nothing is thrown, so a call
// that fails to throw shows up as a text mismatch; other exception types pass through.
std::string failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Common::GeneralException& e) {
        return e.message();
    }
    return "<no failure>";
}

// Fields are in the order of the aggregate initialisers below; stride comes before height.
struct Layout
{
    std::uint32_t format;
    std::uint32_t bitDepth;
    std::uint32_t width;
    std::uint32_t stride;
    std::uint32_t height;
    double frameRate;
    bool interlaced;
};

// Each attribute takes the kind of the field it is given (uint32, double or bool); the clone test
// shows a size fails when a value is of another kind.
std::shared_ptr<VideoDataType> make(const Layout& l)
{
    auto type = std::make_shared<VideoDataType>();
    type->attribute(VideoDataType::Format) = l.format;
    type->attribute(VideoDataType::BitDepth) = l.bitDepth;
    type->attribute(VideoDataType::Width) = l.width;
    type->attribute(VideoDataType::Stride) = l.stride;
    type->attribute(VideoDataType::Height) = l.height;
    type->attribute(VideoDataType::FrameRate) = l.frameRate;
    type->attribute(VideoDataType::Interlaced) = l.interlaced;
    return type;
}

// Saving through a base pointer records the dynamic class, so loading into a DataType* must build
// a VideoDataType; the callers check that with a dynamic cast.
template <class OArchive, class IArchive>
std::shared_ptr<Common::DataType> roundTrip(const Common::DataType* saved)
{
    std::stringstream stream;
    {
        OArchive out(stream);
        out << boost::serialization::make_nvp("dataType", saved);
    }
    Common::DataType* loaded = nullptr;
    {
        IArchive in(stream);
        in >> boost::serialization::make_nvp("dataType", loaded);
    }
    // The loaded object was allocated by the archive and is owned from here on.
    return std::shared_ptr<Common::DataType>(loaded);
}

} // namespace

TEST(VideoDataType, BitsSizesAndDescriptions)
{
    struct Case
    {
        Layout layout;
        int bitsPerPixel;
        std::uint32_t packedSize;
        std::uint32_t strideSize;
        const char* description;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // sizeInBytes(true) is stride times height in every case, so the Bayer row gives 16 × 4 = 64
    // while its packed size is 20 bytes a line × 4 = 80. The text adds WxH only when width and
    // height are both nonzero, "i" when interlaced, and a rate with one decimal when it is
    // nonzero, so 29.97 prints "30.0 fps".
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0.0, false}, 0, 0, 0, "Monochrome 0-bit "},
        {{5, 8, 0, 0, 0, 0.0, false}, 24, 0, 0, "RGB24 24-bit "},
        {{6, 8, 0, 0, 0, 0.0, false}, 8, 0, 0, "BGR24 8-bit "},
        {{7, 8, 0, 0, 0, 0.0, true}, 32, 0, 0, "RGB32 32-bit i"},
        // Two bytes per 12-bit pixel: the packed line (20) is wider than the
        // stride (16).
        {{3, 12, 10, 16, 4, 0.0, false}, 12, 80, 64, "Bayer RGGB 12-bit 10x4"},
        {{0, 8, 10, 32, 4, 0.0, false}, 8, 128, 128, "Monochrome 8-bit 10x4"},
        {{7, 8, 1920, 7680, 1080, 25.0, true}, 32, 8294400, 8294400, "RGB32 32-bit 1920x1080i (25.0 fps)"},
        {{9, 16, 1920, 0, 1080, 29.97, false},
         16,
         4147200,
         0,
         "YCbCr 4:2:2 [ITU-R Rec. 601] 16-bit 1920x1080 (30.0 fps)"},
        {{0, 8, 640, 640, 0, infinity, false}, 8, 0, 0, "Monochrome 8-bit "},
        {{18, 12, 2, 2, 2, 0.0, false}, 12, 8, 4, "YUV 4:2:0 Semi-Planar (NV12) 12-bit 2x2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const auto type = make(c.layout);
        EXPECT_EQ(type->bitsPerPixel(), c.bitsPerPixel);
        EXPECT_EQ(type->sizeInBytes(false), c.packedSize);
        EXPECT_EQ(type->sizeInBytes(true), c.strideSize);
        EXPECT_STREQ(type->description().c_str(), c.description);
    }
    // A fresh object is the all-zero video kind with an unlimited mask.
    VideoDataType fresh;
    // The mask defaults to all 64 bits set, held as a uint64 value.
    EXPECT_EQ(boost::get<std::uint64_t>(fresh.attribute(VideoDataType::ReductionBitMask)), ~std::uint64_t(0));
    EXPECT_EQ(boost::get<std::uint32_t>(fresh.attribute(VideoDataType::OriginalWidth)), 0u);
}

TEST(VideoDataType, PixelFormatTableAndFailures)
{
    // Format 9 has two descriptions; the first one is the name that description() uses.
    const auto descriptions = VideoDataType::pixelFormatDescriptions(9);
    EXPECT_EQ(descriptions.size(), 2u);
    EXPECT_STREQ(descriptions.front().c_str(), "YCbCr 4:2:2 [ITU-R Rec. 601]");
    EXPECT_EQ(VideoDataType::pixelFormatDescriptions(18).size(), 1u);
    EXPECT_STREQ(VideoDataType::pixelFormatName(10).c_str(), "CbYCr 4:2:2 [ITU-R Rec. 601]");
    EXPECT_STREQ(VideoDataType::pixelFormatName(18).c_str(), "YUV 4:2:0 Semi-Planar (NV12)");

    VideoDataType type;
    const VideoDataType& readOnly = type;
    // Format 19 lies past the table, so every lookup for it fails with the same message.
    type.attribute(VideoDataType::Format) = std::uint32_t(19);
    VideoDataType largest;
    // The message prints the stored format as unsigned, while pixelFormatName(-1) prints -1.
    largest.attribute(VideoDataType::Format) = std::uint32_t(0xFFFFFFFF);
    struct Case
    {
        std::function<void()> call;
        const char* failure;
    };
    // Index 12 is one past the twelve attributes the hand-written archive lists; both the
    // changeable and the read-only accessor refuse it and -1.
    const Case cases[] = {
        {[&] { type.description(); }, "There is no description for video format 19"},
        {[] { VideoDataType::pixelFormatName(19); }, "There is no description for video format 19"},
        {[] { VideoDataType::pixelFormatDescriptions(19); }, "There is no description for video format 19"},
        {[] { VideoDataType::pixelFormatName(-1); }, "There is no description for video format -1"},
        {[&] { largest.description(); }, "There is no description for video format 4294967295"},
        {[&] { type.attribute(12); }, "Attribute 12 does not exist for this data type"},
        {[&] { readOnly.attribute(12); }, "Attribute 12 does not exist for this data type"},
        {[&] { type.attribute(-1); }, "Attribute -1 does not exist for this data type"},
        {[&] { readOnly.attribute(-1); }, "Attribute -1 does not exist for this data type"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.call), c.failure);
}

TEST(VideoDataType, CloneIsEqualUntilAnAttributeChanges)
{
    // The mask is set to a value other than its default so that the clone has to carry it over
    // too.
    const auto original = make({1, 10, 64, 64, 48, 50.0, true});
    original->attribute(VideoDataType::ReductionBitMask) = std::uint64_t(0xF0F0);
    auto clone = original->clone();
    ASSERT_TRUE(clone);
    EXPECT_TRUE(original->equals(clone));
    EXPECT_STREQ(clone->description().c_str(), original->description().c_str());

    clone->attribute(VideoDataType::PackType) = std::uint32_t(1);
    EXPECT_FALSE(original->equals(clone));
    EXPECT_FALSE(clone->equals(original));

    // Same number, other kind: unequal, and the size that reads the width
    // fails while the stride-only size does not read it.
    clone = original->clone();
    // Same number, other kind: equals() compares the kind as well as the value.
    clone->attribute(VideoDataType::Width) = 64.0;
    EXPECT_FALSE(original->equals(clone));
    // The packed size reads the width as uint32 and so throws, while the stride size uses only
    // stride and height, 64 × 48.
    EXPECT_THROW(clone->sizeInBytes(false), boost::bad_get);
    EXPECT_EQ(clone->sizeInBytes(true), 64u * 48u);
    // The original still holds a uint32 width, so the clone's attributes are not shared with it.
    EXPECT_TRUE(boost::get<std::uint32_t>(&original->attribute(VideoDataType::Width)));
}

TEST(VideoDataTypeArchive, SavedThroughTheBaseAndLoadedEqual)
{
    const auto saved = make({7, 8, 1920, 7680, 1080, 29.97, true});
    saved->attribute(VideoDataType::FieldType) = std::uint32_t(2);
    // The top and bottom bits of the mask show that the whole 64-bit value survives both archive
    // forms.
    saved->attribute(VideoDataType::ReductionBitMask) = std::uint64_t(0x8000000000000001ULL);

    const auto fromXml = roundTrip<boost::archive::xml_oarchive, boost::archive::xml_iarchive>(saved.get());
    ASSERT_TRUE(std::dynamic_pointer_cast<VideoDataType>(fromXml));
    EXPECT_TRUE(saved->equals(fromXml));

    const auto fromText =
        roundTrip<boost::archive::text_oarchive, boost::archive::text_iarchive>(saved.get());
    ASSERT_TRUE(std::dynamic_pointer_cast<VideoDataType>(fromText));
    EXPECT_TRUE(saved->equals(fromText));

    // An attribute of the wrong kind cannot be saved.
    saved->attribute(VideoDataType::Interlaced) = std::uint32_t(1);
    std::stringstream stream;
    boost::archive::text_oarchive out(stream);
    const Common::DataType* base = saved.get();
    // Saving reads Interlaced as bool, so a uint32 stored there throws while writing.
    EXPECT_THROW(out << base, boost::bad_get);
}

TEST(VideoDataTypeArchive, HandWrittenXmlLoads)
{
    // The archive form: the base class in "DataType", each private state inside
    // "Impl" and Boost's "scoped_ptr" element, the attributes as plain values
    // in index order.
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<!DOCTYPE boost_serialization>
<boost_serialization signature="serialization::archive" version="18">
<dataType class_id="0" class_name="VideoDataType" tracking_level="1" version="0" object_id="_0">
	<DataType class_id="1" tracking_level="0" version="0">
		<Impl class_id="2" tracking_level="0" version="0">
			<scoped_ptr class_id="3" tracking_level="1" version="0" object_id="_1">
				<Type>0</Type>
			</scoped_ptr>
		</Impl>
	</DataType>
	<Impl class_id="4" tracking_level="0" version="0">
		<scoped_ptr class_id="5" tracking_level="1" version="0" object_id="_2">
			<Format>9</Format>
			<BitDepth>10</BitDepth>
			<Width>1280</Width>
			<Stride>2560</Stride>
			<Height>720</Height>
			<FrameRate>5.99399999999999977e+01</FrameRate>
			<Interlaced>1</Interlaced>
			<PackType>3</PackType>
			<FieldType>4</FieldType>
			<ReductionBitMask>18446744073709551614</ReductionBitMask>
			<OriginalWidth>1920</OriginalWidth>
			<OriginalHeight>1080</OriginalHeight>
		</scoped_ptr>
	</Impl>
</dataType>
</boost_serialization>
)";
    // class_id and object_id values follow the order in which the archive meets each class and
    // tracked object.
    std::istringstream stream(xml);
    Common::DataType* loaded = nullptr;
    {
        boost::archive::xml_iarchive in(stream);
        in >> boost::serialization::make_nvp("dataType", loaded);
    }
    std::shared_ptr<Common::DataType> owned(loaded);

    const auto expected = make({9, 10, 1280, 2560, 720, 59.94, true});
    expected->attribute(VideoDataType::PackType) = std::uint32_t(3);
    expected->attribute(VideoDataType::FieldType) = std::uint32_t(4);
    expected->attribute(VideoDataType::ReductionBitMask) = std::uint64_t(0xFFFFFFFFFFFFFFFEULL);
    expected->attribute(VideoDataType::OriginalWidth) = std::uint32_t(1920);
    expected->attribute(VideoDataType::OriginalHeight) = std::uint32_t(1080);
    ASSERT_TRUE(owned);
    EXPECT_TRUE(expected->equals(owned));
    EXPECT_STREQ(owned->description().c_str(), "YCbCr 4:2:2 [ITU-R Rec. 601] 10-bit 1280x720i (59.9 fps)");

    // Saving the same object writes the same elements in the same order.
    std::ostringstream written;
    {
        boost::archive::xml_oarchive out(written);
        const Common::DataType* base = owned.get();
        out << boost::serialization::make_nvp("dataType", base);
    }
    // The writer ends with one newline more than the literal holds; any other change to the
    // written form breaks this comparison.
    EXPECT_EQ(written.str(), xml + "\n");
}

TEST(ValueMapArchive, ColoursAndValuesRoundTrip)
{
    Common::Color colour;
    EXPECT_EQ(colour.red + colour.green + colour.blue, 0);
    colour.red = 255;
    colour.blue = 7;
    // Each value is of its own kind, from int and a 2^40 int64 to a Color, so the round trip
    // covers every kind the map holds here.
    const Common::ValueMap saved = {{"count", 3},  {"big", std::int64_t(1) << 40},
                                    {"rate", 2.5}, {"name", std::string("Quarn")},
                                    {"on", true},  {"tint", colour}};
    std::stringstream stream;
    {
        boost::archive::xml_oarchive out(stream);
        out << boost::serialization::make_nvp("values", saved);
    }
    EXPECT_NE(stream.str().find("<red>255</red>"), std::string::npos) << stream.str();
    Common::ValueMap loaded;
    {
        boost::archive::xml_iarchive in(stream);
        in >> boost::serialization::make_nvp("values", loaded);
    }
    // Equality compares the kinds as well as the values, so a value loaded as another kind fails
    // here.
    EXPECT_TRUE(loaded == saved);
}
