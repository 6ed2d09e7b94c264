#include "quarn_common/quarn_sdi_settings.h"

#include "Common/common/general_exception.h"
#include "quarn_common/quarn_models.h"

#include <iterator>

namespace QuarnCommon {

namespace {

// Indexed by the number the camera uses; the numbers never change.
const char* const videoFormatNames[] = {
    "720p23.98",     "720p24",        "720p25",           "720p29.97",     "720p30",
    "720p50",        "720p59.94",     "720p60",           "1080p23.98",    "1080p24",
    "1080p25",       "1080p29.97",    "1080p30",          "1080p50",       "1080p59.94",
    "1080p60",       "2048p23.98",    "2048p24",          "2048p25",       "2048p29.97",
    "2048p30",       "2048p47.95",    "2048p48",          "2048p50",       "2048p59.94",
    "2048p60",       "1080i50",       "1080i59.94",       "1080i60",       "1080p23.98 4:4:4",
    "1080p24 4:4:4", "1080p25 4:4:4", "1080p29.97 4:4:4", "1080p30 4:4:4", "2048p23.98 4:4:4",
    "2048p24 4:4:4", "2048p25 4:4:4", "2048p29.97 4:4:4", "2048p30 4:4:4",
};

const char* const videoFormatNames4K[] = {
    "UHDp23.98", "UHDp24", "UHDp25", "UHDp29.97", "UHDp30",  "UHDp50",   "UHDp59.94", "UHDp60",  "4Kp23.98",
    "4Kp24",     "4Kp25",  "4Kp29.97", "4Kp30",   "4Kp47.95", "4Kp48",   "4Kp50",     "4Kp59.94", "4Kp60",
};

} // namespace

QString videoFormatName4K(unsigned int format)
{
    if (format >= std::size(videoFormatNames4K))
        COMMON_THROW(QStringLiteral("Invalid video format."));
    return QString::fromLatin1(videoFormatNames4K[format]);
}

int SdiSettings::nameSlotDigits() const
{
    return is4KModel(model) && firmwareVersion >= 2 ? 2 : 1;
}

double SdiSettings::frameRate() const
{
    switch (vid) {
    case 0: case 8: case 16: case 29: case 34:
        return 23.98;
    case 1: case 9: case 17: case 30: case 35:
        return 24;
    case 2: case 10: case 18: case 31: case 36:
        return 25;
    case 3: case 11: case 19: case 32: case 37:
        return 29.97;
    case 4: case 12: case 20: case 33: case 38:
        return 30;
    case 21:
        return 47.95;
    case 22:
        return 48;
    case 5: case 13: case 23: case 26:
        return 50;
    case 6: case 14: case 24: case 27:
        return 59.94;
    case 7: case 15: case 25: case 28:
        return 60;
    default:
        COMMON_THROW(QString("Invalid video format (%1)").arg(vid));
    }
}

QString videoFormatName(int videoFormat)
{
    if (videoFormat < 0 || videoFormat >= static_cast<int>(std::size(videoFormatNames)))
        COMMON_THROW(QString("Invalid video format (%1)").arg(videoFormat));
    return QString::fromLatin1(videoFormatNames[videoFormat]);
}

} // namespace QuarnCommon
