/*
 * Turns SDI video-format numbers into names and frame rates through fixed tables indexed by that
 * number, and chooses how many hex digits a name-slot argument takes. The HD and 4K formats are
 * numbered separately, each with its own name table. Any number outside a table's range throws
 * instead of being clamped. SdiSettings supplies the model, firmware version and vid these methods
 * read.
 */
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

// The frame rate of each HD video format, by its number.
const double frameRates[] = {
    23.98, 24,    25, 29.97, 30, 50,    59.94, 60,            // 720p
    23.98, 24,    25, 29.97, 30, 50,    59.94, 60,            // 1080p
    23.98, 24,    25, 29.97, 30, 47.95, 48,    50, 59.94, 60, // 2048p
    50,    59.94, 60,                                         // 1080i
    23.98, 24,    25, 29.97, 30,                              // 1080p 4:4:4
    23.98, 24,    25, 29.97, 30,                              // 2048p 4:4:4
};

// The 4K numbering, 0 to 17, is separate from the HD numbering, so 4K format 0 and HD format 0
// name different formats.
const char* const videoFormatNames4K[] = {
    "UHDp23.98", "UHDp24", "UHDp25",   "UHDp29.97", "UHDp30",   "UHDp50", "UHDp59.94", "UHDp60",   "4Kp23.98",
    "4Kp24",     "4Kp25",  "4Kp29.97", "4Kp30",     "4Kp47.95", "4Kp48",  "4Kp50",     "4Kp59.94", "4Kp60",
};

} // namespace

// The parameter is unsigned, so only the upper bound needs checking.
QString videoFormatName4K(unsigned int format)
{
    if (format >= std::size(videoFormatNames4K))
        COMMON_THROW(QStringLiteral("Invalid video format."));
    return QString::fromLatin1(videoFormatNames4K[format]);
}

// For example, a 4K model at firmware 1 gets one digit and at firmware 2 gets two. Non-4K models
// always get one digit.
int SdiSettings::nameSlotDigits() const
{
    return is4KModel(model) && firmwareVersion >= 2 ? 2 : 1;
}

// frameRates follows the same order as videoFormatNames, 39 entries each, so vid 13 names
// "1080p50" and gives 50.
double SdiSettings::frameRate() const
{
    if (vid >= std::size(frameRates))
        COMMON_THROW(QString("Invalid video format (%1)").arg(vid));
    return frameRates[vid];
}

// A negative number is rejected before the cast of the table size to int is compared against it.
QString videoFormatName(int videoFormat)
{
    if (videoFormat < 0 || videoFormat >= static_cast<int>(std::size(videoFormatNames)))
        COMMON_THROW(QString("Invalid video format (%1)").arg(videoFormat));
    return QString::fromLatin1(videoFormatNames[videoFormat]);
}

} // namespace QuarnCommon
