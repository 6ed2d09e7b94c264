#pragma once

#include "quarn_common/camera_port.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QStatusBar;

namespace Common {
class Buffer;
}

namespace QuarnCommon {

// Writer of one camera's serial flash: FPGA image, XML description and the
// tables the SDI control utility keeps there. Made per operation by create()
// from the camera's model; it keeps a share of the camera's port for its whole
// life and is used by one thread at a time. The firmware programmer's update
// threads and the SDI control utility's windows are its callers.
class FlashAccess
{
public:
    // Called after each page with the number of pages written so far.
    using Progress = std::function<void(unsigned)>;

    static std::shared_ptr<FlashAccess> create(CameraPort::Handle port, const QString& model,
                                               const QString& serial, unsigned firmwareVersion,
                                               QStatusBar* statusBar);

    virtual ~FlashAccess();

    FlashAccess(const FlashAccess&) = delete;
    FlashAccess& operator=(const FlashAccess&) = delete;

    virtual void initializeDefaults() = 0;
    virtual bool supportsLuts() const = 0;
    virtual bool supportsColumnDarkOffsets() const = 0;
    virtual bool supportsColumnFpn() const = 0;
    virtual bool supportsGammaTables() const = 0;
    virtual void writeXmlFile(const char* data, unsigned size, Progress progress) = 0;
    virtual void writeFpgaFile(const char* records, unsigned count, Progress progress) = 0;

    // The table writers below are refused by chips that do not keep the tables.
    virtual void writeLuts();
    virtual void writeLut(unsigned lutNumber, const quint16* table);
    virtual void initializeColumnDarkOffsetTables(std::optional<int> videoFormat);
    virtual void initializeColumnFpnTables(std::optional<int> videoFormat);
    virtual void initializeColumnFpnTablesByClock(std::optional<int> clockMHz);
    virtual void writeColumnDarkOffsetTable(unsigned videoFormat, const std::vector<double>& offsets);
    virtual void writeColumnFpnTable(unsigned videoFormat, const std::vector<double>& gains,
                                     const std::vector<double>& offsets, bool toFlash, bool toFile);
    virtual void writeColumnFpnTableByClock(unsigned clockMHz, const std::vector<double>& gains,
                                            const std::vector<double>& offsets, bool toFlash, bool toFile);
    virtual void writeFullGammaTables();
    virtual void writeBlackGammaTables();
    virtual void writeWhiteGammaTables();

    // Opens or closes the camera's flash for writing; on serial links the
    // camera needs no request and only the state changes.
    void enableFlashAccess(bool enable);

    bool isAccessEnabled() const { return accessEnabled; }
    unsigned getModelId() const { return modelId; }
    CameraClass getCameraClass() const { return cameraClass; }

protected:
    FlashAccess(CameraPort::Handle port, const QString& model, const QString& serial,
                unsigned firmwareVersion, QStatusBar* statusBar);

    // Shared by both chips; each passes its own page geometry.
    void writePageOfSize(unsigned page, const void* data, bool rawFrame, unsigned pageSize);
    void writeFpgaPages(const char* records, unsigned count, const Progress& progress, unsigned pageSize);
    void writeXmlPages(const char* data, unsigned size, const Progress& progress, unsigned pageSize,
                       unsigned firstPage, unsigned maxPages, unsigned maxBytes);
    void writeModelXmlDescription();
    void showStatus(const QString& text);

    CameraPort::Handle port;
    unsigned modelId;
    QStatusBar* statusBar;
    CameraClass cameraClass;
    QString model;
    QString serial;
    unsigned firmwareVersion;
    bool accessEnabled = false;
};

// The page-addressed flash of every camera but the CoaXPress 12M models:
// 528-byte pages, 256-byte pages in the 12M family.
class AtmelFlash : public FlashAccess
{
public:
    AtmelFlash(CameraPort::Handle port, const QString& model, const QString& serial, unsigned firmwareVersion,
               QStatusBar* statusBar);

    static constexpr unsigned xmlFirstPage = 3072;
    static constexpr unsigned xmlMaxPages = 256;

    void initializeDefaults() override;
    bool supportsLuts() const override { return true; }
    bool supportsColumnDarkOffsets() const override { return true; }
    bool supportsColumnFpn() const override { return true; }
    bool supportsGammaTables() const override { return true; }
    void writeXmlFile(const char* data, unsigned size, Progress progress) override;
    void writeFpgaFile(const char* records, unsigned count, Progress progress) override;

    // Gamma tables and LUTs. The gamma writers refuse a chip whose pages are
    // too small for the tables' slots (256-byte pages) before writing.
    void writeFullGammaTables() override;
    void writeBlackGammaTables() override;
    void writeWhiteGammaTables() override;
    void writeLuts() override;
    // `table` holds the 1024 entries of a LUT (2048 bytes); lutNumber is 1 to 4.
    void writeLut(unsigned lutNumber, const quint16* table) override;

    // Column correction tables: 2048 values in, one 32-bit word per column
    // out, 16 pages per table. Refused on chips whose 16 pages cannot hold
    // 2048 words.
    void writeColumnDarkOffsetTable(unsigned videoFormat, const std::vector<double>& offsets) override;
    void writeColumnFpnTable(unsigned videoFormat, const std::vector<double>& gains,
                             const std::vector<double>& offsets, bool toFlash, bool toFile) override;
    void writeColumnFpnTableByClock(unsigned clockMHz, const std::vector<double>& gains,
                                    const std::vector<double>& offsets, bool toFlash, bool toFile) override;
    // Neutral tables; no argument means every table of the kind.
    void initializeColumnDarkOffsetTables(std::optional<int> videoFormat) override;
    void initializeColumnFpnTables(std::optional<int> videoFormat) override;
    void initializeColumnFpnTablesByClock(std::optional<int> clockMHz) override;

    void writePage(unsigned page, const void* data, bool rawFrame);
    unsigned getLutStartPage() const;

    unsigned getPageSize() const { return pageSize; }
    unsigned getFrameSize() const { return frameSize; }

private:
    struct FpnTable;
    struct NeutralTables;

    // Writes `count` pages from firstPage, each a zero-padded copy of the
    // next pageSize bytes of data, so a short last page never reads past it.
    void writeImagePages(unsigned firstPage, const void* data, std::size_t size, unsigned count);
    void writeGammaTables(const char* kind, unsigned firstPage, unsigned pagesPerTable,
                          const std::vector<double>& gammas,
                          std::shared_ptr<Common::Buffer> (*create)(double, unsigned), bool withSLog);
    void writeFpnTable(const FpnTable& table, const std::vector<double>& gains,
                       const std::vector<double>& offsets, bool toFlash, bool toFile);
    void initializeColumnTables(const NeutralTables& tables, std::optional<int> key);
    bool gammaTablesFit(unsigned pagesPerTable, unsigned entries) const;
    bool columnTablesFit() const;

    unsigned pageSize;
    unsigned frameSize;
};

// The flash of the CoaXPress 12M cameras: 256-byte pages holding only the
// FPGA image and the XML description, the latter in the top 512 pages.
class SpansionFlash : public FlashAccess
{
public:
    SpansionFlash(CameraPort::Handle port, const QString& model, const QString& serial,
                  unsigned firmwareVersion, QStatusBar* statusBar);

    static constexpr unsigned pageSize = 256;
    static constexpr unsigned frameSize = pageSize + 8;
    static constexpr unsigned xmlFirstPage = 0xFE00;
    static constexpr unsigned xmlMaxPages = 512;
    static constexpr unsigned xmlMaxBytes = 131072;

    void initializeDefaults() override;
    bool supportsLuts() const override { return false; }
    bool supportsColumnDarkOffsets() const override { return false; }
    bool supportsColumnFpn() const override { return false; }
    bool supportsGammaTables() const override { return false; }
    void writeXmlFile(const char* data, unsigned size, Progress progress) override;
    void writeFpgaFile(const char* records, unsigned count, Progress progress) override;

    void writePage(unsigned page, const void* data, bool rawFrame);
};

// Page frame of the serial links: page number, page data and CRC-32, the
// numbers big-endian. frame must hold pageSize + 8 bytes; pageSize is a
// multiple of 4.
void buildPageFrame(unsigned page, const void* data, unsigned pageSize, unsigned char* frame);

// First of the 16 pages of each column table, by video format (SDI cameras)
// or by sensor clock in MHz (Camera Link cameras); keys without an entry have
// no table. Constant from start-up on.
extern const std::map<int, unsigned> darkOffsetPageByVideoFormat;
extern const std::map<int, unsigned> columnFpnPageByVideoFormat;
extern const std::map<int, unsigned> columnFpnPageByClock;

// A column's FPN word: bits 0-11 the gain times 2048, bits 12-25 the offset's
// magnitude times 1024, bit 26 set for a negative offset; valid for
// 0 <= gain < 2 and -16 < offset < 16.
quint32 columnFpnWord(double gain, double offset);
// A column's dark-offset word: bits 0-13 the magnitude times 128, bit 15 set
// for a negative offset; valid for -128 < offset < 128.
quint32 columnDarkOffsetWord(double offset);

// CoaXPress registers of the flash window.
constexpr unsigned flashAccessRegister = 0x70000000;
constexpr unsigned flashPageNumberRegister = 0x70000004;
constexpr unsigned flashPageDataRegister = 0x70000008;

} // namespace QuarnCommon
