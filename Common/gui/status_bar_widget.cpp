/*
 * Shows one line of status text after an optional icon scaled to 20 pixels high, and can keep a
 * message on screen for a minimum time. setMessage notes when a timed message appeared, and the
 * next setMessage busy-waits on the clock until that minimum has passed before it replaces the
 * text. setClock swaps the clock and drops any pending minimum, because the stored start time came
 * from the old clock.
 */
#include "Common/gui/status_bar_widget.h"

#include "Common/common/timestamp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

#include <memory>

namespace Gui {

namespace {

const int iconHeight = 20;

StatusBarWidget::MillisecondClock stopwatchClock()
{
    // Each default clock owns a fresh stopwatch, shared by copies of the lambda, so its time
    // counts from when the clock was made.
    auto stopwatch = std::make_shared<Common::Stopwatch>(1);
    return [stopwatch] { return stopwatch->elapsedMilliseconds(); };
}

} // namespace

StatusBarWidget::StatusBarWidget(MillisecondClock clock)
    : QWidget(nullptr), iconLabel(new QLabel), textLabel(new QLabel),
      clock(clock ? std::move(clock) : stopwatchClock())
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(2, 0, 0, 0);
    layout->addWidget(iconLabel, 0);
    layout->addWidget(textLabel, 0);
    layout->addStretch(0);
    setLayout(layout);
    setMinimumHeight(20);
    iconLabel->setVisible(false);
}

StatusBarWidget::~StatusBarWidget() = default;

void StatusBarWidget::setMessage(const QString& text, int minimumDisplayMs)
{
    if (minimumPending) {
        // The caller asked that the previous text stays readable; the wait is
        // deliberately busy so that no queued event can run in between.
        const double until = messageShownAt + double(this->minimumDisplayMs);
        while (clock() < until) {
        }
        minimumPending = false;
    }
    textLabel->setText(text);
    // A zero minimum arms no wait. For example, a message shown at 1000 ms with 500 makes the next
    // call spin until the clock reads 1500.
    if (minimumDisplayMs != 0) {
        this->minimumDisplayMs = minimumDisplayMs;
        messageShownAt = clock();
        minimumPending = true;
    }
}

void StatusBarWidget::setIcon(const QString& path)
{
    QPixmap pixmap(path);
    if (!pixmap.isNull())
        pixmap = pixmap.scaledToHeight(iconHeight, Qt::FastTransformation);
    iconLabel->setPixmap(pixmap);
}

void StatusBarWidget::setIconVisible(bool visible)
{
    iconLabel->setVisible(visible);
}

QString StatusBarWidget::text() const
{
    return textLabel->text();
}

} // namespace Gui

namespace Gui {

void StatusBarWidget::setClock(MillisecondClock clock)
{
    this->clock = clock ? std::move(clock) : stopwatchClock();
    minimumPending = false;
}

} // namespace Gui
