#pragma once

#include <QString>

#include <memory>

namespace Common {
class Buffer;
}

namespace QuarnCommon {

// Folders that both programs share. None of them keeps state: each call
// looks again.

// The user's documents folder, or a fixed fallback folder when there is none.
QString getDocumentsFolder();

// "Norvale/Quarn/Logs" under the documents folder, made when missing; the
// path is returned even when it could not be made.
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

// The 1024-entry table (2048 bytes) of a LUT file: a name line, then one
// "input,output" line per input level 0 to 1023 in any order. The first bad
// line ends the reading with a text that names it. `lutName`, when given,
// receives the name line.
std::shared_ptr<Common::Buffer> readLutFile(const QString& path, QString* lutName);

// readLutFile of the first "<lutNumber>_*.lut" file the LUT folder lists.
std::shared_ptr<Common::Buffer> loadLut(unsigned lutNumber, QString* lutName);

} // namespace QuarnCommon
