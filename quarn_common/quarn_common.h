#pragma once

#include <QString>
#include <QTextStream>

#include <memory>

namespace Common {
class Buffer;
}

namespace QuarnCommon {

// Folders that both programs share. None of them keeps state: each call
// looks again.

// The user's documents folder or, when there is none, "<temp>/kav" made as
// a folder of the user's own; empty when that name is taken by anything else.
QString getDocumentsFolder();

// "Norvale/Quarn/Logs" under the documents folder, made when missing; the
// path is returned even when it could not be made. Empty without a
// documents folder.
QString getLogFolder();

// "Norvale/Quarn/Config" under the documents folder, beside the logs: the
// control program's camera configuration files. Made when missing; the path
// is returned even when it could not be made.
QString configFolder();

// The LUT files' folder: "../lut" when it exists, else "Lut" under the
// installation folder named by QUARN_PATH_X64. Fails only when mustExist.
QString getLutFolder(bool mustExist);

// The cameras' XML description folder, found as the LUT folder is ("../xml",
// then "Xml" under QUARN_PATH_X64); fails whenever it cannot be found.
QString getXmlFolder();

// Gamma and LUT table images: 16-bit little-endian video levels 0 to 1023
// from the start of a new buffer of `byteSize` bytes, zero after the
// entries. A full gamma table has 1024 entries, a black or a white one 512;
// a `byteSize` below two bytes per entry is refused ("Gamma table buffer too
// small (<n> bytes)") rather than written past.
std::shared_ptr<Common::Buffer> createFullGammaTable(double gamma, unsigned byteSize);
std::shared_ptr<Common::Buffer> createBlackGammaTable(double gamma, unsigned byteSize);
std::shared_ptr<Common::Buffer> createWhiteGammaTable(double gamma, unsigned byteSize);

// The text lines of a LUT file, for every reader of ".lut" files. The first
// line, the table's name, is read as UTF-8 where its bytes are valid UTF-8
// and as Latin-1 otherwise, as older Windows editors save a name such as
// "Café"; a UTF-8 byte-order mark before it is skipped, and at most its
// first 1024 bytes are kept (no camera takes a name that long, and the rest
// of the line is passed over). The lines after it hold only numbers and are
// read as UTF-8. A file that starts with a UTF-16 or UTF-32 byte-order mark
// is read whole in that encoding. The device must be open for reading.
class LutFileText
{
public:
    explicit LutFileText(QIODevice& device);
    LutFileText(const LutFileText&) = delete;
    LutFileText& operator=(const LutFileText&) = delete;

    const QString& name() const { return nameLine; }
    bool atEnd() const { return stream.atEnd(); }
    QString readLine() { return stream.readLine(); }

private:
    QString nameLine;
    QTextStream stream;
};

// Whether a camera can show `c` in a name it stores one byte a character:
// Latin-1 without the control characters (C0, DEL and C1).
bool isShowableNameCharacter(QChar c);

// "<label><number> name is too long (max length is <maximum> characters)"
// for a longer name; "<label><number> name contains characters outside
// Latin-1" for one that a camera, one byte a character, cannot hold.
void requireStorableName(const QString& name, int maximum, const char* label, quint32 number);
// requireStorableName, and "<label><number> name contains control
// characters" for a name with characters a camera cannot show: the rule for
// the name of a LUT file, checked before any page of its table is written,
// however the camera stores the name (names read back from a camera are
// written as they were).
void requireShowableName(const QString& name, int maximum, const char* label, quint32 number);

// The 1024-entry table (2048 bytes) of a LUT file: a name line, then one
// "input,output" line per input level 0 to 1023 in any order. The first bad
// line ends the reading with a text that names it. `lutName`, when given,
// receives the name line (as LutFileText reads it).
std::shared_ptr<Common::Buffer> readLutFile(const QString& path, QString* lutName);

// readLutFile of the first "<lutNumber>_*.lut" file the LUT folder lists.
std::shared_ptr<Common::Buffer> loadLut(unsigned lutNumber, QString* lutName);

} // namespace QuarnCommon
