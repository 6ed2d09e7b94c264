#pragma once

#include "quarn_common/eeprom_access.h"

namespace QuarnCommon {

// Camera Link cameras outside the 12M family: 256 pages of 8 words, reached
// through the hidden EEPROM mode over the Camera Link serial line.
class EEPROMAccessCameraLink : public EEPROMAccess
{
public:
    EEPROMAccessCameraLink(CameraPort::Handle port, QStatusBar* statusBar);

    void initializeDefaults(QString model, QString serialNumber, int firmwareVersion) override;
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

    // User set n prepared with "clf <n - 1>" and stored with "sav <n>".
    void initializeCameraLinkUserSets();

private:
    // Refuses a record the page map has no room for, before anything is written.
    void checkRecord(const EEPROMSettings& settings) const;
};

} // namespace QuarnCommon
