#include "quarn_isp/firmware_file.h"

#include "quarn_common/quarn_constants.h"
#include "quarn_common/quarn_models.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

const char xmlEndMarker[] = "</RegisterDescription>";
const quint64 xmlEndMarkerSize = sizeof(xmlEndMarker) - 1;

// Bytes after the XML end marker that still belong to the XML part: line
// ends, padding and anything at or above 0x80 (below 0x20 as a signed byte).
bool isXmlTrailingByte(uchar byte)
{
    return static_cast<signed char>(byte) < 0x20;
}

bool isForbiddenNameByte(uchar byte)
{
    return byte < 0x20 || byte >= 0x7F || byte == ';' || byte == '?' || byte == '/' || byte == '\\';
}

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
    ChecksumTables() { buildFirmwareChecksumTables(a, b); }
};

const ChecksumTables& checksumTables()
{
    static const ChecksumTables tables;
    return tables;
}

} // namespace

FirmwareFileHeader FirmwareFileHeader::preset()
{
    FirmwareFileHeader header;
    qToLittleEndian<quint64>(firmwareBrandId, header.bytes.data());
    return header;
}

FirmwareFileHeader FirmwareFileHeader::fromBytes(const uchar* data)
{
    FirmwareFileHeader header;
    std::memcpy(header.bytes.data(), data, header.bytes.size());
    return header;
}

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

FirmwareChecksums firmwareChecksums(const uchar* data, quint64 size)
{
    const FirmwareChecksumTable& tableA = firmwareChecksumTableA();
    const FirmwareChecksumTable& tableB = firmwareChecksumTableB();
    quint32 a = 0xFFFFFFFF;
    quint32 b = 0xFFFFFFFF;
    for (quint64 i = 0; i < size; ++i) {
        a = tableA[(a ^ data[i]) & 0xFF] ^ (a >> 8);
        b = tableB[(b ^ data[i]) & 0xFF] ^ (b >> 8);
    }
    return {a, b};
}

std::optional<quint64> findFirmwareTrailer(const uchar* data, quint64 size)
{
    for (quint64 distance : {quint64(16), quint64(32)}) {
        if (size >= distance && qFromLittleEndian<quint64>(data + size - distance) == firmwareTrailerMagic)
            return size - distance;
    }
    return std::nullopt;
}

int verifyFirmwareFile(const QByteArray& path)
{
    if (path.isEmpty())
        return FirmwareFileUnreadable;
    const QFileInfo info(QString::fromUtf8(path));
    if (!info.exists() || info.isDir())
        return FirmwareFileNoAttributes;
    const qint64 size = info.size();
    if (size < firmwareFileMinimumSize || size > firmwareFileMaximumSize)
        return FirmwareFileUnreadable;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return FirmwareFileUnreadable;
    return verifyFirmwareData(file, size);
}

int verifyFirmwareData(QFile& file, qint64 size)
{
    if (size < 0)
        return FirmwareFileUnreadable;
    std::unique_ptr<uchar[]> data(new (std::nothrow) uchar[size_t(std::max<qint64>(size, 1))]);
    if (!data)
        return FirmwareFileNoMemory;
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(reinterpret_cast<char*>(data.get()) + done, size - done);
        if (n <= 0)
            return FirmwareFileUnreadable;
        done += n;
    }
    const std::optional<quint64> trailer = findFirmwareTrailer(data.get(), quint64(size));
    if (!trailer)
        return FirmwareFileBadChecksum;
    const FirmwareChecksums sums = firmwareChecksums(data.get(), *trailer);
    const uchar* stored = data.get() + *trailer;
    const bool valid = qFromLittleEndian<quint32>(stored + 8) == quint32(~sums.a) &&
                       qFromLittleEndian<quint32>(stored + 12) == quint32(~sums.b);
    return valid ? FirmwareFileValid : FirmwareFileBadChecksum;
}

quint32 firmwarePageRecordSize(quint32 model)
{
    return QuarnCommon::is12MFamilyModelId(int(model)) ? 264 : 536;
}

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
    if (size < quint64(firmwareHeaderSize) || trailerOffset < quint64(firmwareHeaderSize) ||
        trailerOffset > size - firmwareTrailerSize)
        return refuse("the file is too short for its header and trailer");

    const FirmwareFileHeader header = FirmwareFileHeader::fromBytes(data);
    FirmwareImageLayout layout;
    layout.model = header.brandModel();
    layout.pageCount = header.fpgaPageCount();
    layout.recordSize = firmwarePageRecordSize(layout.model);

    // At most 2^32 records of at most 536 bytes: the product fits 64 bits.
    const quint64 pagesEnd = layout.fpgaOffset + quint64(layout.pageCount) * layout.recordSize;
    if (pagesEnd > trailerOffset)
        return refuse(QString("%1 page records of %2 bytes do not fit before the trailer at %3")
                          .arg(layout.pageCount)
                          .arg(layout.recordSize)
                          .arg(trailerOffset));

    if (!QuarnCommon::isCoaXPressModelId(int(layout.model)))
        return layout;

    // The description ends after the last end marker between the page
    // records and the trailer; nothing outside that span is looked at.
    const uchar* first = data + pagesEnd;
    const uchar* last = data + trailerOffset;
    const uchar* marker = std::find_end(first, last, xmlEndMarker, xmlEndMarker + xmlEndMarkerSize);
    if (marker == last)
        return refuse("the XML description has no end marker before the trailer");
    quint64 end = quint64(marker - data) + xmlEndMarkerSize;
    while (end < trailerOffset && isXmlTrailingByte(data[end]))
        ++end;
    layout.xmlOffset = pagesEnd;
    layout.xmlSize = end - pagesEnd;

    // The name ends where the trailer begins, wherever the trailer stands.
    const uchar* name = data + end;
    const quint64 nameSize = trailerOffset - end;
    if (nameSize == 0)
        return refuse("the XML file name is empty");
    if (std::any_of(name, name + nameSize, isForbiddenNameByte))
        return refuse("the XML file name holds a separator or control byte");
    if (nameSize > quint64(localXmlLocationMaximum))
        return refuse("the XML file name is too long");
    layout.xmlFileName = QString::fromLatin1(reinterpret_cast<const char*>(name), int(nameSize));
    if (localXmlLocation(layout.xmlFileName, layout.xmlSize).size() > localXmlLocationMaximum)
        return refuse("the XML file name is too long for the camera's XML location");
    return layout;
}
