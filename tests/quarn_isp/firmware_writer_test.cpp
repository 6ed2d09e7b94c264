// The firmware writer on its own against a simulated SDI camera on a
// pseudo-terminal: its step count, the steps that only warn, the
// constructor's refusal of an XML part without a name, and what it logs of a
// change of rate that could not be sent.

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

#include <chrono>
#include <ctime>

namespace {

struct SdiCamera
{
    std::shared_ptr<CamSim::Camera> camera;
    std::unique_ptr<CamSim::PtyFrontEnd> line;
    QuarnCommon::CameraPort::Handle port;

    explicit SdiCamera(const std::string& model = "Quarn SDI-2K", const std::string& serial = "22A00001",
                       const std::string& version = "40")
    {
        CamSim::Identity identity;
        identity.model = model;
        identity.serial = serial;
        identity.version = version;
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

TEST(FirmwareWriter, AFastRateNeverSentIsLoggedAsNotSentAndThePagesGoAtTheStandardRate)
{
    // The camera is still busy with a command that timed out, answering a
    // byte time apart, when the update begins: the line cannot be brought
    // into step before "sbd 1", which is therefore never sent. The log says
    // so rather than reporting a time-out of "sbd 1", and the pages go at
    // the rate where the camera is found answering, once it has caught up.
    auto capture = GuiTest::LogCapture::install();
    SdiCamera sdi("Quarn SDI-4K", "40K00001", "5");
    sdi.camera->updateFaults([](CamSim::Faults& f) {
        f.byteGap = std::chrono::milliseconds(1);
        f.holdNext = std::chrono::milliseconds(8000);
    });
    EXPECT_THROW(sdi.port->sendCommand("ver"), Common::GeneralException);
    const quint32 model = quint32(sdi.port->getModelId());
    const QByteArray records = pageRecords(model, 3);
    FirmwareWriter writer(int(model), reinterpret_cast<const quint32*>(records.constData()), 3, nullptr, 0,
                          QString(), sdi.port);
    writer.run();

    const QString port = QString::fromStdString(sdi.line->devicePath());
    EXPECT_TRUE(
        capture->contains(6, "Quarn SDI-4K 40K00001: Failed to change camera to fast baud rate. " + port +
                                 " : Camera still owes answers to earlier lines (no answer to \"ser\" "
                                 "within 2000ms); \"sbd 1\" not sent"))
        << capture->texts(6).join('\n').toStdString();
    EXPECT_TRUE(capture->texts(6).filter("Timeout waiting").isEmpty())
        << capture->texts(6).join('\n').toStdString();
    EXPECT_TRUE(writer.succeeded());
    const auto flash = CamSim::flashOf(*sdi.camera);
    EXPECT_EQ(flash->acceptedPages(), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(flash->frameRates(), std::vector<int>(3, 115200));
    EXPECT_EQ(sdi.camera->baudRate(), 115200);
}

// Time the calling thread has spent on a processor.
std::chrono::nanoseconds threadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(FirmwareWriter, ACameraGoneFromTheLineFailsBeforeAnyPageWithoutSpinning)
{
    // The 4K camera's cable is knocked out before the update: the port
    // fails at once at every look for the camera's rate. The search still
    // takes its time, a look at a time, rather than busying a processor
    // with looks, and the update fails with the flash untouched.
    auto capture = GuiTest::LogCapture::install();
    SdiCamera sdi("Quarn SDI-4K", "40K00001", "5");
    const quint32 model = quint32(sdi.port->getModelId());
    const QByteArray records = pageRecords(model, 3);
    FirmwareWriter writer(int(model), reinterpret_cast<const quint32*>(records.constData()), 3, nullptr, 0,
                          QString(), sdi.port);
    sdi.line->vanish();
    const auto cpuBefore = threadCpuTime();
    writer.run();
    const auto cpuMs = std::chrono::duration_cast<std::chrono::milliseconds>(threadCpuTime() - cpuBefore);

    EXPECT_FALSE(writer.succeeded());
    EXPECT_FALSE(writer.flashTouched());
    EXPECT_TRUE(capture->contains(7, "Quarn SDI-4K 40K00001: The camera answers at neither 460800 nor "
                                     "115200 baud."));
    EXPECT_LT(cpuMs.count(), 2000) << "processor time, in ms, of a search that lasts 12 s";
}

} // namespace
