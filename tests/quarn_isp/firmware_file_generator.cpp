#include "tests/quarn_isp/firmware_file_generator.h"

#include "quarn_common/quarn_constants.h"
#include "quarn_common/quarn_models.h"

#include <QFile>

namespace FirmwareFixture {

namespace {

void putLittle(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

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
    QByteArray file;
    putLittle(file, recipe.brandId, 8);
    putLittle(file, recipe.model, 4);
    putLittle(file, 0x1234, 4);
    putLittle(file, recipe.brandVersion, 4);
    file.append(QByteArray(16, '\x11'));
    putLittle(file, recipe.headerPageCount.value_or(recipe.pageCount), 4);

    const quint32 size = pageSize(recipe.model);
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
    const int tailSize = recipe.trailerDistance == 32 ? 16 : 0;
    const qint64 smallest = 512 - 16 - tailSize;
    if (!isCoaXPress(recipe.model) && file.size() < smallest)
        file.append(QByteArray(int(smallest - file.size()), '\0'));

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

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace FirmwareFixture
