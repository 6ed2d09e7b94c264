/*
 * Checks and takes apart firmware image files. A file holds a fixed header, a number of page
 * records given by the header, and for CoaXPress models an XML description followed by its file
 * name. It ends in a trailer placed 16 or 32 bytes from the end: an 8-byte magic value, then the
 * complements of two table-driven 32-bit checksums taken over every byte before it.
 * scanFirmwareData reads a file in one streaming pass and keeps the header and the bytes after the
 * pages, while verifyFirmwareImage does the check on memory. splitFirmwareImage and
 * splitFirmwareParts then derive the part offsets. The checksum tables are built once, on first
 * use.
 */
#include "quarn_isp/firmware_file.h"

#include "quarn_common/quarn_constants.h"
#include "quarn_common/quarn_models.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char xmlEndMarker[] = "</RegisterDescription>";
// sizeof counts the terminating NUL, which is not part of the marker.
const quint64 xmlEndMarkerSize = sizeof(xmlEndMarker) - 1;

// Bytes after the XML end marker that still belong to the XML part: line
// ends, padding and anything at or above 0x80 (below 0x20 as a signed byte).
bool isXmlTrailingByte(uchar byte)
{
    return static_cast<signed char>(byte) < 0x20;
}

// Control bytes, DEL and bytes above it are refused, as are ';' and '?', which separate fields in
// the string localXmlLocation builds, and the path separators.
bool isForbiddenNameByte(uchar byte)
{
    return byte < 0x20 || byte >= 0x7F || byte == ';' || byte == '?' || byte == '/' || byte == '\\';
}

// For each byte value, eight steps each XOR in the polynomial when the low bit is set and then
// shift right one bit. Entry 0 always stays 0.
void fillTable(FirmwareChecksumTable& table, quint32 polynomial)
{
    for (quint32 i = 0; i < 256; ++i) {
        quint32 v = i;
        for (int bit = 0; bit < 8; ++bit) {
            if (v & 1)
                v ^= polynomial;
            v >>= 1;
        }
        table[i] = v;
    }
}

struct ChecksumTables
{
    FirmwareChecksumTable a;
    FirmwareChecksumTable b;
    // Both tables are filled in the constructor, so one ChecksumTables object holds them fully
    // built.
    ChecksumTables() { buildFirmwareChecksumTables(a, b); }
};

const ChecksumTables& checksumTables()
{
    // A function-local static is built on the first call, and C++ initializes it only once even
    // when threads race to that call.
    static const ChecksumTables tables;
    return tables;
}

} // namespace

FirmwareFileHeader FirmwareFileHeader::preset()
{
    FirmwareFileHeader header;
    // Only the brand id at offset 0 is written, in little-endian order.
    qToLittleEndian<quint64>(firmwareBrandId, header.bytes.data());
    return header;
}

FirmwareFileHeader FirmwareFileHeader::fromBytes(const uchar* data)
{
    FirmwareFileHeader header;
    std::memcpy(header.bytes.data(), data, header.bytes.size());
    return header;
}

// The header fields are little-endian: brand id at offset 0, model at 8, version at 16 and page
// count at 36.
quint64 FirmwareFileHeader::brandId() const
{
    return qFromLittleEndian<quint64>(bytes.data());
}

quint32 FirmwareFileHeader::brandModel() const
{
    return qFromLittleEndian<quint32>(bytes.data() + 8);
}

quint32 FirmwareFileHeader::brandVersion() const
{
    return qFromLittleEndian<quint32>(bytes.data() + 16);
}

quint32 FirmwareFileHeader::fpgaPageCount() const
{
    return qFromLittleEndian<quint32>(bytes.data() + 36);
}

void buildFirmwareChecksumTables(FirmwareChecksumTable& tableA, FirmwareChecksumTable& tableB)
{
    fillTable(tableA, QuarnCommon::Constants::kFirmwareChecksumPolynomialA);
    fillTable(tableB, QuarnCommon::Constants::kFirmwareChecksumPolynomialB);
}

const FirmwareChecksumTable& firmwareChecksumTableA()
{
    return checksumTables().a;
}

const FirmwareChecksumTable& firmwareChecksumTableB()
{
    return checksumTables().b;
}

// Both running values see every byte. Passing a previous result as start continues the checksum,
// so checksumming bytes 0..9 and then 10..19 with the first result as start equals one call over
// 0..19.
FirmwareChecksums firmwareChecksums(const uchar* data, quint64 size, FirmwareChecksums start)
{
    const FirmwareChecksumTable& tableA = firmwareChecksumTableA();
    const FirmwareChecksumTable& tableB = firmwareChecksumTableB();
    quint32 a = start.a;
    quint32 b = start.b;
    for (quint64 i = 0; i < size; ++i) {
        a = tableA[(a ^ data[i]) & 0xFF] ^ (a >> 8);
        b = tableB[(b ^ data[i]) & 0xFF] ^ (b >> 8);
    }
    return {a, b};
}

std::optional<quint64> findFirmwareTrailer(const uchar* data, quint64 size)
{
    // The 16-byte position is tried before the 32-byte one. The value returned is the offset of
    // the magic, and a size below 16 never matches.
    for (quint64 distance : {quint64(16), quint64(32)}) {
        if (size >= distance && qFromLittleEndian<quint64>(data + size - distance) == firmwareTrailerMagic)
            return size - distance;
    }
    return std::nullopt;
}

int verifyFirmwareFile(const QByteArray& path)
{
    return readFirmwareFile(QString::fromUtf8(path)).check;
}

int verifyFirmwareData(QFile& file, qint64 size)
{
    return scanFirmwareData(file, size).check;
}

namespace {

// Reads exactly `size` bytes at `offset`.
bool readAt(QFile& file, qint64 offset, uchar* data, qint64 size)
{
    if (!file.seek(offset))
        return false;
    qint64 done = 0;
    while (done < size) {
        // read may return fewer bytes than asked, so the loop continues. A result of 0 (end of
        // file) or an error fails the whole read.
        const qint64 n = file.read(reinterpret_cast<char*>(data) + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Whether the trailer stores the complements of the checksums taken over
// everything before it.
bool trailerHolds(const uchar* trailer, const FirmwareChecksums& sums)
{
    return qFromLittleEndian<quint32>(trailer + 8) == quint32(~sums.a) &&
           qFromLittleEndian<quint32>(trailer + 12) == quint32(~sums.b);
}

} // namespace

FirmwareFileContents scanFirmwareData(QFile& file, qint64 size)
{
    FirmwareFileContents contents;
    // A negative size leaves the default record, which has no check result set.
    if (size < 0)
        return contents;
    // The trailer stands 16 or 32 bytes from the end: find it first, so that
    // the checksums can be taken over what precedes it in one pass.
    uchar end[32];
    // A file shorter than 32 bytes is read whole.
    const qint64 endSize = std::min<qint64>(size, sizeof end);
    if (!readAt(file, size - endSize, end, endSize))
        return contents;
    const std::optional<quint64> trailerInEnd = findFirmwareTrailer(end, quint64(endSize));
    if (!trailerInEnd) {
        contents.check = FirmwareFileBadChecksum;
        return contents;
    }
    // This converts the offset inside the tail buffer to a file offset: with size 1000, endSize 32
    // and the magic 16 bytes into the tail, the trailer starts at 968 + 16 = 984.
    const quint64 trailer = quint64(size - endSize) + *trailerInEnd;
    contents.trailerOffset = trailer;
    contents.size = quint64(size);

    // Stream the bytes before the trailer in blocks of constant size,
    // keeping the header and, for a CoaXPress model, the bytes after the
    // page records when they are few enough for any camera to take.
    constexpr qint64 blockSize = 64 * 1024;
    std::vector<uchar> block(blockSize);
    FirmwareChecksums sums;
    quint64 keepFrom = trailer;
    bool keeping = false;
    if (!file.seek(0))
        return contents;
    for (quint64 done = 0; done < trailer;) {
        // Reading stops exactly at the trailer, so the trailer's bytes never enter the checksums.
        const qint64 want = qint64(std::min<quint64>(quint64(blockSize), trailer - done));
        const qint64 n = file.read(reinterpret_cast<char*>(block.data()), want);
        // A short file returns early, and check then stays at its default value.
        if (n <= 0)
            return contents;
        const uchar* data = block.data();
        sums = firmwareChecksums(data, quint64(n), sums);
        const quint64 blockEnd = done + quint64(n);
        if (done < quint64(firmwareHeaderSize)) {
            // Copies only the part of this block that still belongs to the header. The header is
            // complete once the header bytes reach firmwareHeaderSize, even when it spans blocks.
            const quint64 headerPart = std::min<quint64>(blockEnd, firmwareHeaderSize) - done;
            contents.headerBytes.append(reinterpret_cast<const char*>(data), int(headerPart));
            if (contents.headerBytes.size() == firmwareHeaderSize) {
                const FirmwareFileHeader header = FirmwareFileHeader::fromBytes(
                    reinterpret_cast<const uchar*>(contents.headerBytes.constData()));
                const quint64 pagesEnd = firmwarePagesEnd(header);
                // Bytes are kept only for a CoaXPress id whose page records end before the trailer
                // and whose remainder fits the XML limit plus the location limit, which bounds
                // memory for any file.
                keeping = QuarnCommon::isCoaXPressModelId(int(header.brandModel())) && pagesEnd <= trailer &&
                          trailer - pagesEnd <= firmwareXmlMaximumSize + localXmlLocationMaximum;
                keepFrom = pagesEnd;
                contents.afterPagesKept = keeping;
            }
        }
        if (keeping && blockEnd > keepFrom) {
            // keepFrom may fall inside this block. With keepFrom 70000 and a block covering
            // 65536..131071, copying starts 4464 bytes into the block.
            const quint64 from = std::max(done, keepFrom);
            contents.afterPages.append(reinterpret_cast<const char*>(data + (from - done)),
                                       int(blockEnd - from));
        }
        done = blockEnd;
    }
    // The tail buffer still holds the trailer, so its stored checksums are compared without
    // another read.
    contents.check = trailerHolds(end + *trailerInEnd, sums) ? FirmwareFileValid : FirmwareFileBadChecksum;
    return contents;
}

int verifyFirmwareImage(const uchar* data, quint64 size, quint64* trailerOffset)
{
    // Size limits are checked first, so an oversized buffer is not checksummed at all.
    if (qint64(size) < firmwareFileMinimumSize || size > quint64(firmwareFileMaximumSize))
        return FirmwareFileUnreadable;
    const std::optional<quint64> trailer = findFirmwareTrailer(data, size);
    if (!trailer)
        return FirmwareFileBadChecksum;
    if (trailerOffset)
        *trailerOffset = *trailer;
    // The checksums cover exactly the bytes before the trailer offset just found.
    return trailerHolds(data + *trailer, firmwareChecksums(data, *trailer)) ? FirmwareFileValid
                                                                            : FirmwareFileBadChecksum;
}

FirmwareFileContents readFirmwareFile(const QString& path)
{
    FirmwareFileContents contents;
    if (path.isEmpty())
        return contents;
    const QFileInfo info(path);
    // Only a missing path or a directory sets FirmwareFileNoAttributes. An empty path, a size out
    // of range or a failed open leave the default check.
    if (!info.exists() || info.isDir()) {
        contents.check = FirmwareFileNoAttributes;
        return contents;
    }
    const qint64 size = info.size();
    if (size < firmwareFileMinimumSize || size > firmwareFileMaximumSize)
        return contents;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return contents;
    contents.opened = true;
    FirmwareFileContents scanned = scanFirmwareData(file, size);
    // scanFirmwareData returns a fresh record, so opened must be set on it again.
    scanned.opened = true;
    return scanned;
}

// Page records are 264 bytes for 12M-family ids and 536 for every other id.
quint32 firmwarePageRecordSize(quint32 model)
{
    return QuarnCommon::is12MFamilyModelId(int(model)) ? 264 : 536;
}

// The size is written in hex: name "a.xml" with 4096 bytes gives
// "Local:a.xml;60000000;1000?SchemaVersion=1.0.0".
QString localXmlLocation(const QString& fileName, quint64 xmlSize)
{
    return QString("Local:%1;60000000;%2?SchemaVersion=1.0.0").arg(fileName, QString::number(xmlSize, 16));
}

std::optional<FirmwareImageLayout> splitFirmwareImage(const uchar* data, quint64 size, quint64 trailerOffset,
                                                      QString* reason)
{
    auto refuse = [reason](const QString& why) -> std::optional<FirmwareImageLayout> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    // The trailer must start no earlier than the end of the header and leave firmwareTrailerSize
    // bytes before the end of the data.
    if (size < quint64(firmwareHeaderSize) || trailerOffset < quint64(firmwareHeaderSize) ||
        trailerOffset > size - firmwareTrailerSize)
        return refuse("the file is too short for its header and trailer");

    const FirmwareFileHeader header = FirmwareFileHeader::fromBytes(data);
    const quint64 pagesEnd = firmwarePagesEnd(header);
    // A null pointer is passed when the page records overrun the trailer, and splitFirmwareParts
    // then refuses with the overrun message.
    return splitFirmwareParts(header, pagesEnd <= trailerOffset ? data + pagesEnd : nullptr, trailerOffset,
                              reason);
}

quint64 firmwarePagesEnd(const FirmwareFileHeader& header)
{
    // At most 2^32 records of at most 536 bytes: the product fits 64 bits.
    return quint64(firmwareHeaderSize) +
           quint64(header.fpgaPageCount()) * firmwarePageRecordSize(header.brandModel());
}

// The caller supplies only the header and the bytes after the page records, so this also works on
// what scanFirmwareData kept. Models other than CoaXPress return once the page records fit.
std::optional<FirmwareImageLayout> splitFirmwareParts(const FirmwareFileHeader& header,
                                                      const uchar* afterPages, quint64 trailerOffset,
                                                      QString* reason)
{
    auto refuse = [reason](const QString& why) -> std::optional<FirmwareImageLayout> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    FirmwareImageLayout layout;
    layout.model = header.brandModel();
    layout.pageCount = header.fpgaPageCount();
    layout.recordSize = firmwarePageRecordSize(layout.model);

    const quint64 pagesEnd = firmwarePagesEnd(header);
    if (pagesEnd > trailerOffset)
        return refuse(QString("%1 page records of %2 bytes do not fit before the trailer at %3")
                          .arg(layout.pageCount)
                          .arg(layout.recordSize)
                          .arg(trailerOffset));

    if (!QuarnCommon::isCoaXPressModelId(int(layout.model)))
        return layout;

    // A null pointer here means the bytes after the pages were not available, for example because
    // scanFirmwareData found them over its size limit.
    if (!afterPages)
        return refuse("the XML description and its name are longer than any camera's flash takes");
    // The description ends after the last end marker between the page
    // records and the trailer; nothing outside that span is looked at.
    // Offsets below count from the end of the page records.
    const quint64 span = trailerOffset - pagesEnd;
    const uchar* last = afterPages + span;
    // find_end returns the last occurrence of the marker, so an earlier marker inside the
    // description cannot end it early. If there is no marker it returns last.
    const uchar* marker = std::find_end(afterPages, last, xmlEndMarker, xmlEndMarker + xmlEndMarkerSize);
    if (marker == last)
        return refuse("the XML description has no end marker before the trailer");
    quint64 end = quint64(marker - afterPages) + xmlEndMarkerSize;
    // The description grows over line ends and high bytes until the first printable ASCII byte,
    // which starts the name.
    while (end < span && isXmlTrailingByte(afterPages[end]))
        ++end;
    layout.xmlOffset = pagesEnd;
    layout.xmlSize = end;

    // The name ends where the trailer begins, wherever the trailer stands.
    const uchar* name = afterPages + end;
    // For example, a span of 5000 with the description ending at 4980 leaves a 20-byte name.
    const quint64 nameSize = span - end;
    if (nameSize == 0)
        return refuse("the XML file name is empty");
    if (std::any_of(name, name + nameSize, isForbiddenNameByte))
        return refuse("the XML file name holds a separator or control byte");
    if (nameSize > quint64(localXmlLocationMaximum))
        return refuse("the XML file name is too long");
    layout.xmlFileName = QString::fromLatin1(reinterpret_cast<const char*>(name), int(nameSize));
    // Even a name within the limit is refused when the full location string, with its size in hex,
    // goes over it.
    if (localXmlLocation(layout.xmlFileName, layout.xmlSize).size() > localXmlLocationMaximum)
        return refuse("the XML file name is too long for the camera's XML location");
    return layout;
}
