// The model table and its tests, checked against the rules the rest of the
// system relies on: ids, classes, markers and the series decisions.

#include "quarn_common/quarn_constants.h"
#include "quarn_common/quarn_models.h"

#include "Common/common/general_exception.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace QuarnCommon;
using namespace QuarnCommon::Constants;

namespace {

// One row per model name constant, with the id getModelId must return and the class getCameraClass
// must return.
struct ModelRow
{
    const char* name;
    int id; // with a serial number and version that decide nothing
    CameraClass cameraClass;
};

// Every name of the table; a 2K SDI base name is listed with its older id.
const std::vector<ModelRow> kTable = {
    {kModelCameraLink2M, 32, CameraClass::CameraLink},
    {kModelCameraLink2MC, 33, CameraClass::CameraLink},
    {kModelCameraLink2MCC, 37, CameraClass::CameraLink},
    {kModelCameraLink4M, 64, CameraClass::CameraLink},
    {kModelCameraLink4MC, 65, CameraClass::CameraLink},
    {kModelCameraLink4MCC, 66, CameraClass::CameraLink},
    {kModelCameraLink12M, 192, CameraClass::CameraLink12M},
    {kModelCameraLink12MC, 193, CameraClass::CameraLink12M},
    {kModelSdi2K, 34, CameraClass::Sdi},
    {kModelSdi2KC, 35, CameraClass::Sdi},
    {kModelSdi2KX, 36, CameraClass::Sdi},
    {kModelSdi2KOld, 34, CameraClass::Sdi},
    {kModelSdi2KCOld, 35, CameraClass::Sdi},
    {kModelSdi2KXOld, 36, CameraClass::Sdi},
    {kModelSdi2KNew, 41, CameraClass::Sdi},
    {kModelSdi2KCNew, 42, CameraClass::Sdi},
    {kModelSdi2KXNew, 43, CameraClass::Sdi},
    {kModelSdi2KLower, 34, CameraClass::Sdi},
    {kModelSdi4K, 198, CameraClass::Sdi12M},
    {kModelCxp2M, 38, CameraClass::Cxp},
    {kModelCxp2MC, 39, CameraClass::Cxp},
    {kModelCxp2MCC, 40, CameraClass::Cxp},
    {kModelCxp4M, 67, CameraClass::Cxp},
    {kModelCxp4MC, 68, CameraClass::Cxp},
    {kModelCxp4MCC, 69, CameraClass::Cxp},
    {kModelCxp12M, 194, CameraClass::Cxp12M},
    {kModelCxp12MC, 195, CameraClass::Cxp12M},
    {kModelCxp12MCC, 197, CameraClass::Cxp12M},
};

// Asks getModelId for the id with an empty serial and firmware 0. It returns the exception
// message, or "no failure" when an id came back.
std::string failureOf(const QString& model)
{
    try {
        getModelId(model, QString(), 0);
    } catch (const Common::GeneralException& e) {
        return e.message();
    }
    return "no failure";
}

// Upper-cases the name before the search. The marker therefore matches only if it is spelled in
// upper case, and then it matches any case in the name.
bool upperHas(const char* name, const char* marker)
{
    return QString::fromLatin1(name).toUpper().contains(QLatin1String(marker));
}

// A case-sensitive search of the name as it stands.
bool has(const char* name, const char* marker)
{
    return QString::fromLatin1(name).contains(QLatin1String(marker));
}

} // namespace

TEST(QuarnModels, TableGivesIdsAndClassesOfEveryName)
{
    // The three SDI base names share ids 34 to 36 with their Old names, and the lower-case SDI
    // name also gives 34, so ids repeat and only names must be distinct. With serial "00" and
    // firmware 0, the base names give the older ids.
    ASSERT_EQ(kTable.size(), 28u);
    std::set<std::string> names;
    for (const ModelRow& row : kTable) {
        SCOPED_TRACE(row.name);
        names.insert(row.name);
        EXPECT_EQ(getModelId(row.name, QStringLiteral("00"), 0), row.id);
        EXPECT_EQ(getCameraClass(row.name), row.cameraClass);
        EXPECT_TRUE(QString::fromLatin1(row.name).startsWith(QLatin1String(kProductWord) + QLatin1Char(' ')));
    }
    EXPECT_EQ(names.size(), 28u) << "names must be distinct";
}

// The markers must keep the rules the model tests (and the control program's
// tests) are built on.
TEST(QuarnModels, MarkersOccurOnlyWhereTheTestsExpectThem)
{
    for (const ModelRow& row : kTable) {
        SCOPED_TRACE(row.name);
        const bool sdi = row.cameraClass == CameraClass::Sdi || row.cameraClass == CameraClass::Sdi12M;
        const bool sdi2K = row.cameraClass == CameraClass::Sdi;
        const int id = row.id;
        // Groups the rows by id: 32, 33, 37 and 38 to 40 are 2M, 64 to 69 are 4M, and 192 to 197
        // are 12M.
        const bool group2M = (id >= 32 && id <= 33) || id == 37 || (id >= 38 && id <= 40);
        const bool group4M = (id >= 64 && id <= 69);
        const bool group12M = id >= 192 && id <= 197;
        EXPECT_EQ(upperHas(row.name, kMarkerSdi), sdi);
        EXPECT_EQ(upperHas(row.name, kMarker2K), sdi2K);
        // A 12M name holds the 2M marker too, as checked after the loop. So the 2M marker is only
        // required here, and its absence is checked only for 4M and SDI names.
        if (group2M || group12M) {
            EXPECT_TRUE(upperHas(row.name, kMarker2M));
        }
        if (group4M || sdi) {
            EXPECT_FALSE(upperHas(row.name, kMarker2M));
        }
        EXPECT_EQ(has(row.name, kMarker4M), group4M);
        EXPECT_EQ(has(row.name, kMarker12M), group12M);
        EXPECT_EQ(has(row.name, kMarker4KSdi), id == 198);
        // Neither of the other two 4K SDI marker spellings appears in any table name.
        EXPECT_FALSE(has(row.name, kMarker4KSdiVariant2) || has(row.name, kMarker4KSdiVariant3));
        // The newer-SDI marker appears, in any case, exactly in the SDI 2K names with ids 41 to 43
        // that end in "ENR".
        EXPECT_EQ(upperHas(row.name, kMarkerNewSdi),
                  id >= 41 && id <= 43 && sdi2K && QString::fromLatin1(row.name).endsWith("ENR"));
        // The CC marker appears exactly in the non-SDI names ending in "-CC".
        EXPECT_EQ(has(row.name, kMarkerCc), !sdi && QString::fromLatin1(row.name).endsWith("-CC"));
        const bool is2KOr4K =
            has(row.name, kMarker2K) || has(row.name, kMarker2KLower) || has(row.name, kMarker4KSdi);
        // Each SDI name carries the 2K, lower-case 2K or 4K SDI marker, and no other name does.
        EXPECT_EQ(is2KOr4K, sdi);
    }
    EXPECT_TRUE(QString::fromLatin1(kMarker12M).contains(QLatin1String(kMarker2M)));
    EXPECT_TRUE(has(kModelSdi2KLower, kMarker2KLower));
    EXPECT_TRUE(has(kModelSdi2K, kMarker2K));
}

TEST(QuarnModels, ExactNamesOnly)
{
    const QString cl = QString::fromLatin1(kModelCameraLink2M);
    const QString cxp = QString::fromLatin1(kModelCxp4M);
    // A trailing blank, lower case, or a name without its first six characters must each be
    // refused by both model tests and by getModelId.
    for (const QString& name : {cl + " ", cl.toLower(), cl.mid(6), cxp + " ", cxp.toLower(), cxp.mid(6)}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(isCameraLinkModel(name));
        EXPECT_FALSE(isCoaXPressModel(name));
        EXPECT_EQ(failureOf(name), "Unrecognized model name \"" + name.toStdString() + "\"");
    }
    // An empty name fails with empty quotes in the message.
    EXPECT_EQ(failureOf(QString()), "Unrecognized model name \"\"");
}

TEST(QuarnModels, UnknownNameIsLoggedWhereItFails)
{
    // LogScope captures the log records written while it lives.
    TestSupport::LogScope log;
    EXPECT_THROW(getCameraClass(QStringLiteral("Other 1")), Common::GeneralException);
    const auto records = log.capture->taken();
    ASSERT_EQ(records.size(), 1u);
    // The test expects exactly one record, at level 7, from the file whose name contains
    // quarn_models, whose text equals the exception message.
    EXPECT_EQ(records[0].level, 7);
    EXPECT_NE(records[0].file.find("quarn_models"), std::string::npos);
    EXPECT_EQ(records[0].text, "Unrecognized model name \"Other 1\"");
}

TEST(QuarnModels, ClassRulesAndCaseSensitiveMarkers)
{
    // Any name with the SDI marker is an SDI camera, though it has no id.
    EXPECT_EQ(getCameraClass(QStringLiteral("Someone's sdi box")), CameraClass::Sdi);
    // The class comes from the marker alone, while the id needs an exact name, so the same name
    // gets a class yet no id.
    EXPECT_THROW(getModelId(QStringLiteral("Someone's sdi box"), QString(), 0), Common::GeneralException);
    // The 12M and 4K markers are case-sensitive: a lower-cased 4K name is a plain SDI camera.
    EXPECT_EQ(getCameraClass(QString::fromLatin1(kModelSdi4K).toLower()), CameraClass::Sdi);
    EXPECT_FALSE(is12MFamilyModel(QString::fromLatin1(kModelCxp12M).toLower()));
    EXPECT_FALSE(is4MModel(QString::fromLatin1(kModelCxp4M).toLower()));
    EXPECT_TRUE(is12MFamilyModel(kModelSdi4K));
    // 12M names hold the 2M marker and still are not 2M models.
    EXPECT_FALSE(is2MModel(kModelCameraLink12M));
    EXPECT_FALSE(is2MModel(kModelCxp12MCC));
    EXPECT_TRUE(is2MModel(kModelCxp2M));
    EXPECT_TRUE(is2MModel(kModelSdi2KLower));
    EXPECT_FALSE(is2MModel(kModelSdi4K));
    EXPECT_FALSE(is2MModel(kModelCameraLink4M));
    EXPECT_TRUE(isSdiModel(QStringLiteral("x sDi y")));
}

TEST(QuarnModels, ControlProgramModelTests)
{
    struct Case
    {
        QString model;
        bool is4K;
        bool sdiOrCc;
    };
    // The "Quarn SDI-UHD" and "Quarn SDI-DCI" names are not in the table but count as 4K.
    // isSdiOrCcModel is true for SDI in any case or for the case-sensitive CC marker.
    const Case cases[] = {
        {kModelSdi4K, true, true},
        {QStringLiteral("Quarn SDI-UHD"), true, true},
        {QStringLiteral("Quarn SDI-DCI"), true, true},
        {QString::fromLatin1(kModelSdi4K).toLower(), false, true}, // 4K markers are case-sensitive
        {kModelSdi2KNew, false, true},
        {QStringLiteral("x sdi y"), false, true}, // SDI in any case
        {kModelCameraLink2MCC, false, true},
        {kModelCxp4MCC, false, true},
        {QString::fromLatin1(kModelCxp4MCC).toLower(), false, false}, // the CC marker is case-sensitive
        {kModelCxp12M, false, false},
        {kModelCameraLink2MC, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is4KModel(c.model), c.is4K) << c.model.toStdString();
        EXPECT_EQ(isSdiOrCcModel(c.model), c.sdiOrCc) << c.model.toStdString();
    }
}

TEST(QuarnModels, SdiBaseNameSeriesFromSerialThenFirmware)
{
    struct Case
    {
        const char* model;
        const char* serial;
        unsigned version;
        int id;
    };
    // For a base name, the serial and firmware decide the series: "2A000" gives 34 at firmware 63
    // and 41 at firmware 64. The Old, New and lower-case names keep their own ids whatever the
    // serial and firmware.
    const Case cases[] = {
        {kModelSdi2K, "22ABC", 200, 34}, {kModelSdi2K, "29ABC", 1, 41}, {kModelSdi2K, "2A000", 63, 34},
        {kModelSdi2K, "2A000", 64, 41},  {kModelSdi2KC, "23", 100, 35}, {kModelSdi2KC, "2A", 0, 42},
        {kModelSdi2KX, "24", 100, 36},   {kModelSdi2KX, "2B", 0, 43},   {kModelSdi2KX, "", 64, 43},
        {kModelSdi2KOld, "29", 64, 34},  {kModelSdi2KNew, "22", 0, 41}, {kModelSdi2KLower, "29", 99, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.serial + " " + std::to_string(c.version));
        EXPECT_EQ(getModelId(c.model, c.serial, c.version), c.id);
    }
}

TEST(QuarnModels, NewerSeriesTest)
{
    EXPECT_TRUE(isNewSdiModel(kModelSdi2KOld, "22", 64)); // firmware decides, unlike the id
    EXPECT_FALSE(isNewSdiModel(kModelSdi2KOld, "22", 63));
    EXPECT_TRUE(isNewSdiModel(kModelSdi2KNew, "22", 0));
    EXPECT_TRUE(isNewSdiModel(QString::fromLatin1(kModelSdi2KNew).toLower(), "22", 0));
    EXPECT_TRUE(isNewSdiModel(kModelSdi2KX, "2A", 0)); // any newer prefix, whatever the variant
    EXPECT_FALSE(isNewSdiModel(kModelSdi2KX, "2a", 0));
    EXPECT_FALSE(isNewSdiModel(kModelSdi4K, "29", 100)); // not a 2K model
    EXPECT_FALSE(isNewSdiModel(kModelCameraLink2M, "29", 100));
}

TEST(QuarnModels, IdTests)
{
    int valid = 0;
    // The loop runs from -1 to 299 to cover both sides of each range. The valid ids are 12 from 32
    // to 43, 6 from 64 to 69, 4 from 192 to 195, and 198: 23 in all.
    for (int id = -1; id < 300; ++id) {
        const bool expected =
            (id >= 32 && id <= 43) || (id >= 64 && id <= 69) || (id >= 192 && id <= 195) || id == 198;
        EXPECT_EQ(isValidModelId(id), expected) << id;
        valid += isValidModelId(id);
        EXPECT_EQ(isNewSdiModelId(id), id >= 41 && id <= 43) << id;
    }
    EXPECT_EQ(valid, 23);
    // For every table row, the id-based and name-based CoaXPress and 12M tests must agree with its
    // class.
    for (const ModelRow& row : kTable) {
        SCOPED_TRACE(row.name);
        const bool cxp = row.cameraClass == CameraClass::Cxp || row.cameraClass == CameraClass::Cxp12M;
        const bool family12M = row.cameraClass == CameraClass::CameraLink12M ||
                               row.cameraClass == CameraClass::Cxp12M ||
                               row.cameraClass == CameraClass::Sdi12M;
        EXPECT_EQ(isCoaXPressModelId(row.id), cxp);
        EXPECT_EQ(is12MFamilyModelId(row.id), family12M);
        EXPECT_EQ(is12MFamilyModel(row.name), family12M);
        EXPECT_EQ(isCoaXPressModel(row.name), cxp);
    }
    // 197, the id the table gives the 12M CC CoaXPress name, and 196 both lie outside the valid
    // ids.
    EXPECT_FALSE(isValidModelId(197));
    EXPECT_FALSE(isValidModelId(196));
    EXPECT_FALSE(is12MFamilyModelId(196));
}

TEST(QuarnModels, CommandLinesByModelAndFirmware)
{
    // The CameraLink and 4K SDI models accept the command at firmware 0. The 2M and 4M CoaXPress
    // models need firmware 5, and the 12M CoaXPress model accepts it at 0. An unknown name returns
    // false rather than throwing.
    EXPECT_TRUE(supportsSendCommand(kModelCameraLink4M, "", 0));
    EXPECT_TRUE(supportsSendCommand(kModelSdi4K, "", 0));
    EXPECT_FALSE(supportsSendCommand(kModelCxp2M, "", 4));
    EXPECT_TRUE(supportsSendCommand(kModelCxp2M, "", 5));
    EXPECT_FALSE(supportsSendCommand(kModelCxp4MCC, "", 4));
    EXPECT_TRUE(supportsSendCommand(kModelCxp4MCC, "", 5));
    EXPECT_TRUE(supportsSendCommand(kModelCxp12M, "", 0));
    EXPECT_FALSE(supportsSendCommand(QStringLiteral("Quarn XYZ"), "", 100));
}
