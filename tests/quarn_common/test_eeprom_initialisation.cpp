// initializeDefaults of the six families: the user-set commands each camera
// receives, the CoaXPress warning box, and the 12M families' LUT steps after
// them, with the simulated camera's stored user sets and command log. The
// camera is an SDI model on the pseudo-terminal; for the Camera Link
// families its settings store takes "clf".

#include "Common/common/general_exception.h"
#include "quarn_common/eeprom_access.h"
#include "quarn_common/quarn_constants.h"
#include "tests/quarn_common/test_eeprom_support.h"
#include "tests/sim/sim_sdi_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

using namespace EepromTest;
using QuarnCommon::CameraClass;
using QuarnCommon::EEPROMAccess;
using Trace = std::vector<std::string>;

namespace {

// A working folder without "../lut" and no installation folder: the LUT
// step fails at once, which shows where it comes in the order.
class NoLutFolder
{
public:
    NoLutFolder()
        : previous(QDir::currentPath()), variable(qgetenv("QUARN_PATH_X64")),
          hadVariable(qEnvironmentVariableIsSet("QUARN_PATH_X64"))
    {
        QDir(scratch.path()).mkpath(QStringLiteral("a/b"));
        QDir::setCurrent(QDir(scratch.path()).filePath(QStringLiteral("a/b")));
        qunsetenv("QUARN_PATH_X64");
    }
    ~NoLutFolder()
    {
        QDir::setCurrent(previous);
        if (hadVariable)
            qputenv("QUARN_PATH_X64", variable);
    }

private:
    QTemporaryDir scratch;
    QString previous;
    QByteArray variable;
    bool hadVariable;
};

const std::string noLutFolder = "The \"QUARN_PATH_X64\" environment variable is not set or is invalid.";

Trace userSetTrace(const std::vector<std::string>& prepare)
{
    Trace trace;
    for (size_t n = 1; n <= prepare.size(); ++n) {
        trace.push_back(prepare[n - 1]);
        trace.push_back("sav " + std::to_string(n));
    }
    return trace;
}

} // namespace

TEST(FamilyInitialisation, UserSetCommandsOfEachFamily)
{
    NoLutFolder folder;
    using namespace QuarnCommon::Constants;
    const Trace newer =
        userSetTrace({"vid 08", "vid 0b", "vid 0e", "vid 10", "vid 13", "vid 18", "vid 1d", "vid 22"});
    const Trace older =
        userSetTrace({"vid 02", "vid 04", "vid 05", "vid 07", "vid 0a", "vid 0c", "vid 0d", "vid 0f"});
    const Trace cameraLink =
        userSetTrace({"clf 0", "clf 1", "clf 2", "clf 3", "clf 4", "clf 5", "clf 6", "clf 7"});
    struct Case
    {
        const char* label;
        CameraClass family;
        const char* model;
        const char* serial;
        int firmware;
        Trace commands;
        std::string failure; // the 12M families' LUT step, after the user sets
    };
    const Case cases[] = {
        {"newer SDI by name", CameraClass::Sdi, kModelSdi2KNew, "22A00001", 1, newer, "(no failure)"},
        {"newer SDI by firmware", CameraClass::Sdi, kModelSdi2KOld, "22A00001", 64, newer, "(no failure)"},
        {"newer SDI by serial", CameraClass::Sdi, kModelSdi2KOld, "29000001", 1, newer, "(no failure)"},
        {"older SDI", CameraClass::Sdi, kModelSdi2KOld, "22A00001", 63, older, "(no failure)"},
        {"Camera Link", CameraClass::CameraLink, kModelCameraLink2M, "1", 1, cameraLink, "(no failure)"},
        {"Camera Link 12M", CameraClass::CameraLink12M, kModelCameraLink12M, "1", 1, cameraLink, noLutFolder},
        {"4K SDI", CameraClass::Sdi12M, kModelSdi4K, "1", 1, {}, noLutFolder},
    };
    for (const Case& c : cases) {
        FamilyRig rig(c.family, false);
        rig.serial->camera->setSetting("clf", "0");
        rig.serial->camera->clearCommandLog();
        EXPECT_EQ(failureText([&] {
                      rig.access->initializeDefaults(QString::fromLatin1(c.model),
                                                     QString::fromLatin1(c.serial), c.firmware);
                  }),
                  c.failure)
            << c.label;
        EXPECT_EQ(rig.serial->camera->commandLog(), c.commands) << c.label;
        if (c.family == CameraClass::Sdi) {
            // Each user set holds the video format it was prepared with.
            for (int n : {1, 8}) {
                const auto format = CamSim::profileValue(*rig.serial->camera, n, "vid");
                ASSERT_TRUE(format.has_value()) << c.label;
                EXPECT_EQ(c.commands[size_t(2 * (n - 1))],
                          QStringLiteral("vid %1").arg(*format, 2, 16, QLatin1Char('0')).toStdString())
                    << c.label;
            }
        }
    }
}

TEST(FamilyInitialisation, RejectedSaveStopsTheRun)
{
    FamilyRig rig(CameraClass::Sdi, false);
    rig.serial->camera->clearCommandLog();
    rig.serial->camera->updateFaults([](CamSim::Faults& f) { f.rejectNth = 6; }); // sav 3
    const std::string text = failureText([&] {
        rig.access->initializeDefaults(QString::fromLatin1(QuarnCommon::Constants::kModelSdi2KOld),
                                       QStringLiteral("1"), 0);
    });
    EXPECT_EQ(text, rig.port->getPortName().toStdString() + " : Camera rejected command \"sav 3\"");
    EXPECT_EQ(rig.serial->camera->commandLog(),
              (Trace{"vid 02", "sav 1", "vid 04", "sav 2", "vid 05", "sav 3"}));
    EXPECT_TRUE(CamSim::profileValue(*rig.serial->camera, 2, "vid").has_value());
    EXPECT_FALSE(CamSim::profileValue(*rig.serial->camera, 3, "vid").has_value());
}

// No command to a CoaXPress camera; the box on every call, with the arrow
// over the caller's wait cursor; the 12M family's LUTs after the box.
TEST(FamilyInitialisation, CoaXPressCamerasShowTheWarningInstead)
{
    NoLutFolder folder;
    for (CameraClass family : {CameraClass::Cxp, CameraClass::Cxp12M}) {
        FamilyRig rig(family, false);
        rig.serial->camera->clearCommandLog();
        std::vector<std::pair<QString, Qt::CursorShape>> boxes;
        rig.access->setWarningBox([&](const QString&, const QString& text) {
            boxes.emplace_back(text, QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                                    : Qt::BlankCursor);
        });
        QApplication::setOverrideCursor(Qt::WaitCursor);
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(failureText([&] { rig.access->initializeDefaults(QString(), QString(), 0); }),
                      family == CameraClass::Cxp ? "(no failure)" : noLutFolder);
            ASSERT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        QApplication::restoreOverrideCursor();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].first,
                  QStringLiteral(
                      "Initialization of user sets for CoaXPress cameras has been temporarily disabled"));
        EXPECT_EQ(boxes[0].second, Qt::ArrowCursor);
        EXPECT_TRUE(rig.serial->camera->commandLog().empty());
    }
}
