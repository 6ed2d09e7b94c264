#pragma once

#include <QString>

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
