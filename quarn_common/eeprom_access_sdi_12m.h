#pragma once

#include "quarn_common/eeprom_access.h"

namespace QuarnCommon {

// The 4K SDI camera: 1024 pages of 32 words, reached through the hidden EEPROM mode.
class EEPROMAccessSdi12M : public EEPROMAccess
{
public:
    EEPROMAccessSdi12M(CameraPort::Handle port, QStatusBar* statusBar);

    quint8 readVersion() override;
    bool dumpToFile(QString name) override;
    void readBadPixelMap(std::vector<PixelCoordinate>& map) override;
    void writeBadPixelMap(const std::vector<PixelCoordinate>& map, const std::set<std::uint32_t>* defectiveColumns,
                          const std::set<std::uint32_t>* defectiveRows) override;
    quint32 familyCode() override;
    quint32 badPixelCapacity() override;
    BufferPtr readPage(quint32 page) override;
    BufferPtr readPages(quint32 startPage, quint32 count) override;
    void writePage(quint32 page, BufferPtr data, bool verify) override;
    void writePages(quint32 startPage, quint32 count, BufferPtr data, bool verify) override;
};

} // namespace QuarnCommon
