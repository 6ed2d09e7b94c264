#include "Common/gui/status_bar_widget.h"
#include "Common/gui/wait_cursor.h"

#include <QApplication>
#include <QLabel>

#include <chrono>

#include <gtest/gtest.h>

// The icons of the foundation library's GUI pieces; a static library's
// resources are registered by name from the global namespace.
static void initIconResources()
{
    Q_INIT_RESOURCE(log_viewer);
}

namespace {

// A clock that moves on by one millisecond each time it is read, and can
// jump; the widget's busy wait then ends after a known number of reads.
struct SteppingClock
{
    double now = 1000;
    int reads = 0;

    Gui::StatusBarWidget::MillisecondClock function()
    {
        return [this] {
            ++reads;
            return now++;
        };
    }
};

QLabel* iconLabelOf(Gui::StatusBarWidget& widget)
{
    return widget.findChildren<QLabel*>().at(0);
}

} // namespace

TEST(StatusBarWidget, MinimumDisplayTimeDelaysOnlyTheNextMessage)
{
    SteppingClock clock;
    Gui::StatusBarWidget widget(clock.function());

    widget.setMessage("Found 2 camera(s)", 2000); // the first message never waits
    EXPECT_EQ(widget.text(), "Found 2 camera(s)");
    const double shownAt = clock.now - 1;
    EXPECT_LE(clock.reads, 1);

    widget.setMessage("Ready", 0);
    EXPECT_EQ(widget.text(), "Ready");
    EXPECT_GE(clock.now - 1, shownAt + 2000); // returned only once 2000 ms had passed

    const int readsBefore = clock.reads;
    widget.setMessage("Again", 0); // nothing pending: no wait
    EXPECT_EQ(clock.reads, readsBefore);
}

TEST(StatusBarWidget, MinimumAlreadyOverCausesNoWait)
{
    SteppingClock clock;
    Gui::StatusBarWidget widget(clock.function());
    widget.setMessage("first", 2000);
    clock.now += 3000; // a pause longer than the minimum
    const int readsBefore = clock.reads;
    widget.setMessage("second", 0);
    EXPECT_LE(clock.reads - readsBefore, 1);
    EXPECT_EQ(widget.text(), "second");
}

TEST(StatusBarWidget, EachMinimumCountsFromItsOwnMessage)
{
    SteppingClock clock;
    Gui::StatusBarWidget widget(clock.function());
    widget.setMessage("a", 500);
    const double firstAt = clock.now - 1;
    widget.setMessage("b", 1000); // waits for the rest of the 500 ms
    const double secondAt = clock.now - 1;
    EXPECT_GE(secondAt, firstAt + 500);
    EXPECT_LT(secondAt, firstAt + 1000);
    widget.setMessage("c", 0); // waits until 1000 ms after "b"
    EXPECT_GE(clock.now - 1, secondAt + 1000);
}

TEST(StatusBarWidget, RealClockWaitsTheMinimum)
{
    Gui::StatusBarWidget widget;
    widget.setMessage("short", 30);
    const auto before = std::chrono::steady_clock::now();
    widget.setMessage("next", 0);
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 25);
}

TEST(StatusBarWidget, IconVisibilityIsOnlyChangedOnRequest)
{
    initIconResources();
    Gui::StatusBarWidget widget;
    widget.show();
    QLabel* icon = iconLabelOf(widget);
    EXPECT_FALSE(icon->isVisible());

    widget.setIcon(":/images/icons/find.ico");
    EXPECT_FALSE(icon->isVisible()); // setIcon does not show a hidden icon
    EXPECT_EQ(icon->pixmap().height(), 20);

    widget.setIconVisible(true);
    EXPECT_TRUE(icon->isVisible());

    widget.setIcon(":/no/such/picture.ico"); // reports nothing, leaves an empty icon
    EXPECT_TRUE(icon->pixmap().isNull());
    widget.setIconVisible(false);
    EXPECT_FALSE(icon->isVisible());
    EXPECT_GE(widget.minimumHeight(), 20);
}

TEST(WaitCursor, NestedGuardsShowTheInnermostShape)
{
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        WaitCursor wait(Qt::WaitCursor);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            WaitCursor arrow(Qt::ArrowCursor);
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        }
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    try {
        WaitCursor wait(Qt::WaitCursor);
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
