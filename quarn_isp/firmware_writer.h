#pragma once

#include "quarn_common/camera_port.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace Common {
class GeneralException;
}

namespace QuarnCommon {
class EEPROMAccess;
class FlashAccess;
} // namespace QuarnCommon

// Reprograms one camera: FPGA image and XML description into its flash, the
// XML location, update flag and user-set names into its EEPROM. Made on the
// GUI thread and moved to a thread of its own whose started() runs run();
// sigFinished() ends that thread. The file data is borrowed from the update
// run, which keeps it alive longer than every writer. It never shows
// anything; it logs, and the GUI thread reads its progress and, once the
// thread has stopped, whether it succeeded.
class FirmwareWriter : public QObject
{
    Q_OBJECT

public:
    // Throws Common::GeneralException when an XML part has no file name or
    // when the flash or EEPROM access cannot be made for the camera.
    FirmwareWriter(int model, const quint32* fpgaData, quint32 fpgaPageCount, const uchar* xmlData,
                   quint32 xmlSize, QString xmlFileName, QuarnCommon::CameraPort::Handle camera);
    ~FirmwareWriter() override;

    // Percent done; any thread may ask while run() goes on.
    double progress() const;
    // Final once the writer's thread has stopped.
    bool succeeded() const { return succeeded_.load(); }
    // Whether the flash may have been touched: false for a writer that
    // failed before its first page went out. Final once the thread stopped.
    bool flashTouched() const { return flashTouched_.load(); }

    quint32 totalSteps() const { return totalSteps_; }
    quint32 doneSteps() const { return doneSteps_.load(); }

public slots:
    void run();

signals:
    void sigFinished();

private:
    // Moves camera and port to the fast rate or back. A refusal only warns;
    // a change left unanswered is followed by finding the rate the camera
    // answers at (and, for a camera still at the fast rate after "sbd 0", by
    // telling it once more there), and fails, once the camera has been told
    // at both rates to go back to the standard one, when it answers at
    // neither.
    void setFastBaud(bool fast);
    // Sends "sbd 1" or "sbd 0" and moves the port along once the camera has
    // acknowledged it; true when it answered, a refusal included.
    bool changeRate(bool fast);
    // The rate of the two at which the camera answers as itself, looking at
    // each in turn for a while; 0 for neither.
    int findRate(int first, int second);
    // Logs the failure of the update and ends the run.
    void reportFailure(const Common::GeneralException& e);
    void setFirmwareUpdateFlag();
    void resetUserProfileNames();
    void onFpgaProgress(unsigned pagesDone);
    void onXmlProgress(unsigned pagesDone);

    int model;
    QuarnCommon::CameraPort::Handle camera;
    QuarnCommon::CameraPort::Handle accessCamera;
    const quint32* fpgaData;
    quint32 fpgaPageCount;
    const uchar* xmlData;
    quint32 xmlSize;
    QString xmlFileName;
    QString cameraDescription;
    std::shared_ptr<QuarnCommon::FlashAccess> flashAccess;
    std::shared_ptr<QuarnCommon::EEPROMAccess> eepromAccess;
    // Written by the writer's thread while the GUI thread reads them.
    std::atomic<bool> succeeded_{false};
    std::atomic<bool> flashTouched_{false};
    std::atomic<quint32> xmlPagesDone{0};
    std::atomic<quint32> fpgaPagesDone{0};
    quint32 totalSteps_ = 0;
    std::atomic<quint32> doneSteps_{0};
};
