#pragma once

#include "quarn_common/eeprom_access.h"

namespace QuarnCommon {

// The 4K SDI camera: 1024 pages of 32 words, reached through the hidden EEPROM mode.
class EEPROMAccessSdi12M : public EEPROMAccess
{
public:
    EEPROMAccessSdi12M(CameraPort::Handle port, QStatusBar* statusBar);

    void initializeDefaults(QString model, QString serialNumber, int firmwareVersion) override;
    QString loadRawLutFile(QString fileName, unsigned lutNumber) override;
    QString loadRgbLutFile(QString fileName, unsigned lutNumber) override;
    quint8 readVersion() override;
    void readSettings(EEPROMSettings& settings) override;
    void writeSettings(const EEPROMSettings& settings, bool force) override;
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

    // The five computed full gamma tables and the S-Log table (LUT file 4
    // of the LUT folder) on pages 320 to 415; eight black gamma tables on
    // pages 416 to 479. Written without read-back.
    void writeFullGammaTables();
    void writeBlackGammaTables();
    // User LUTs 1 to 4 from the LUT folder's "<n>_*.lut" files, with names.
    void initializeLuts();
    // Name pages of user LUT and RGB LUT `index` + 1; at most 32 characters.
    void writeCustomLutName(unsigned index, QString name);
    void writeRgbLutName(unsigned index, QString name);
    // Name page of user set `index` + 1 (pages 92 to 99); at most 32 characters.
    void writeUserSetName(unsigned index, QString name);

private:
    // Refuses a record the page map has no room for, before anything is written.
    void checkRecord(const EEPROMSettings& settings) const;
    void writeNamePage(quint32 basePage, unsigned index, const QString& name, const char* label,
                       const QString& status);
    // 48 pages one at a time, each read back, with the percentage shown before each.
    void writeLutPages(quint32 firstPage, const BufferPtr& image, const QString& status);
};

} // namespace QuarnCommon
