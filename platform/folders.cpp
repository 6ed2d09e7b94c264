#include "platform/folders.h"

#include <QDir>
#include <QStandardPaths>

namespace Platform {

std::string documentsFolder()
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty())
        return {};
    path = QDir::fromNativeSeparators(path);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.toUtf8().toStdString();
}

} // namespace Platform
