#pragma once

// The camera library's knowledge of camera models: the table of model names
// the cameras report, their model ids (the numbers firmware files name them
// by), their camera classes and the model tests. Pure functions without
// state: any thread may call them at once.

#include <QMetaType>
#include <QString>

namespace QuarnCommon {

// Camera family; the EEPROM access chooses its page layout by it.
enum class CameraClass : int
{
    CameraLink = 0,
    Sdi = 1,
    Cxp = 2,
    CameraLink12M = 3,
    Cxp12M = 4,
    Sdi12M = 5,
};

// Model id of `model`; the serial number and firmware version decide the
// series of a 2K SDI base name. Logs and throws for a name not in the table.
int getModelId(const QString& model, const QString& serialNumber, unsigned firmwareVersion);
// Logs and throws for a name that no class rule takes.
CameraClass getCameraClass(const QString& model);

bool isValidModelId(int modelId);
bool isCameraLinkModel(const QString& model);
bool isCoaXPressModel(const QString& model);
bool isSdiModel(const QString& model);
bool is2MModel(const QString& model);
bool is4MModel(const QString& model);
bool is12MFamilyModel(const QString& model);
// The 4K SDI model and its two variants (case-sensitive markers).
bool is4KModel(const QString& model);
// Every SDI model, and the Camera Link and CoaXPress variant named "CC".
bool isSdiOrCcModel(const QString& model);
bool isCoaXPressModelId(int modelId);
bool is12MFamilyModelId(int modelId);
bool isNewSdiModelId(int modelId);
bool isNewSdiModel(const QString& model, const QString& serialNumber, unsigned firmwareVersion);
bool supportsSendCommand(const QString& model, const QString& serialNumber, unsigned firmwareVersion);

// The XML description file of a CoaXPress model in the XML folder: a plain
// file "*.xml" (any letter case) whose base name starts with "Norvale_", the
// model name with blanks as "_", and "_v". Of several, the one with the
// highest version (the two hexadecimal digits after that prefix) wins, so the
// answer does not depend on the folder's listing order. Absolute path, or the
// file name alone. Logs and throws for a model without a description and when
// no file matches.
QString getModelXmlFile(const QString& model, bool absolutePath);

} // namespace QuarnCommon

Q_DECLARE_METATYPE(QuarnCommon::CameraClass)
