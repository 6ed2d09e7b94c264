#include "Common/common/tessel_api.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>

#include <gtest/gtest.h>

#include <sstream>

using TesselApi::String;

TEST(TesselString, CopiesAreDeep)
{
    String first("abc");
    String copy(first);
    copy.assign("x");
    EXPECT_STREQ(first.c_str(), "abc");
    EXPECT_STREQ(copy.c_str(), "x");

    String assigned;
    assigned = first;
    first.assign("changed");
    EXPECT_STREQ(assigned.c_str(), "abc");
}

TEST(TesselString, EmptyAndComparison)
{
    EXPECT_TRUE(String().empty());
    EXPECT_TRUE(String("abc").assign("").empty());
    EXPECT_TRUE(String(nullptr).empty());
    EXPECT_FALSE(String("a").empty());
    EXPECT_TRUE(String("abc") == String("abc"));
    EXPECT_FALSE(String("abc") == String("abd"));
    EXPECT_FALSE(String("ab") == String("abc"));
}

TEST(TesselList, FrontIsFirstPushed)
{
    TesselApi::List<String> list;
    list.push_back("a");
    list.push_back("b");
    list.push_back("c");
    EXPECT_STREQ(list.front().c_str(), "a");
    EXPECT_EQ(list.size(), 3u);
    TesselApi::List<String> copy(list);
    copy.front().assign("z");
    EXPECT_STREQ(list.front().c_str(), "a");
}

TEST(TesselObject, FailedAllocationYieldsNull)
{
    struct Huge : TesselApi::Object
    {
        char bytes[1];
    };
    // The class-level allocation answers null instead of throwing.
    void* memory = Huge::operator new(static_cast<std::size_t>(-1) / 2);
    EXPECT_EQ(memory, nullptr);
    Huge* object = new Huge;
    EXPECT_NE(object, nullptr);
    delete object;
}

namespace {

template <class OArchive, class IArchive>
String roundTrip(const String& saved, std::string* archiveText = nullptr)
{
    std::stringstream stream;
    {
        OArchive archive(stream);
        archive << boost::serialization::make_nvp("text", saved);
    }
    if (archiveText)
        *archiveText = stream.str();
    String loaded("not loaded");
    {
        IArchive archive(stream);
        archive >> boost::serialization::make_nvp("text", loaded);
    }
    return loaded;
}

} // namespace

TEST(TesselString, ArchiveRoundTrip)
{
    for (const char* text : {"", "a", "Quarn camera \xC3\xA9", "exactly 32 bytes of text here!!"}) {
        SCOPED_TRACE(text);
        EXPECT_STREQ((roundTrip<boost::archive::text_oarchive, boost::archive::text_iarchive>(text).c_str()),
                     text);
        std::string xml;
        EXPECT_STREQ(
            (roundTrip<boost::archive::xml_oarchive, boost::archive::xml_iarchive>(text, &xml).c_str()),
            text);
        EXPECT_NE(xml.find("<scoped_ptr"), std::string::npos);
    }
}

TEST(TesselString, EmptyStringSavesNoBlock)
{
    std::string xml;
    roundTrip<boost::archive::xml_oarchive, boost::archive::xml_iarchive>(String(""), &xml);
    EXPECT_NE(xml.find("<count>0</count>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<characters"), std::string::npos) << xml;
}

TEST(TesselString, HostileArchiveCountIsRefused)
{
    std::string text;
    roundTrip<boost::archive::text_oarchive, boost::archive::text_iarchive>(String("abc"), &text);
    // The count of 3 characters sits right before the block; make it absurd.
    for (const char* count : {"-5", "2000000000"}) {
        std::string hostile = text;
        const auto at = hostile.rfind(" 3\n");
        ASSERT_NE(at, std::string::npos) << text;
        hostile.replace(at, 3, std::string(" ") + count + "\n");
        std::stringstream stream(hostile);
        boost::archive::text_iarchive archive(stream);
        String loaded;
        EXPECT_THROW(archive >> loaded, boost::archive::archive_exception) << hostile;
    }
}

TEST(TesselString, RepeatedTextInOneArchiveLoadsIntoIndependentStrings)
{
    // The same text saved twice is one tracked object in the archive; each
    // loaded String must still own its own copy.
    std::stringstream stream;
    {
        boost::archive::text_oarchive archive(stream);
        const String once("abc");
        archive << once << once;
    }
    String first, second;
    {
        boost::archive::text_iarchive archive(stream);
        archive >> first >> second;
    }
    second.assign("changed");
    EXPECT_STREQ(first.c_str(), "abc");
    EXPECT_STREQ(second.c_str(), "changed");
}
