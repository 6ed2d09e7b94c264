#pragma once

#include "quarn_common/eeprom_access.h"

namespace QuarnCommon {

// CoaXPress 12M cameras: 1024 pages of 32 words, through the EEPROM register
// window on a CoaXPress link or the hidden EEPROM mode on a COM port.
class EEPROMAccessCxp12M : public EEPROMAccess
{
public:
    EEPROMAccessCxp12M(CameraPort::Handle port, QStatusBar* statusBar);

    void initializeDefaults(QString model, QString serialNumber, int firmwareVersion) override;
    void writeLocalXmlFileName(QString location) override;
    quint8 readVersion() override;
    void readSettings(EEPROMSettings& settings) override;
    void writeSettings(const EEPROMSettings& settings, bool force) override;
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

    // User LUTs 1 to 4 from the LUT folder's "<n>_*.lut" files.
    void initializeLuts();

    // Opens or closes the camera's EEPROM register window.
    void setEepromAccessEnabled(bool enable);
    bool isEepromAccessEnabled() const { return eepromAccessEnabled; }

private:
    // Refuses a record the page map has no room for, before anything is written.
    void checkRecord(const EEPROMSettings& settings) const;

    bool eepromAccessEnabled = false;
};

} // namespace QuarnCommon
