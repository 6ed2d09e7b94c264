/*
 * Maps camera model names to numeric model ids and camera classes, and answers family questions
 * about names and ids. getModelId tries the fixed-name table first, then the three 2K SDI base
 * names, whose id is chosen by serial-number prefix and then by firmware version. Names it cannot
 * place go to unrecognized, which throws. Name tests work in one of two ways: an exact,
 * case-sensitive match against the Camera Link and CoaXPress lists, or a search for a marker
 * substring, sometimes after upper-casing the name. Id tests compare against fixed numbers.
 * getModelXmlFile picks the highest-versioned matching description in the XML folder, and nothing
 * here keeps mutable state.
 */
#include "quarn_common/quarn_models.h"

#include "Common/common/general_exception.h"
#include "quarn_common/quarn_common.h"
#include "quarn_common/quarn_constants.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <tuple>

namespace QuarnCommon {

namespace {

using namespace Constants;

// One exact, case-sensitive name and its id; two names in the table may share an id, as the old
// and lower-case 2K SDI entries both give 34.
struct FixedModel
{
    const char* name;
    int id;
};

// Names whose id does not depend on serial number or firmware version.
// clang-format off
constexpr std::array<FixedModel, 25> kFixedModels{{
    {kModelCameraLink2M, 32},   {kModelCameraLink2MC, 33},  {kModelCameraLink2MCC, 37},
    {kModelCameraLink4M, 64},   {kModelCameraLink4MC, 65},  {kModelCameraLink4MCC, 66},
    {kModelCameraLink12M, 192}, {kModelCameraLink12MC, 193},
    {kModelCxp2M, 38},          {kModelCxp2MC, 39},         {kModelCxp2MCC, 40},
    {kModelCxp4M, 67},          {kModelCxp4MC, 68},         {kModelCxp4MCC, 69},
    {kModelCxp12M, 194},        {kModelCxp12MC, 195},       {kModelCxp12MCC, 197},
    {kModelSdi4K, 198},
    {kModelSdi2KOld, 34},       {kModelSdi2KCOld, 35},      {kModelSdi2KXOld, 36},
    {kModelSdi2KNew, 41},       {kModelSdi2KCNew, 42},      {kModelSdi2KXNew, 43},
    {kModelSdi2KLower, 34},
}};
// clang-format on

// A 2K SDI base name: the serial-number prefixes of its older and newer
// series and the ids of both.
struct SdiBaseModel
{
    const char* name;
    const char* olderPrefix;
    const char* newerPrefix;
    int olderId;
    int newerId;
};

// Each entry is checked by the serial-number prefix first and the firmware version second: for the
// kModelSdi2K name, serial "22…" gives 34 and "29…" gives 41, while any other serial gives 34
// below firmware 64 and 41 from 64 on.
constexpr std::array<SdiBaseModel, 3> kSdiBaseModels{{
    {kModelSdi2K, "22", "29", 34, 41},
    {kModelSdi2KC, "23", "2A", 35, 42},
    {kModelSdi2KX, "24", "2B", 36, 43},
}};

// Exact names for isCameraLinkModel; they are the same names as the Camera Link entries of
// kFixedModels.
constexpr std::array<const char*, 8> kCameraLinkModels{
    kModelCameraLink2M,  kModelCameraLink2MC,  kModelCameraLink2MCC, kModelCameraLink4M,
    kModelCameraLink4MC, kModelCameraLink4MCC, kModelCameraLink12M,  kModelCameraLink12MC,
};

// Exact names for isCoaXPressModel; getModelXmlFile accepts only these.
constexpr std::array<const char*, 9> kCoaXPressModels{
    kModelCxp2M,   kModelCxp2MC, kModelCxp2MCC, kModelCxp4M,    kModelCxp4MC,
    kModelCxp4MCC, kModelCxp12M, kModelCxp12MC, kModelCxp12MCC,
};

// Firmware from which a 2K SDI base name without a known serial prefix counts as the newer series,
// both in getModelId and in isNewSdiModel.
constexpr unsigned kFirstNewSdiFirmware = 64;
// CoaXPress 2M and 4M cameras below this firmware version cannot take sent commands.
constexpr unsigned kFirstCxpCommandFirmware = 5;

// Plain equality, so "cxp…" does not match "CXP…" and neither does a name with a trailing blank.
template <std::size_t N> bool isOneOf(const QString& model, const std::array<const char*, N>& names)
{
    for (const char* name : names) {
        if (model == QLatin1String(name))
            return true;
    }
    return false;
}

// Only the model is upper-cased, so the test is case-insensitive just when the marker itself is
// written in upper case.
bool upperContains(const QString& model, const char* marker)
{
    return model.toUpper().contains(QLatin1String(marker));
}

// Case-sensitive counterpart of upperContains.
bool contains(const QString& model, const char* marker)
{
    return model.contains(QLatin1String(marker));
}

// Marked noreturn so getModelId and getCameraClass may end on this call without a return value.
[[noreturn]] void unrecognized(const QString& model)
{
    COMMON_THROW(QStringLiteral("Unrecognized model name \"%1\"").arg(model));
}

} // namespace

// The fixed table wins for any name it holds, so a 2K SDI name reaches the serial and firmware
// rules only when it is one of the three base names.
int getModelId(const QString& model, const QString& serialNumber, unsigned firmwareVersion)
{
    for (const FixedModel& fixed : kFixedModels) {
        if (model == QLatin1String(fixed.name))
            return fixed.id;
    }
    for (const SdiBaseModel& base : kSdiBaseModels) {
        if (model != QLatin1String(base.name))
            continue;
        // The older prefix is tested before the newer one, and both are tested before the firmware
        // version, so a known prefix overrides any firmware.
        if (serialNumber.startsWith(QLatin1String(base.olderPrefix)))
            return base.olderId;
        if (serialNumber.startsWith(QLatin1String(base.newerPrefix)))
            return base.newerId;
        return firmwareVersion < kFirstNewSdiFirmware ? base.olderId : base.newerId;
    }
    // Any name in neither table ends here and throws.
    unrecognized(model);
}

// The class is chosen in a fixed order: the exact Camera Link list, then the SDI marker in any
// case, then the exact CoaXPress list. A name holding the 4K SDI marker counts as 12M family, so a
// 4K SDI model becomes Sdi12M.
CameraClass getCameraClass(const QString& model)
{
    const bool family12M = is12MFamilyModel(model);
    if (isCameraLinkModel(model))
        return family12M ? CameraClass::CameraLink12M : CameraClass::CameraLink;
    if (upperContains(model, kMarkerSdi))
        return family12M ? CameraClass::Sdi12M : CameraClass::Sdi;
    if (isCoaXPressModel(model))
        return family12M ? CameraClass::Cxp12M : CameraClass::Cxp;
    unrecognized(model);
}

bool isValidModelId(int modelId)
{
    return (modelId >= 32 && modelId <= 43) || (modelId >= 64 && modelId <= 69) ||
           (modelId >= 192 && modelId <= 195) || modelId == 198;
}

bool isCameraLinkModel(const QString& model)
{
    return isOneOf(model, kCameraLinkModels);
}

bool isCoaXPressModel(const QString& model)
{
    return isOneOf(model, kCoaXPressModels);
}

bool isSdiModel(const QString& model)
{
    return upperContains(model, kMarkerSdi);
}

// A name holding the 12M marker is never 2M, even when it also contains the 2M or 2K marker. Both
// tests run on the upper-cased name.
bool is2MModel(const QString& model)
{
    const QString upper = model.toUpper();
    return !upper.contains(QLatin1String(kMarker12M)) &&
           (upper.contains(QLatin1String(kMarker2M)) || upper.contains(QLatin1String(kMarker2K)));
}

bool is4MModel(const QString& model)
{
    return contains(model, kMarker4M);
}

// The 4K SDI marker also puts a name into the 12M family.
bool is12MFamilyModel(const QString& model)
{
    return contains(model, kMarker12M) || contains(model, kMarker4KSdi);
}

bool is4KModel(const QString& model)
{
    return contains(model, kMarker4KSdi) || contains(model, kMarker4KSdiVariant2) ||
           contains(model, kMarker4KSdiVariant3);
}

bool isSdiOrCcModel(const QString& model)
{
    return upperContains(model, kMarkerSdi) || contains(model, kMarkerCc);
}

// These are exactly the ids kFixedModels gives the CoaXPress names.
bool isCoaXPressModelId(int modelId)
{
    switch (modelId) {
    case 38:
    case 39:
    case 40:
    case 67:
    case 68:
    case 69:
    case 194:
    case 195:
    case 197:
        return true;
    default:
        return false;
    }
}

// This includes 197, the id of one CoaXPress 12M name, and 198, the id of the 4K SDI name.
bool is12MFamilyModelId(int modelId)
{
    return (modelId >= 192 && modelId <= 195) || modelId == 197 || modelId == 198;
}

bool isNewSdiModelId(int modelId)
{
    return modelId >= 41 && modelId <= 43;
}

// Only a 2M or 2K SDI name qualifies. The firmware test stands on its own, so serial "22…" with
// firmware 64 counts as new here, although getModelId gives that pair the older id.
bool isNewSdiModel(const QString& model, const QString& serialNumber, unsigned firmwareVersion)
{
    if (!upperContains(model, kMarkerSdi) || !is2MModel(model))
        return false;
    return upperContains(model, kMarkerNewSdi) || serialNumber.startsWith(QLatin1String("29")) ||
           serialNumber.startsWith(QLatin1String("2A")) || serialNumber.startsWith(QLatin1String("2B")) ||
           firmwareVersion >= kFirstNewSdiFirmware;
}

// The serial number plays no part. For example, a CoaXPress 2M name takes commands from firmware 5
// but not at firmware 4, while other CoaXPress names take them only when they are 12M family.
bool supportsSendCommand(const QString& model, const QString& /*serialNumber*/, unsigned firmwareVersion)
{
    if (isCameraLinkModel(model))
        return true;
    if (upperContains(model, kMarkerSdi))
        return true;
    if (isCoaXPressModel(model)) {
        if (is2MModel(model) || is4MModel(model))
            return firmwareVersion >= kFirstCxpCommandFirmware;
        return is12MFamilyModel(model);
    }
    return false;
}

namespace {

// Accepts ASCII hexadecimal digits in either case.
bool isHexDigit(QChar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The description's version: the two hexadecimal digits after the prefix;
// anything else ranks below every version.
int descriptionVersion(const QString& baseName, int prefixLength)
{
    // mid returns fewer than two characters when the base name ends right after the prefix, and
    // that yields -1.
    const QString digits = baseName.mid(prefixLength, 2);
    if (digits.size() != 2 || !isHexDigit(digits[0]) || !isHexDigit(digits[1]))
        return -1;
    return digits.toInt(nullptr, 16);
}

} // namespace

QString getModelXmlFile(const QString& model, bool absolutePath)
{
    if (!isCoaXPressModel(model))
        COMMON_THROW(QString("Model \"%1\" does not have an XML file.").arg(model));

    // Blanks become underscores, so model "A B" needs a base name starting with the fixed prefix,
    // "A_B", then "_v".
    const QString prefix =
        QStringLiteral("Norvale_") + QString(model).replace(' ', '_') + QStringLiteral("_v");
    QDir folder(getXmlFolder());
    folder.setNameFilters({QStringLiteral("*.xml")});
    folder.setFilter(QDir::Files);
    // Listing order is irrelevant because the loop below keeps the maximum.
    folder.setSorting(QDir::Unsorted);

    QFileInfo found;
    int foundVersion = -1;
    for (const QFileInfo& file : folder.entryInfoList()) {
        const QString baseName = file.baseName();
        // The prefix must match case-sensitively, even though the .xml filter is looser.
        if (!baseName.startsWith(prefix, Qt::CaseSensitive))
            continue;
        const int version = descriptionVersion(baseName, prefix.size());
        // The pair (version, file name) decides, so "_v0A" (10) beats "_v09" (9). Between equal
        // versions the file name that compares higher wins, and a file with no readable version
        // wins only when nothing else matches.
        if (found.fileName().isEmpty() ||
            std::make_tuple(version, file.fileName()) > std::make_tuple(foundVersion, found.fileName())) {
            found = file;
            foundVersion = version;
        }
    }
    if (found.fileName().isEmpty())
        COMMON_THROW(QString("The XML file for model \"%1\" cannot be found.").arg(model));
    // The absolute path comes from the folder the file was listed in.
    return absolutePath ? found.absoluteFilePath() : found.fileName();
}

} // namespace QuarnCommon
