#include "Common/common/tessel_api.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/binary_object.hpp>
#include <boost/serialization/nvp.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

namespace {

// Writes texts the way the archive form has always laid them out: the
// characters as one tracked object behind "scoped_ptr", so that one object
// saved twice is written as a back-reference the second time. Archives of
// that shape must load, and damaged ones must fail cleanly.
struct TrackedCharacters
{
    std::string text;
    template <class Archive> void serialize(Archive& archive, unsigned int)
    {
        int count = static_cast<int>(text.size());
        archive& boost::serialization::make_nvp("count", count);
        if (count > 0) {
            auto block = boost::serialization::make_binary_object(text.data(), text.size());
            archive& boost::serialization::make_nvp("characters", block);
        }
    }
};

struct TrackedText
{
    TrackedCharacters* characters = nullptr;
    template <class Archive> void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::make_nvp("scoped_ptr", characters);
    }
};

// Some other tracked object an archive may hold before a text.
struct Other
{
    int value = 5;
    template <class Archive> void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::make_nvp("value", value);
    }
};

template <class OArchive> std::string trackedArchive(const std::vector<TrackedText>& texts)
{
    std::stringstream stream;
    {
        OArchive archive(stream);
        for (const TrackedText& text : texts)
            archive << boost::serialization::make_nvp("text", text);
    }
    return stream.str();
}

} // namespace

// Saves three texts from loop temporaries, then the same three through one
// String that is assigned each in turn, and loads all six back.
template <class OArchive, class IArchive> void expectTextsSavedWhole()
{
    const std::vector<std::string> names = {"Width", "Height", "Stride"};
    std::stringstream stream;
    {
        OArchive archive(stream);
        for (const std::string& name : names) {
            const String temporary(name.c_str());
            archive << boost::serialization::make_nvp("text", temporary);
        }
        String reused;
        for (const std::string& name : names) {
            reused.assign(name.c_str());
            archive << boost::serialization::make_nvp("text", reused);
        }
    }
    IArchive archive(stream);
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : names) {
            String loaded;
            archive >> boost::serialization::make_nvp("text", loaded);
            EXPECT_EQ(loaded.c_str(), name) << "round " << round;
        }
    }
}

TEST(TesselString, TextsSavedFromTemporariesLoadBackWhole)
{
    // A destroyed String's state is often reallocated at the same address
    // for the next one, and assign() keeps it where it is: neither may turn
    // a later text into a back-reference to an earlier one.
    expectTextsSavedWhole<boost::archive::text_oarchive, boost::archive::text_iarchive>();
    expectTextsSavedWhole<boost::archive::xml_oarchive, boost::archive::xml_iarchive>();
}

TEST(TesselString, BackReferencesLoadIntoShortLivedAndReloadedStrings)
{
    // Archives of the tracked form: the second and third texts refer back to
    // the first. Run under AddressSanitizer, this shows a String that adopts
    // the archive's object: freed with the first String, then read or freed
    // again through the reference.
    TrackedCharacters shared{"abc"};
    const std::string text = trackedArchive<boost::archive::text_oarchive>(
        {TrackedText{&shared}, TrackedText{&shared}, TrackedText{&shared}});
    std::stringstream stream(text);
    boost::archive::text_iarchive archive(stream);
    {
        String shortLived;
        archive >> shortLived;
        EXPECT_STREQ(shortLived.c_str(), "abc");
    }
    String reloaded;
    archive >> reloaded;
    archive >> reloaded; // the same String loaded again from the same object
    EXPECT_STREQ(reloaded.c_str(), "abc");
}

TEST(TesselString, DamagedArchivesGiveTheArchiveExceptionOnly)
{
    // Another tracked object (object 0), then two texts of the tracked form
    // (object 1, then a reference back to it). Under AddressSanitizer a
    // refused element that keeps or frees the wrong object shows as a leak,
    // a double free or a read of freed memory.
    TrackedCharacters shared{"abc"};
    std::stringstream written;
    {
        boost::archive::text_oarchive archive(written);
        const Other* other = new Other;
        archive << other;
        const TrackedText text{&shared};
        archive << text << text;
        delete other;
    }
    const std::string good = written.str();
    ASSERT_EQ(good.substr(good.size() - 4), "2 1\n") << good; // the back-reference: class 2, object 1

    struct Case
    {
        const char* damage;
        std::string archive;
    };
    const Case cases[] = {
        {"back-reference to an object that is no text", good.substr(0, good.size() - 4) + "2 0\n"},
        {"characters cut short", good.substr(0, good.rfind("YWJj")) + "YW"},
        {"count beyond the limit", good.substr(0, good.rfind(" 3\n")) + " 2000000000\n\nYWJj\n2 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        std::stringstream stream(c.archive);
        boost::archive::text_iarchive archive(stream);
        std::unique_ptr<Other> other;
        {
            Other* loaded = nullptr;
            archive >> loaded;
            other.reset(loaded);
        }
        String first, second;
        try {
            archive >> first >> second;
            ADD_FAILURE() << "no failure";
        } catch (const boost::archive::archive_exception&) {
        }
    }
}
