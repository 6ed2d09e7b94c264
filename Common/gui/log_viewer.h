#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

namespace Gui {

// Page that lists the records of one or more log files (as written by
// Common::LogFile), newest first, with errors and warnings marked. Its tool
// bar refreshes, finds a text in the descriptions, erases the files and, with
// several files, filters by source. Both programs show their own log on one.
class LogViewer : public QWidget
{
public:
    LogViewer(QStringList files, QStringList sources);
    ~LogViewer() override;

    // Reads the files again; nothing is loaded before the first call.
    void refresh();

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace Gui
