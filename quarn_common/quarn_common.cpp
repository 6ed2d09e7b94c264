#include "quarn_common/quarn_common.h"

#include "Common/common/general_exception.h"
#include "platform/folders.h"
#include "quarn_common/quarn_models.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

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
    // Without a documents folder the logs still need a home that any user
    // may write to.
    const QString fallback = QDir::tempPath() + QStringLiteral("/kav");
    QDir().mkdir(fallback);
    return fallback;
}

QString getLogFolder()
{
    const QString path = getDocumentsFolder() + QStringLiteral("/Norvale/Quarn/Logs");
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

QString getModelXmlFile(const QString& model, bool absolutePath)
{
    if (!isCoaXPressModel(model))
        COMMON_THROW(QString("Model \"%1\" does not have an XML file.").arg(model));

    const QString prefix =
        QStringLiteral("Norvale_") + QString(model).replace(' ', '_') + QStringLiteral("_v");
    QDir folder(getXmlFolder());
    folder.setNameFilters({QStringLiteral("*.xml")});
    folder.setFilter(QDir::Files);
    folder.setSorting(QDir::Unsorted);
    // Several versions may lie side by side; the last one listed is taken,
    // as the listing gives no better order.
    QFileInfo found;
    for (const QFileInfo& file : folder.entryInfoList()) {
        if (file.baseName().startsWith(prefix, Qt::CaseSensitive))
            found = file;
    }
    if (found.fileName().isEmpty())
        COMMON_THROW(QString("The XML file for model \"%1\" cannot be found.").arg(model));
    return absolutePath ? found.absoluteFilePath() : found.fileName();
}

} // namespace QuarnCommon
