#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

class QFile;

// The firmware file (".fpf") as quarn_isp reads it: a 40-byte header, the FPGA
// page records, for CoaXPress models the GenICam XML description and its file
// name, and a 16-byte trailer with a magic value and two checksums. The
// programmer only reads such files. Integers of header and trailer are
// little-endian.

constexpr quint64 firmwareBrandId = 0x17AFEE5755163CC4ULL;
constexpr quint64 firmwareTrailerMagic = 0x10C0ADDD18F7D72EULL;
constexpr int firmwareHeaderSize = 40;
constexpr int firmwareTrailerSize = 16;
constexpr qint64 firmwareFileMinimumSize = 512;
constexpr qint64 firmwareFileMaximumSize = 0x7FFFFFFF;
// The XML location string goes into a 256-byte EEPROM region of the camera.
constexpr int localXmlLocationMaximum = 256;

// Copy of the first 40 bytes of a firmware file.
struct FirmwareFileHeader
{
    std::array<uchar, firmwareHeaderSize> bytes{};

    // The window's copy before any file was chosen: the file-kind value and zeros.
    static FirmwareFileHeader preset();
    static FirmwareFileHeader fromBytes(const uchar* data);

    quint64 brandId() const;
    quint32 brandModel() const;
    quint32 brandVersion() const;
    quint32 fpgaPageCount() const;
};

// Results of verifyFirmwareFile and verifyFirmwareData.
enum FirmwareFileCheck
{
    FirmwareFileValid = 0,
    FirmwareFileNoAttributes = 1,
    FirmwareFileUnreadable = 2,
    FirmwareFileBadChecksum = 3,
    FirmwareFileNoMemory = 4,
};

using FirmwareChecksumTable = std::array<quint32, 256>;

// Builds the two checksum tables; the first call of firmwareChecksumTableA/B
// does it once for the process.
void buildFirmwareChecksumTables(FirmwareChecksumTable& tableA, FirmwareChecksumTable& tableB);
const FirmwareChecksumTable& firmwareChecksumTableA();
const FirmwareChecksumTable& firmwareChecksumTableB();

// Checksum pair over the bytes, before the trailer stores their complements.
// A sum over several blocks passes each block's result on as `start`.
struct FirmwareChecksums
{
    quint32 a = 0xFFFFFFFF;
    quint32 b = 0xFFFFFFFF;
};
FirmwareChecksums firmwareChecksums(const uchar* data, quint64 size, FirmwareChecksums start = {});

// The largest XML description a camera's flash takes (256 pages of 528
// bytes); with its name, the most a writable file holds after its records.
constexpr quint64 firmwareXmlMaximumSize = 256 * 528;

// What one pass over a firmware file gives: the whole-file check, and what
// the window needs afterwards.
struct FirmwareFileContents
{
    bool opened = false;
    int check = FirmwareFileUnreadable;
    quint64 size = 0;
    quint64 trailerOffset = 0;
    QByteArray headerBytes; // the first 40 bytes
    // For a CoaXPress model: the bytes between the page records and the
    // trailer (XML description and name), kept only when no longer than any
    // camera takes.
    bool afterPagesKept = false;
    QByteArray afterPages;
};

// Whole-file check: size limits, trailer at S - 16 or S - 32, both
// checksums. The file is read once, in blocks of constant size, whatever
// its length.
int verifyFirmwareFile(const QByteArray& path);
int verifyFirmwareData(QFile& file, qint64 size);
FirmwareFileContents readFirmwareFile(const QString& path);
FirmwareFileContents scanFirmwareData(QFile& file, qint64 size);
// The same check over a whole file image held in memory; on success gives
// where its trailer begins.
int verifyFirmwareImage(const uchar* data, quint64 size, quint64* trailerOffset);

// Offset of the trailer in a whole file image, when its magic value stands at
// one of the two accepted places.
std::optional<quint64> findFirmwareTrailer(const uchar* data, quint64 size);

// Size of one FPGA page record for the file's model: the flash page plus 8.
quint32 firmwarePageRecordSize(quint32 model);

// Where the parts of a checked file lie, as offsets into the whole image.
struct FirmwareImageLayout
{
    quint32 model = 0;
    quint32 pageCount = 0;
    quint32 recordSize = 0;
    quint64 fpgaOffset = firmwareHeaderSize;
    quint64 xmlOffset = 0;
    quint64 xmlSize = 0; // 0: the file carries no XML description
    QString xmlFileName;
};

// Splits a whole file image whose trailer starts at trailerOffset. Every part
// must lie before the trailer; a CoaXPress file must hold its XML end marker
// there and a file name that fits the camera's XML location and holds no
// separator or control byte. On refusal returns nothing and, when reason is
// given, says why (for the log).
std::optional<FirmwareImageLayout> splitFirmwareImage(const uchar* data, quint64 size, quint64 trailerOffset,
                                                      QString* reason = nullptr);

// Where the page records end: the header and pageCount records.
quint64 firmwarePagesEnd(const FirmwareFileHeader& header);

// The same split from the header and the bytes between the page records and
// the trailer (null when the records do not fit, or when the span is longer
// than any camera takes).
std::optional<FirmwareImageLayout> splitFirmwareParts(const FirmwareFileHeader& header,
                                                      const uchar* afterPages, quint64 trailerOffset,
                                                      QString* reason = nullptr);

// The GenICam location a CoaXPress camera keeps for its XML description.
QString localXmlLocation(const QString& fileName, quint64 xmlSize);
