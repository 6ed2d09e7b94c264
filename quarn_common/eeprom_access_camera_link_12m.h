#pragma once

#include "quarn_common/eeprom_access.h"

namespace QuarnCommon {

// Camera Link 12M cameras: 1024 pages of 32 words, reached through the hidden
// EEPROM mode. Where the bad-pixel region lies depends on the camera's
// hardware version, which the constructor asks the camera for ("hvr").
class EEPROMAccessCameraLink12M : public EEPROMAccess
{
public:
    EEPROMAccessCameraLink12M(CameraPort::Handle port, QStatusBar* statusBar);

    void initializeDefaults(QString model, QString serialNumber, int firmwareVersion) override;
    quint8 readVersion() override;
    void readSettings(EEPROMSettings& settings) override;
    void writeSettings(const EEPROMSettings& settings, bool force) override;
    quint32 defectiveRowCapacity() override;
    quint32 defectiveColumnCapacity() override;
    QString loadRawLutFile(QString fileName, unsigned lutNumber) override;
    void writeDataFile(QString fileName, quint32 startPage) override;
    bool dumpToFile(QString name) override;
    void readBadPixelMap(std::vector<PixelCoordinate>& map) override;
    void writeBadPixelMap(const std::vector<PixelCoordinate>& map,
                          const std::set<std::uint32_t>* defectiveColumns,
                          const std::set<std::uint32_t>* defectiveRows) override;
    quint32 familyCode() override;
    quint32 badPixelCapacity() override;
    BufferPtr readPage(quint32 page) override;
    BufferPtr readPages(quint32 startPage, quint32 count) override;
    void writePage(quint32 page, BufferPtr data, bool verify) override;
    void writePages(quint32 startPage, quint32 count, BufferPtr data, bool verify) override;

    // User set n prepared with "clf <n - 1>" and stored with "sav <n>".
    void initializeCameraLinkUserSets();

    // User LUTs 1 to 4 from the LUT folder's "<n>_*.lut" files.
    void initializeLuts();

    // The defective column and row lists on page 83, at most 8 of each.
    void readDefectiveRowColumnList(std::set<std::uint32_t>& columns, std::set<std::uint32_t>& rows);
    void writeDefectiveRowColumnList(const std::set<std::uint32_t>& columns,
                                     const std::set<std::uint32_t>& rows);

    quint32 hardwareVersion() const { return hardwareVersion_; }
    quint32 badPixelStartPage() const { return badPixelStartPage_; }
    // False when the camera did not give its hardware version as a number:
    // the version above is then the stand-in that reading tolerates.
    bool hardwareVersionRead() const { return hardwareVersionRead_; }

    // Refuses a write whose page layout depends on the hardware version when
    // that version was not read, so a guessed layout never overwrites pages.
    void requireHardwareVersion(const QString& operation) const;

private:
    // Refuses a record the page map has no room for, before anything is written.
    void checkRecord(const EEPROMSettings& settings) const;

    quint32 hardwareVersion_ = 1;
    quint32 badPixelStartPage_ = 75;
    bool hardwareVersionRead_ = false;
};

} // namespace QuarnCommon
