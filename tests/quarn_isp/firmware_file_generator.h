#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Makes firmware files (".fpf") for tests from the file format alone: header,
// FPGA page records with their frame checksums, for CoaXPress models the XML
// description and its file name, and the trailer with both file checksums.
// Every field can be set wrong on purpose to make the malformed variants.
namespace FirmwareFixture {

struct FileRecipe
{
    quint32 model = 32;
    quint32 pageCount = 2;
    // Written into the header in place of pageCount when set.
    std::optional<quint32> headerPageCount;
    quint64 brandId = 0x17AFEE5755163CC4ULL;
    quint32 brandVersion = 0;
    // CoaXPress models: the description and its file name. Left empty, a
    // small description and "quarn_cxp.xml" are used.
    std::optional<QByteArray> xml;
    std::optional<QByteArray> xmlFileName;
    // Bytes between the records (or the name) and the trailer; other models
    // are padded here up to the smallest accepted file size.
    QByteArray filler;
    // Trailer 16 (normal) or 32 bytes from the end; with 32 the last 16 bytes
    // are `tail`.
    int trailerDistance = 16;
    QByteArray tail = QByteArray(16, '\x5A');
    quint64 magic = 0x10C0ADDD18F7D72EULL;
    bool corruptChecksumA = false;
    bool corruptChecksumB = false;
};

QByteArray build(const FileRecipe& recipe);

// The flash page size of a model (256 for the 12M family, else 528).
quint32 pageSize(quint32 model);
bool isCoaXPress(quint32 model);

// One of the file's checksums computed bit by bit (before its complement is stored).
quint32 reflectedCrc(const QByteArray& bytes, quint32 polynomial);

// Writes the file of the recipe with its page records all zero and left as
// a hole in a sparse file, so that a file of hundreds of megabytes costs
// neither memory nor disk; the checksums are taken block by block. Returns
// the path.
QString writeLargeFile(const QString& path, const FileRecipe& recipe);

// The process's peak resident memory so far, in KiB.
long peakMemoryKiB();

// Writes bytes to a file, returning its path.
QString writeFile(const QString& path, const QByteArray& bytes);

QByteArray defaultXml();

} // namespace FirmwareFixture
