#include "Common/common/log_file.h"

#include "Common/common/general_exception.h"
#include "platform/append_file.h"

#include <QString>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Common {

namespace {

constexpr int kMaxArchiveNumber = 1024;

std::string upperLevelName(int level)
{
    std::string name = Log::levelName(level).c_str();
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The last component of a path written with either separator.
const char* lastComponent(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

} // namespace

struct LogFile::Impl
{
    fs::path path;
    Platform::AppendFile file;
    int maxBytes = 0;
    bool withSource = false;
    bool archive = true;
    // The file ends inside a line that could not be cut back off after a
    // failed write: the next record starts on a line of its own.
    bool partialLine = false;

    void open()
    {
        std::error_code error;
        // A file that cannot be opened stays closed; the next record tries again.
        if (!file.open(path.string(), error))
            return;
        std::uint64_t size = 0;
        if (file.size(size, error) && size == 0)
            partialLine = false;
    }

    // Appends one whole line or, when the file system takes only part of it
    // (a full disk), cuts the file back to where the line began, so that no
    // record is ever half in the file and none is written twice.
    void append(std::string line)
    {
        std::error_code error;
        std::uint64_t end = 0;
        if (!file.size(end, error))
            throw fs::filesystem_error("Could not write the log file", path, error);
        if (partialLine)
            line.insert(0, 1, '\n');
        if (file.append(line.data(), line.size(), error)) {
            partialLine = false;
            return;
        }
        std::error_code cutError;
        if (!file.truncate(end, cutError))
            partialLine = true;
        throw fs::filesystem_error("Could not write the log file", path, error);
    }

    // The folder, the stem S and the extension E of "F/S.E".
    void split(fs::path& folder, std::string& stem, std::string& extension) const
    {
        folder = path.parent_path();
        const std::string name = path.filename().string();
        const auto dot = name.rfind('.');
        stem = dot == std::string::npos ? name : name.substr(0, dot);
        extension = dot == std::string::npos ? std::string() : name.substr(dot);
    }

    void moveAway()
    {
        fs::path folder;
        std::string stem, extension;
        split(folder, stem, extension);
        if (!archive) {
            const fs::path backup = folder / (stem + "_backup" + extension);
            if (fs::exists(backup))
                fs::remove(backup);
            fs::rename(path, backup);
            return;
        }
        const LocalTime now = Timestamp::toLocalTime(Timestamp::now());
        char date[80];
        std::snprintf(date, sizeof date, "%04d_%02d_%02d_%02d%02dh", now.tm_year + 1900, now.tm_mon + 1,
                      now.tm_mday, now.tm_hour, now.tm_min);
        const fs::path archiveFolder = folder / ("archive_" + stem);
        if (!fs::is_directory(archiveFolder))
            fs::create_directories(archiveFolder);
        fs::path target = archiveFolder / (stem + "_" + date + extension);
        for (int number = 2; fs::exists(target); ++number) {
            // Every name of this minute is taken: keep the file growing and
            // try again after the next record.
            if (number > kMaxArchiveNumber)
                return;
            target = archiveFolder / (stem + "_" + date + "(" + std::to_string(number) + ")" + extension);
        }
        if (fs::exists(path))
            fs::rename(path, target);
    }

    void rollOver()
    {
        file.close();
        try {
            moveAway();
        } catch (...) {
            // Keep logging into the full file rather than losing records.
            open();
            throw;
        }
        open();
    }
};

LogFile::LogFile(const char* path, int maxBytes, bool withSource, bool archive) : d(std::make_unique<Impl>())
{
    d->path = fs::path(path ? path : "");
    d->maxBytes = maxBytes;
    d->withSource = withSource;
    d->archive = archive;
    const fs::path folder = d->path.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            fs::create_directory(folder, error);
            if (error)
                COMMON_THROW(QStringLiteral("Could not create the log folder %1: %2")
                                 .arg(QString::fromStdString(folder.string()),
                                      QString::fromStdString(error.message())));
        }
    }
    d->open();
}

LogFile::~LogFile() = default;

void LogFile::write(const Log::Message& message)
{
    if (message.level >= 0 && message.level <= 3)
        return;

    // A file removed or renamed behind our back would swallow every line.
    std::error_code error;
    if (!d->file.isOpen() || !fs::exists(d->path, error))
        d->open();
    if (!d->file.isOpen())
        throw fs::filesystem_error("Could not open the log file", d->path,
                                   std::make_error_code(std::errc::io_error));

    std::string line = Timestamp::toString(message.time, 6).c_str();
    line += " \x02";
    line += upperLevelName(message.level);
    line += " \x02";
    line += escapeLogText(message.text.c_str());
    if (d->withSource && !message.file.empty() && message.line != 0) {
        line += " (";
        line += escapeLogText(lastComponent(message.file.c_str()));
        line += ":" + std::to_string(message.line) + ")";
    }
    line += "\n";
    d->append(std::move(line));

    if (d->maxBytes == 0)
        return;
    const std::uintmax_t size = fs::file_size(d->path, error);
    if (error)
        throw fs::filesystem_error("Could not read the log file's size", d->path, error);
    if (size > static_cast<std::uintmax_t>(d->maxBytes))
        d->rollOver();
}

} // namespace Common
