// The firmware writer on its own against a simulated SDI camera on a
// pseudo-terminal: its step count, the steps that only warn, and the
// constructor's refusal of an XML part without a name.

#include "quarn_isp/firmware_writer.h"
#include "tests/gui/gui_test_support.h"
#include "tests/quarn_isp/firmware_file_generator.h"
#include "tests/sim/sim_camera.h"
#include "tests/sim/sim_eeprom.h"
#include "tests/sim/sim_flash.h"
#include "tests/sim/sim_pty.h"

#include "Common/common/general_exception.h"
#include "quarn_common/camera_port_sdi.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct SdiCamera
{
    std::shared_ptr<CamSim::Camera> camera;
    std::unique_ptr<CamSim::PtyFrontEnd> line;
    QuarnCommon::CameraPort::Handle port;

    SdiCamera()
    {
        CamSim::Identity identity;
        identity.model = "Quarn SDI-2K";
        identity.serial = "22A00001";
        camera = std::make_shared<CamSim::Camera>(identity);
        CamSim::eepromOf(*camera);
        line = std::make_unique<CamSim::PtyFrontEnd>(camera);
        port = std::make_shared<QuarnCommon::CameraPortSDI>(QString::fromStdString(line->devicePath()));
    }
};

// Page records of a generated file, after its 40-byte header.
QByteArray pageRecords(quint32 model, quint32 pages)
{
    FirmwareFixture::FileRecipe recipe;
    recipe.model = model;
    recipe.pageCount = pages;
    return FirmwareFixture::build(recipe).mid(40, int(pages * (FirmwareFixture::pageSize(model) + 8)));
}

TEST(FirmwareWriter, AnXmlPartWithoutNameIsRefusedBeforeAnythingIsSent)
{
    auto capture = GuiTest::LogCapture::install();
    SdiCamera sdi;
    sdi.camera->clearCommandLog();
    const QByteArray records = pageRecords(34, 1);
    const uchar xml[10] = {};
    try {
        FirmwareWriter writer(34, reinterpret_cast<const quint32*>(records.constData()), 1, xml, sizeof xml,
                              QString(), sdi.port);
        FAIL() << "no exception";
    } catch (const Common::GeneralException& e) {
        EXPECT_STREQ(e.message(), "Quarn SDI-2K 22A00001: Invalid XML file name.");
    }
    EXPECT_TRUE(capture->contains(7, "Quarn SDI-2K 22A00001: Invalid XML file name."));
    EXPECT_TRUE(sdi.camera->commandLog().empty());
}

TEST(FirmwareWriter, EepromStepsThatFailOnlyWarn)
{
    // N pages, the update flag page and eight user-set names: N + 9 steps.
    // A refused EEPROM page costs its steps and a warning, not the update.
    struct Case
    {
        std::optional<unsigned> refusedPage;
        quint32 missingSteps;
        QString warning;
    };
    const Case cases[] = {
        {std::nullopt, 0, {}},
        {112, 8, "Quarn SDI-2K 22A00001: Failed to reset user profile names. "},
        {6, 1, "Quarn SDI-2K 22A00001: Failed to set firmware update flag. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning.toStdString());
        auto capture = GuiTest::LogCapture::install();
        SdiCamera sdi;
        CamSim::eepromOf(*sdi.camera).refuseStoreOf(c.refusedPage);
        const quint32 model = quint32(sdi.port->getModelId());
        const QByteArray records = pageRecords(model, 3);
        FirmwareWriter writer(int(model), reinterpret_cast<const quint32*>(records.constData()), 3, nullptr,
                              0, QString(), sdi.port);
        EXPECT_EQ(writer.totalSteps(), 3u + 1 + 8);
        EXPECT_EQ(writer.progress(), 0.0);
        QSignalSpy finished(&writer, &FirmwareWriter::sigFinished);
        writer.run();
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(writer.succeeded());
        EXPECT_EQ(writer.doneSteps(), writer.totalSteps() - c.missingSteps);
        EXPECT_EQ(CamSim::flashOf(*sdi.camera)->acceptedPages().size(), 3u);
        if (c.missingSteps == 0) {
            EXPECT_EQ(writer.progress(), 100.0);
            EXPECT_TRUE(capture->texts(6).filter("Quarn SDI-2K 22A00001").isEmpty());
        } else {
            const QStringList warnings = capture->texts(6).filter(c.warning);
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_TRUE(warnings[0].startsWith(c.warning));
            EXPECT_GT(warnings[0].size(), c.warning.size()); // the reason follows
        }
        EXPECT_TRUE(capture->contains(5, "Quarn SDI-2K 22A00001: Programming completed."));
    }
}

} // namespace
