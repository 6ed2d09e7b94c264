/*
 * Builds firmware files byte by byte: a 40-byte header, one frame per flash page with its own
 * checksum, the description and its name for CoaXPress models, padding, then a trailer holding a
 * magic value and two complemented file checksums. build keeps the whole file in memory.
 * writeLargeFile reuses build for everything except the page records, leaves those as a zero hole
 * in a sparse file, and continues the same checksums block by block through a table.
 */
#include "tests/quarn_isp/firmware_file_generator.h"

#include "quarn_common/quarn_constants.h"
#include "quarn_common/quarn_models.h"

#include <QFile>

#include <algorithm>
#include <array>

#include <sys/resource.h>

namespace FirmwareFixture {

namespace {

// Writes the lowest `bytes` bytes of value, least significant first; 0x1234 over 4 bytes gives 34
// 12 00 00.
void putLittle(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// Always four bytes, most significant first; page 1 gives 00 00 00 01.
void putBig(QByteArray& out, quint32 value)
{
    for (int i = 3; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// The flash page frame's checksum: MSB-first CRC-32 (0x04C11DB7) preset to
// the page seed, no final inversion, over page number and data.
quint32 frameCrc(const QByteArray& bytes)
{
    quint32 crc = QuarnCommon::Constants::kFlashPageCrcSeed;
    for (char c : bytes) {
        // Each byte enters the top eight bits, and each of the eight shifts feeds the polynomial
        // in when the top bit falls out.
        crc ^= quint32(uchar(c)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

} // namespace

quint32 pageSize(quint32 model)
{
    return QuarnCommon::is12MFamilyModelId(int(model)) ? 256 : 528;
}

bool isCoaXPress(quint32 model)
{
    return QuarnCommon::isCoaXPressModelId(int(model));
}

quint32 reflectedCrc(const QByteArray& bytes, quint32 polynomial)
{
    // Preset to all ones and walked from the lowest bit. The result is returned uncomplemented, so
    // callers store ~reflectedCrc.
    quint32 crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= uchar(c);
        // The file's rule: the polynomial goes in before the shift.
        for (int bit = 0; bit < 8; ++bit)
            crc = ((crc & 1) ? crc ^ polynomial : crc) >> 1;
    }
    return crc;
}

QByteArray defaultXml()
{
    return QByteArray("<?xml version=\"1.0\"?>\r\n<RegisterDescription ModelName=\"Quarn\">\r\n"
                      "  <Category Name=\"Root\"/>\r\n</RegisterDescription>\r\n");
}

QByteArray build(const FileRecipe& recipe)
{
    // Header fields in order: brand id (8 bytes), model (4), the constant 0x1234 (4), brand
    // version (4), 16 bytes of 0x11 and the page count (4). That is 40 bytes in all, which is why
    // the page records start at offset 40.
    QByteArray file;
    putLittle(file, recipe.brandId, 8);
    putLittle(file, recipe.model, 4);
    putLittle(file, 0x1234, 4);
    putLittle(file, recipe.brandVersion, 4);
    file.append(QByteArray(16, '\x11'));
    putLittle(file, recipe.headerPageCount.value_or(recipe.pageCount), 4);

    const quint32 size = pageSize(recipe.model);
    // Each record is a 4-byte page number, pageSize data bytes and a 4-byte frame checksum, so 536
    // bytes for 528-byte pages. Data byte i of page p is (7p + 13i) & 0xFF; for example, page 1,
    // byte 2 is 33.
    for (quint32 page = 0; page < recipe.pageCount; ++page) {
        QByteArray frame;
        putBig(frame, page);
        for (quint32 i = 0; i < size; ++i)
            frame.append(char((page * 7 + i * 13) & 0xFF));
        putBig(frame, frameCrc(frame));
        file.append(frame);
    }
    if (isCoaXPress(recipe.model)) {
        file.append(recipe.xml.value_or(defaultXml()));
        file.append(recipe.xmlFileName.value_or("quarn_cxp.xml"));
    }
    file.append(recipe.filler);
    // With the trailer 32 bytes from the end, the 16-byte tail also counts. Files that are not
    // CoaXPress are padded until everything up to the tail reaches 512 bytes; for example, model
    // 32 with no pages gets 456 zero bytes after its 40-byte header.
    const int tailSize = recipe.trailerDistance == 32 ? 16 : 0;
    const qint64 smallest = 512 - 16 - tailSize;
    if (!isCoaXPress(recipe.model) && file.size() < smallest)
        file.append(QByteArray(int(smallest - file.size()), '\0'));

    // Both checksums cover every byte before the magic. Flipping bit 0 of A or bit 31 of B spoils
    // just that one.
    quint32 a = ~reflectedCrc(file, QuarnCommon::Constants::kFirmwareChecksumPolynomialA);
    quint32 b = ~reflectedCrc(file, QuarnCommon::Constants::kFirmwareChecksumPolynomialB);
    if (recipe.corruptChecksumA)
        a ^= 1;
    if (recipe.corruptChecksumB)
        b ^= 0x80000000u;
    putLittle(file, recipe.magic, 8);
    putLittle(file, a, 4);
    putLittle(file, b, 4);
    if (tailSize)
        file.append(recipe.tail.left(16).leftJustified(16, '\0'));
    return file;
}

namespace {

// Continues a file checksum over more bytes, eight bits at a time through a
// table made from the bitwise rule above.
quint32 continueCrc(quint32 crc, const char* data, qint64 size, quint32 polynomial)
{
    // The table is rebuilt on each call. Entry i is the bitwise rule applied to i alone, so one
    // lookup stands for eight bit steps.
    std::array<quint32, 256> table;
    for (quint32 i = 0; i < 256; ++i) {
        quint32 v = i;
        for (int bit = 0; bit < 8; ++bit)
            v = ((v & 1) ? v ^ polynomial : v) >> 1;
        table[i] = v;
    }
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ uchar(data[i])) & 0xFF] ^ (crc >> 8);
    return crc;
}

} // namespace

QString writeLargeFile(const QString& path, const FileRecipe& recipe)
{
    FileRecipe small = recipe;
    // A zero page count keeps the records out of build, while headerPageCount still puts the real
    // count into the header.
    small.pageCount = 0;
    small.headerPageCount = recipe.pageCount;
    const QByteArray parts = build(small);
    const qint64 trailerSize = 16 + (recipe.trailerDistance == 32 ? 16 : 0);
    const QByteArray header = parts.left(40);
    const QByteArray rest = parts.mid(40, parts.size() - 40 - trailerSize);
    // For example, 150000 pages of 528 bytes give a hole of 150000 × 536 = 80,400,000 bytes after
    // the 40-byte header.
    const qint64 holeSize = qint64(recipe.pageCount) * (pageSize(recipe.model) + 8);

    QFile file(path);
    // Resizing past the header leaves the gap as zeros without writing them; any failed step
    // aborts through qFatal.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(header) != header.size() ||
        !file.resize(40 + holeSize) || !file.seek(40 + holeSize) || file.write(rest) != rest.size())
        qFatal("cannot write %s", qPrintable(path));
    quint32 sums[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    const quint32 polynomials[2] = {QuarnCommon::Constants::kFirmwareChecksumPolynomialA,
                                    QuarnCommon::Constants::kFirmwareChecksumPolynomialB};
    const QByteArray zeros(1 << 20, '\0');
    for (int i = 0; i < 2; ++i) {
        sums[i] = continueCrc(sums[i], header.constData(), header.size(), polynomials[i]);
        // The hole's zeros go in 1 MiB pieces, with the last one shortened, so memory holds one
        // zero block whatever the file's size.
        for (qint64 done = 0; done < holeSize; done += zeros.size())
            sums[i] = continueCrc(sums[i], zeros.constData(), std::min<qint64>(zeros.size(), holeSize - done),
                                  polynomials[i]);
        sums[i] = continueCrc(sums[i], rest.constData(), rest.size(), polynomials[i]);
    }
    QByteArray trailer;
    putLittle(trailer, recipe.magic, 8);
    putLittle(trailer, ~sums[0], 4);
    putLittle(trailer, ~sums[1], 4);
    if (file.write(trailer) != trailer.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

long peakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The peak never falls, so callers compare two readings to see how much a step raised it; on
    // Linux the unit is kilobytes.
    return usage.ru_maxrss;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace FirmwareFixture
