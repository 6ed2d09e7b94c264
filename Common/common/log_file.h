#pragma once
// Log output to a text file, one line per record of level 4 and higher:
//   "<local time, 6 digits> \x02<LEVEL> \x02<text>[ (<file name>:<line>)]\n"
// Past its size limit the file is moved into the folder "archive_<stem>" under
// a name with the date and time ("<stem>_YYYY_MM_DD_HHMMh<ext>", then "(2)"
// to "(1024)" within the same minute) or, without archiving, to
// "<stem>_backup<ext>", and a new file is started. Called only from
// Common::Log::write, under the log's lock.

#include "Common/common/log.h"

#include <memory>

namespace Common {

class LogFile : public Log::Output
{
public:
    // `path` is UTF-8; its folder is created when missing (one level).
    // `maxBytes` 0 means no limit. Throws when the folder cannot be made.
    LogFile(const char* path, int maxBytes, bool withSource, bool archive);
    ~LogFile() override;

    // Throws when the file cannot be written or rolled over; it is reopened
    // first, so later records are kept and the roll-over is tried again.
    void write(const Log::Message& message) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Common
