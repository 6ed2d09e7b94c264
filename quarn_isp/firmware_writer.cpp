#include "quarn_isp/firmware_writer.h"

#include "quarn_isp/firmware_file.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "quarn_common/eeprom_access.h"
#include "quarn_common/flash_access.h"
#include "quarn_common/quarn_models.h"

#include <chrono>
#include <functional>
#include <thread>

namespace {

// SDI 12M cameras take their flash pages at this rate from this firmware on.
constexpr unsigned fastBaudFirmwareVersion = 5;
constexpr int fastBaudRate = 460800;
constexpr int standardBaudRate = 115200;
// How long the rate is looked for after a change of rate went unanswered: a
// camera may answer the change many seconds after its time-out, and only
// then what it was asked since.
constexpr unsigned rateSearchMs = 12000;
// How long one look at one rate waits for a first answer.
constexpr unsigned rateLookMs = 1000;
// How long the answer to the last "sbd 0" of a lost camera is waited for
// before the port changes its rate.
constexpr unsigned rateAnswerWaitMs = 2000;

QString messageOf(const Common::GeneralException& e)
{
    return QString::fromUtf8(e.message());
}

} // namespace

FirmwareWriter::FirmwareWriter(int model, const quint32* fpgaData, quint32 fpgaPageCount,
                               const uchar* xmlData, quint32 xmlSize, QString xmlFileName,
                               QuarnCommon::CameraPort::Handle camera)
    : QObject(nullptr), model(model), camera(camera), accessCamera(camera), fpgaData(fpgaData),
      fpgaPageCount(fpgaPageCount), xmlData(xmlData), xmlSize(xmlSize), xmlFileName(std::move(xmlFileName))
{
    cameraDescription = camera->getDescription();
    flashAccess = QuarnCommon::FlashAccess::create(accessCamera, accessCamera->getModelName(),
                                                   accessCamera->getSerialNumber(),
                                                   accessCamera->getFirmwareVersion(), nullptr);
    eepromAccess = QuarnCommon::EEPROMAccess::create(accessCamera, accessCamera->getCameraClass(), nullptr);
    setObjectName("FirmwareWriter: " + camera->getSerialNumber());
    if (xmlSize != 0 && this->xmlFileName.isEmpty())
        COMMON_THROW(cameraDescription + ": Invalid XML file name.");

    const quint32 xmlPageSize = QuarnCommon::is12MFamilyModelId(model) ? 256 : 528;
    const quint32 xmlPages = xmlSize / xmlPageSize + (xmlSize % xmlPageSize ? 1 : 0);
    totalSteps_ = fpgaPageCount + xmlPages + eepromAccess->localXmlPageCount() +
                  eepromAccess->userSetCount() + eepromAccess->firmwareUpdateFlagPageCount();
}

FirmwareWriter::~FirmwareWriter() = default;

double FirmwareWriter::progress() const
{
    // A writer with nothing to write has nothing left to do.
    if (totalSteps_ == 0)
        return 100.0;
    return double(doneSteps_.load()) * 100.0 / double(totalSteps_);
}

void FirmwareWriter::onFpgaProgress(unsigned pagesDone)
{
    fpgaPagesDone = pagesDone;
    doneSteps_ = pagesDone + xmlPagesDone.load();
}

void FirmwareWriter::onXmlProgress(unsigned pagesDone)
{
    xmlPagesDone = pagesDone;
    doneSteps_ = pagesDone + fpgaPagesDone.load();
}

void FirmwareWriter::run()
{
    try {
        setFastBaud(true);
    } catch (const Common::GeneralException& e) {
        // Not found at either rate: no page is sent to a camera that may not hear it.
        reportFailure(e);
        return;
    }
    COMMON_LOG(5, cameraDescription + ": Programming started.");
    flashTouched_ = true;
    try {
        camera->setAcquisitionEnabled(false);
        flashAccess->writeFpgaFile(reinterpret_cast<const char*>(fpgaData), fpgaPageCount,
                                   [this](unsigned n) { onFpgaProgress(n); });
        COMMON_LOG(5, cameraDescription + ": Fpga file updated.");
        if (xmlSize != 0) {
            flashAccess->writeXmlFile(reinterpret_cast<const char*>(xmlData), xmlSize,
                                      [this](unsigned n) { onXmlProgress(n); });
            COMMON_LOG(5, cameraDescription + ": Xml file updated.");
            eepromAccess->writeLocalXmlFileName(localXmlLocation(xmlFileName, xmlSize));
            COMMON_LOG(5, cameraDescription + ": Local xml filename string updated.");
            doneSteps_ += eepromAccess->localXmlPageCount();
        }
    } catch (const Common::GeneralException& e) {
        // A camera left at the fast rate would not be found again without
        // cycling its power, which a failed update forbids.
        try {
            setFastBaud(false);
        } catch (const Common::GeneralException&) {
            // The update has failed already; this failure adds nothing.
        }
        reportFailure(e);
        return;
    }
    try {
        setFastBaud(false);
    } catch (const Common::GeneralException& e) {
        reportFailure(e);
        return;
    }
    setFirmwareUpdateFlag();
    resetUserProfileNames();
    succeeded_ = true;
    COMMON_LOG(5, cameraDescription + ": Programming completed.");
    emit sigFinished();
}

void FirmwareWriter::reportFailure(const Common::GeneralException& e)
{
    COMMON_LOG(7, cameraDescription + ": Programming failed. ");
    COMMON_LOG(7, messageOf(e));
    emit sigFinished();
}

void FirmwareWriter::setFastBaud(bool fast)
{
    if (camera->getCameraClass() != QuarnCommon::CameraClass::Sdi12M ||
        camera->getFirmwareVersion() < fastBaudFirmwareVersion)
        return;
    const int rate = fast ? fastBaudRate : standardBaudRate;
    const int other = fast ? standardBaudRate : fastBaudRate;
    if (changeRate(fast))
        return;
    // No answer in time is no refusal: the camera may have switched, as it
    // answers late or without answering, or never taken the command. Pages
    // sent at a rate it no longer listens at would arrive garbled, so where
    // it listens is found first, and the update goes on there.
    int found = findRate(rate, other);
    if (found == other && !fast) {
        // Still at the fast rate, where no search finds it: told once more,
        // there. A refusal now leaves it there, as a refusal before would.
        if (changeRate(false))
            return;
        found = findRate(rate, other);
    }
    if (found != 0)
        return;
    // Found at neither rate. A camera left at the fast rate is found by no
    // search: it is told once more, at that rate, to go back to the standard
    // one. One still working on "sbd 1", still at the standard rate, is told
    // so there too, after it, so that it comes back once it has switched;
    // at the fast rate those bytes are noise that its next line ends. The
    // port stays at the standard rate. Nothing the camera owes can be read
    // at a rate it may not answer at, so nothing is settled first. Each step
    // is tried whatever became of the one before: nothing else can be done
    // for the camera.
    const auto attempt = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const Common::GeneralException&) {
            // The failure thrown below is the one the update reports.
        }
    };
    for (const int at : {fastBaudRate, standardBaudRate}) {
        attempt([this, at] { camera->setBaudRate(at); });
        attempt([this] { camera->sendUnsettled(QStringLiteral("sbd 0"), rateAnswerWaitMs); });
    }
    COMMON_THROW_UNLOGGED(QStringLiteral("%1: The camera answers at neither %2 nor %3 baud.")
                              .arg(cameraDescription)
                              .arg(rate)
                              .arg(other));
}

bool FirmwareWriter::changeRate(bool fast)
{
    try {
        camera->sendCommand(QString("sbd %1").arg(fast ? 1 : 0), nullptr, true);
        camera->setBaudRate(fast ? fastBaudRate : standardBaudRate);
        return true;
    } catch (const Common::GeneralException& e) {
        COMMON_LOG(6, cameraDescription + ": Failed to change camera to " + (fast ? "fast" : "standard") +
                          " baud rate. " + messageOf(e));
        // A camera that refused the rate stays at the one it had.
        return QuarnCommon::CameraPort::isRejection(e);
    }
}

int FirmwareWriter::findRate(int first, int second)
{
    // A camera still working on the change answers only once it is done,
    // seconds late perhaps, and at either rate: both are looked at in turn
    // until one brings its answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(rateSearchMs);
    do {
        for (const int candidate : {first, second}) {
            const auto lookEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(rateLookMs);
            if (camera->answersAsItselfAt(candidate, rateLookMs))
                return candidate;
            // A port that fails at once (a camera unplugged) ends a look
            // early: the look keeps its time, so that the search waits for
            // the camera rather than busying a processor.
            std::this_thread::sleep_until(lookEnd);
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

void FirmwareWriter::setFirmwareUpdateFlag()
{
    try {
        eepromAccess->setFirmwareUpdateFlag();
        doneSteps_ += eepromAccess->firmwareUpdateFlagPageCount();
        COMMON_LOG(5, cameraDescription + ": Firmware update flag set.");
    } catch (const Common::GeneralException& e) {
        COMMON_LOG(6, cameraDescription + ": Failed to set firmware update flag. " + messageOf(e));
    }
}

void FirmwareWriter::resetUserProfileNames()
{
    try {
        eepromAccess->resetUserSetNames();
        doneSteps_ += eepromAccess->userSetCount();
        COMMON_LOG(5, cameraDescription + ": User profile names reset.");
    } catch (const Common::GeneralException& e) {
        COMMON_LOG(6, cameraDescription + ": Failed to reset user profile names. " + messageOf(e));
    }
}
