// Settings shared with the SDI cameras: the video-format names.

#include "quarn_common/quarn_sdi_settings.h"

#include "Common/common/general_exception.h"

#include <gtest/gtest.h>

#include <functional>

using namespace QuarnCommon;

TEST(VideoFormatName, EveryNumberAndBothSidesOutsideTheRange)
{
    // Written out in full rather than composed, so a misplaced blank or a
    // swapped rate in one name cannot hide behind a rule.
    const char* const expected[] = {
        "720p23.98",     "720p24",        "720p25",           "720p29.97",     "720p30",
        "720p50",        "720p59.94",     "720p60",           "1080p23.98",    "1080p24",
        "1080p25",       "1080p29.97",    "1080p30",          "1080p50",       "1080p59.94",
        "1080p60",       "2048p23.98",    "2048p24",          "2048p25",       "2048p29.97",
        "2048p30",       "2048p47.95",    "2048p48",          "2048p50",       "2048p59.94",
        "2048p60",       "1080i50",       "1080i59.94",       "1080i60",       "1080p23.98 4:4:4",
        "1080p24 4:4:4", "1080p25 4:4:4", "1080p29.97 4:4:4", "1080p30 4:4:4", "2048p23.98 4:4:4",
        "2048p24 4:4:4", "2048p25 4:4:4", "2048p29.97 4:4:4", "2048p30 4:4:4",
    };
    // Numbers -1 and 39 lie one past each end of the 39 names, 0 to 38. A number outside that
    // range fails with "Invalid video format (n)".
    for (int number = -1; number <= 39; ++number) {
        SCOPED_TRACE(number);
        QString result;
        try {
            result = videoFormatName(number);
        } catch (const Common::GeneralException& e) {
            result = QStringLiteral("failed: ") + QString::fromUtf8(e.message());
        }
        if (number < 0 || number > 38)
            EXPECT_EQ(result, QString("failed: Invalid video format (%1)").arg(number));
        else
            EXPECT_EQ(result, QString::fromLatin1(expected[number]));
    }
}

namespace {

// Returns the exception message, or "<no failure>" when the call returns.
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Common::GeneralException& e) {
        return QString::fromUtf8(e.message());
    }
    return QStringLiteral("<no failure>");
}

} // namespace

TEST(SdiSettingsRecord, DefaultsAndDeepCopies)
{
    SdiSettings record;
    EXPECT_FALSE(record.connected);
    EXPECT_TRUE(record.profileNames.isEmpty() && record.colorMatrix.isEmpty());
    // The default record reports the 23.98 rate, which vid 0 also gives below.
    EXPECT_EQ(record.frameRate(), 23.98);
    EXPECT_EQ(record.agn.minimum, 0);

    const SettingRange range(5, 1, 9); // value first
    EXPECT_EQ(range.value, 5);
    EXPECT_EQ(range.minimum, 1);
    EXPECT_EQ(range.maximum, 9);

    // Changing the copy after assignment must leave the record's matrix entry and LUT name as they
    // were. After assignment, the two records' containers hold separate data.
    record.colorMatrix[3] = 7;
    record.lutNames << "one";
    SdiSettings copy;
    copy = record;
    copy.colorMatrix[3] = 8;
    copy.lutNames[0] = "two";
    EXPECT_EQ(record.colorMatrix[3], 7);
    EXPECT_EQ(record.lutNames[0], "one");
}

TEST(SdiSettingsRecord, NameSlotDigitsFrameRatesAnd4KFormats)
{
    struct Digits
    {
        const char* model;
        unsigned firmware;
        int digits;
    };
    // 4K names switch from one to two digits between firmware 1 and 2, while the 2K names keep one
    // digit, also at firmware 0x40.
    for (const Digits& d :
         {Digits{"Quarn SDI-4K", 1, 1}, Digits{"Quarn SDI-4K", 2, 2}, Digits{"Quarn SDI-UHD", 3, 2},
          Digits{"Quarn SDI-2K", 2, 1}, Digits{"Quarn SDI-2K-ENR", 0x40, 1}}) {
        SdiSettings record;
        record.model = d.model;
        record.firmwareVersion = d.firmware;
        EXPECT_EQ(record.nameSlotDigits(), d.digits) << d.model << " " << d.firmware;
    }

    // The vid numbers index the same list as videoFormatName: 17 is "2048p24", 36 is "2048p25
    // 4:4:4" and 21 is "2048p47.95". The rate ignores the frame size and 4:4:4.
    const std::pair<unsigned, double> rates[] = {{0, 23.98},  {17, 24}, {36, 25}, {11, 29.97}, {38, 30},
                                                 {21, 47.95}, {22, 48}, {26, 50}, {27, 59.94}, {7, 60}};
    SdiSettings record;
    for (const auto& [vid, rate] : rates) {
        record.vid = vid;
        EXPECT_EQ(record.frameRate(), rate) << vid;
    }
    // 39 is one past the last format and is refused with the same message as videoFormatName.
    record.vid = 39;
    EXPECT_EQ(failureOf([&] { record.frameRate(); }), "Invalid video format (39)");

    // 4K names use their own numbering, 0 to 17, and refuse 18 with a message that carries no
    // number.
    EXPECT_EQ(videoFormatName4K(0), "UHDp23.98");
    EXPECT_EQ(videoFormatName4K(13), "4Kp47.95");
    EXPECT_EQ(videoFormatName4K(17), "4Kp60");
    EXPECT_EQ(failureOf([] { videoFormatName4K(18); }), "Invalid video format.");
}
