/*
 * Resolves the documents folder, either through a test-supplied function or through Qt's standard
 * paths with separators normalized. It also creates or checks a private folder using raw POSIX
 * calls.
 */
#include "platform/folders.h"

#include <QDir>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// A plain function pointer held atomically, so setting and reading it from different threads does
// not race.
std::atomic<std::string (*)()> documentsSource{nullptr};

} // namespace

void setDocumentsFolderSource(std::string (*source)())
{
    documentsSource = source;
}

std::string documentsFolder()
{
    if (const auto source = documentsSource.load())
        return source();
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty())
        return {};
    path = QDir::fromNativeSeparators(path);
    // Trailing slashes are chopped, but a lone "/" is kept.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.toUtf8().toStdString();
}

bool makePrivateFolder(const std::string& path)
{
    // mkdir asks for 0700, which the umask can only narrow; EEXIST falls through to the same
    // checks as a fresh folder.
    if (::mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    // Made just now or there before: look at what the name holds without
    // following a link.
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return false;
    // chmod runs only when group or other bits remain: 0755 becomes 0700, while 0700 is left
    // untouched.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(path.c_str(), S_IRWXU) != 0)
        return false;
    return true;
}

} // namespace Platform
