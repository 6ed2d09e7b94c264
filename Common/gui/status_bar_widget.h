#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace Gui {

// Message area of a window's status bar: one line of text with an optional
// icon in front. A message may ask to stay at least a given time; the next
// message then waits (busy, on the calling thread) until that time is over.
// Used by quarn_isp's main window; GUI thread only.
class StatusBarWidget : public QWidget
{
public:
    // Milliseconds on a monotonic clock. Tests pass their own to avoid
    // waiting in real time; the default runs on Common::Stopwatch.
    using MillisecondClock = std::function<double()>;

    explicit StatusBarWidget(MillisecondClock clock = {});
    ~StatusBarWidget() override;

    void setMessage(const QString& text, int minimumDisplayMs);
    void setIcon(const QString& path);
    void setIconVisible(bool visible);

    QString text() const;
    void setClock(MillisecondClock clock);

private:
    QLabel* iconLabel;
    QLabel* textLabel;
    MillisecondClock clock;
    bool minimumPending = false;
    double messageShownAt = 0;
    int minimumDisplayMs = 0;
};

} // namespace Gui
