#include "quarn_common/quarn_common.h"

#include "Common/common/buffer.h"
#include "Common/common/general_exception.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <vector>

namespace QuarnCommon {

namespace {

struct InstallationFolder
{
    const char* relativeFolder;
    const char* subfolder;
    const char* missingText;
};

const InstallationFolder lutFolder{"../lut", "/Lut",
                                   "The Lut sub-folder does not exist in the Quarn installation folder."};
const InstallationFolder xmlFolder{"../xml", "/Xml",
                                   "The Xml sub-folder does not exist in the Quarn installation folder."};

QString findInstallationFolder(const InstallationFolder& folder, bool reportFailures)
{
    const QDir relative(QString::fromLatin1(folder.relativeFolder));
    if (relative.exists())
        return relative.absolutePath();

    // The variable's name is matched with its letter case, as the programs
    // have always done, so a differently spelt variable counts as unset.
    QString path;
    const QString prefix = QStringLiteral("QUARN_PATH_X64=");
    for (const QString& entry : QProcess::systemEnvironment()) {
        if (entry.startsWith(prefix, Qt::CaseSensitive)) {
            path = entry.mid(prefix.size()) + QString::fromLatin1(folder.subfolder);
            break;
        }
    }
    if (path.isEmpty()) {
        if (reportFailures)
            COMMON_THROW(
                QStringLiteral("The \"QUARN_PATH_X64\" environment variable is not set or is invalid."));
        return path;
    }
    if (!QDir(path).exists() && reportFailures)
        COMMON_THROW(QString::fromLatin1(folder.missingText));
    return path;
}

} // namespace

QString getDocumentsFolder()
{
    const QString documents = QString::fromStdString(Platform::documentsFolder());
    if (!documents.isEmpty())
        return documents;
    // Without a documents folder the logs still need a home. The temporary
    // folder is shared by every user, so the name is taken only as a folder
    // of this user's that nobody else can write to; otherwise there is none.
    const QString fallback = QDir::tempPath() + QStringLiteral("/kav");
    if (!Platform::makePrivateFolder(fallback.toStdString()))
        return QString();
    return fallback;
}

QString getLogFolder()
{
    const QString documents = getDocumentsFolder();
    if (documents.isEmpty())
        return QString();
    const QString path = documents + QStringLiteral("/Norvale/Quarn/Logs");
    if (!QDir(path).exists())
        QDir().mkpath(path);
    return path;
}

QString configFolder()
{
    const QString path = getDocumentsFolder() + QStringLiteral("/Norvale/Quarn/Config");
    if (!QDir(path).exists())
        QDir().mkpath(path);
    return path;
}

QString getLutFolder(bool mustExist)
{
    return findInstallationFolder(lutFolder, mustExist);
}

QString getXmlFolder()
{
    return findInstallationFolder(xmlFolder, true);
}

namespace {

constexpr unsigned maxVideoLevel = 1023;

// A new buffer of byteSize zero bytes with room for `entries` 16-bit values.
std::shared_ptr<Common::Buffer> newTableBuffer(unsigned entries, unsigned byteSize)
{
    if (byteSize < 2 * entries)
        COMMON_THROW(QString("Gamma table buffer too small (%1 bytes)").arg(byteSize));
    auto buffer = std::make_shared<Common::Buffer>(byteSize);
    buffer->data();
    buffer->zero(0);
    return buffer;
}

void putEntry(Common::Buffer& buffer, unsigned index, quint16 value)
{
    std::uint8_t* bytes = buffer.dataAt(2 * index);
    bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

// Rounded half up and limited to 1023; the tables' values are never
// negative. The limit is applied before the conversion, so that the infinity
// a gamma of 0 or below gives is no undefined conversion but the top level.
quint16 level(double value)
{
    const double rounded = value + 0.5;
    if (!(rounded < maxVideoLevel + 1))
        return maxVideoLevel;
    return static_cast<quint16>(rounded);
}

double blackCurve(unsigned input, double gamma)
{
    return std::pow(input / 512.0, 1.0 / gamma) * 512.0;
}

} // namespace

std::shared_ptr<Common::Buffer> createFullGammaTable(double gamma, unsigned byteSize)
{
    auto table = newTableBuffer(1024, byteSize);
    for (unsigned i = 0; i < 1024; ++i)
        putEntry(*table, i, level(std::pow(i / 1024.0, 1.0 / gamma) * 1024.0));
    return table;
}

std::shared_ptr<Common::Buffer> createBlackGammaTable(double gamma, unsigned byteSize)
{
    auto table = newTableBuffer(512, byteSize);
    for (unsigned i = 0; i < 512; ++i)
        putEntry(*table, i, level(blackCurve(i, gamma)));
    return table;
}

std::shared_ptr<Common::Buffer> createWhiteGammaTable(double gamma, unsigned byteSize)
{
    auto table = newTableBuffer(512, byteSize);
    for (unsigned j = 0; j < 512; ++j)
        putEntry(*table, j, level(std::fabs(blackCurve(511 - j, gamma) - 1023.0)));
    return table;
}

namespace {

constexpr qsizetype kLongestNameLine = 1024;

bool startsWithWideByteOrderMark(const QByteArray& head)
{
    // UTF-16 little and big endian; the UTF-32 marks begin the same way or
    // with two zero bytes before FE FF.
    return head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff") ||
           head.startsWith(QByteArray("\x00\x00\xfe\xff", 4));
}

} // namespace

LutFileText::LutFileText(QIODevice& device)
{
    if (startsWithWideByteOrderMark(device.peek(4))) {
        stream.setDevice(&device);
        nameLine = stream.readLine();
        return;
    }
    if (device.peek(3) == "\xef\xbb\xbf")
        device.skip(3);
    QByteArray bytes;
    char c = 0;
    while (device.getChar(&c) && c != '\n')
        if (bytes.size() < kLongestNameLine)
            bytes.append(c);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    // Stateless: a name cut off inside a character is no UTF-8 either.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    nameLine = utf8.decode(bytes);
    if (utf8.hasError())
        nameLine = QString::fromLatin1(bytes);
    // The stream starts reading where the name line ended.
    stream.setDevice(&device);
}

bool isShowableNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x20 && u != 0x7f && (u < 0x80 || u > 0x9f) && u <= 0xff;
}

void requireStorableName(const QString& name, int maximum, const char* label, quint32 number)
{
    if (name.size() > maximum)
        COMMON_THROW(QStringLiteral("%1%2 name is too long (max length is %3 characters)")
                         .arg(QLatin1String(label))
                         .arg(number)
                         .arg(maximum));
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() > 0xff; }))
        COMMON_THROW(QStringLiteral("%1%2 name contains characters outside Latin-1")
                         .arg(QLatin1String(label))
                         .arg(number));
}

void requireShowableName(const QString& name, int maximum, const char* label, quint32 number)
{
    requireStorableName(name, maximum, label, number);
    if (!std::all_of(name.begin(), name.end(), isShowableNameCharacter))
        COMMON_THROW(
            QStringLiteral("%1%2 name contains control characters").arg(QLatin1String(label)).arg(number));
}

std::shared_ptr<Common::Buffer> readLutFile(const QString& path, QString* lutName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        COMMON_THROW(QString("File \"%1\" could not be opened").arg(path));
    LutFileText in(file);

    // 1024 is no valid output: it marks an input the file has not given yet.
    constexpr quint16 unset = 1024;
    std::vector<quint16> entries(1024, unset);

    const QString name = in.name();
    if (name.isEmpty() || name.contains(','))
        COMMON_THROW(QStringLiteral("The first line in the file does not contain a valid lut name"));
    if (lutName)
        *lutName = name;

    for (unsigned line = 1; !in.atEnd(); ++line) {
        const QStringList fields = in.readLine().split(',', Qt::KeepEmptyParts);
        if (fields.size() != 2)
            COMMON_THROW(QString("Invalid number of parameters on line %1!\n\nThe lut file must contain 1024 "
                                 "lines and each line must consist of an input value and an output value "
                                 "separated by a comma. The values must be between 0 and 1023.")
                             .arg(line));
        // A field that is no number is refused as it was read, never taken
        // for level 0; it is put in with the line number in one pass, so a
        // "%" in it stays text.
        bool inputValid = false;
        const unsigned input = fields[0].toUShort(&inputValid, 10);
        if (!inputValid || input > maxVideoLevel)
            COMMON_THROW(QString("Invalid input value (%1) on line %2!\n\nInput values must be between 0 "
                                 "and 1023.")
                             .arg(inputValid ? QString::number(input) : fields[0], QString::number(line)));
        bool outputValid = false;
        const unsigned output = fields[1].toUShort(&outputValid, 10);
        if (!outputValid || output > maxVideoLevel)
            COMMON_THROW(QString("Invalid output value (%1) on line %2!\n\nOutput values must be between 0 "
                                 "and 1023.")
                             .arg(outputValid ? QString::number(output) : fields[1], QString::number(line)));
        if (entries[input] != unset)
            COMMON_THROW(QString("Duplicate input value (%1) detected on line %2!The input values on each "
                                 "line in the lut file must be unique.")
                             .arg(input)
                             .arg(line));
        entries[input] = static_cast<quint16>(output);
    }

    auto table = std::make_shared<Common::Buffer>(2048);
    for (unsigned input = 0; input < 1024; ++input) {
        if (entries[input] == unset)
            COMMON_THROW(
                QString("The LUT file is missing an input value entry (%1). The LUT file must contain "
                        "an entry for each input value (from 0 to 1023 inclusive)")
                    .arg(input));
        putEntry(*table, input, entries[input]);
    }
    return table;
}

std::shared_ptr<Common::Buffer> loadLut(unsigned lutNumber, QString* lutName)
{
    QDir folder(getLutFolder(true));
    folder.setNameFilters({QStringLiteral("*.lut")});
    folder.setFilter(QDir::Files);
    folder.setSorting(QDir::Unsorted);
    const QString prefix = QString::number(lutNumber) + '_';
    for (const QFileInfo& file : folder.entryInfoList()) {
        if (file.baseName().startsWith(prefix, Qt::CaseSensitive))
            return readLutFile(file.filePath(), lutName);
    }
    COMMON_THROW(
        QString("The initialization file for lut %1 was not found in the current folder.").arg(lutNumber));
}

} // namespace QuarnCommon
