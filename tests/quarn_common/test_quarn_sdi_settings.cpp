// Settings shared with the SDI cameras: the video-format names.

#include "quarn_common/quarn_sdi_settings.h"

#include "Common/common/general_exception.h"

#include <gtest/gtest.h>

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
