#pragma once

#include <QString>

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

// The XML description file of a CoaXPress model in the XML folder: the file
// whose base name starts with "Norvale_", the model name with blanks as "_",
// and "_v". Absolute path, or the file name alone. Fails for a model without
// a description and when no file matches.
QString getModelXmlFile(const QString& model, bool absolutePath);

} // namespace QuarnCommon
