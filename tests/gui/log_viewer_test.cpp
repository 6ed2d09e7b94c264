/*
 * Tests the log viewer widget on log files in a temporary folder, written either by hand in the
 * file's line format or by the log file class itself. The fixture finds the viewer's tree and
 * toolbar as children and drives them with mouse and key events. The GUI helpers answer the modal
 * find and message boxes that those events open. The viewer shows nothing until a refresh, then
 * lists entries newest first. The tests cover parsing, colours, find, details on double click,
 * filtering by source or path, and erasing one file.
 */
#include "Common/common/log_file.h"
#include "Common/gui/find_dialog.h"
#include "Common/gui/log_viewer.h"
#include "tests/gui/gui_test_support.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// One line as the log file writes it: time, blank, 0x02, level, blank, 0x02, text.
QByteArray line(const char* time, const char* level, const QByteArray& text)
{
    // The blank before each 0x02 stays part of the date and type cells, which is why tests expect
    // "ERROR " with a trailing blank.
    return QByteArray(time) + " \x02" + level + " \x02" + text + "\n";
}

class LogViewerTest : public ::testing::Test
{
protected:
    // The file is closed when the QFile leaves scope, which happens before any viewer reads it.
    QString writeLog(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    static QTreeWidget* treeOf(Gui::LogViewer& viewer) { return viewer.findChild<QTreeWidget*>(); }
    // Matches the action's visible text and returns null when no toolbar action has that text.
    static QAction* action(Gui::LogViewer& viewer, const QString& text)
    {
        for (QAction* a : viewer.findChild<QToolBar*>()->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Clicks the button the toolbar made for the action, as a user would. The assertion ends the
    // helper if the action has no button.
    static void click(Gui::LogViewer& viewer, const QString& text)
    {
        QToolBar* bar = viewer.findChild<QToolBar*>();
        QWidget* button = bar->widgetForAction(action(viewer, text));
        ASSERT_NE(button, nullptr) << text.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void doubleClick(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        tree->scrollToItem(item);
        // x = 10 lands in the first column of any row; y is the row's centre once scrolling has
        // made it visible.
        const QPoint at(10, tree->visualItemRect(item).center().y()); // in the Date cell
        // A view takes a double click only after a press on the same item.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    }
    // Returns every column of one top-level row, so an expected list must be 3 long, or 4 when a
    // Source column is shown.
    static QStringList rowTexts(QTreeWidget* tree, int row)
    {
        QStringList out;
        for (int c = 0; c < tree->columnCount(); ++c)
            out << tree->topLevelItem(row)->text(c);
        return out;
    }

    QTemporaryDir dir;
};

// The file holds five stamped lines, a continuation line and an empty line. The 10:00:03 line is
// not an entry, which leaves four rows. They are sorted by time, not by reversed file order: the
// warning comes after the error in the file but has the earlier time, so it is row 2.
const QByteArray sampleLog =
    line("2026-12-12 10:00:00.000001", "INFORMATION", "Quarn Firmware Updater started. ") +
    line("2026-12-12 10:00:02.000000", "ERROR", "Port /dev/pts/3 : Timeout waiting") +
    "continuation of a two-line record\n" +
    line("2026-12-12 10:00:01.500000", "WARNING", "Skipped optional step") + "\n" +
    line("2026-12-12 10:00:03.000000", "VERBOSE", "text with \x02 inside") +
    line("2026-12-12 10:00:04.000000", "VERBOSE", "Searching");

} // namespace

TEST_F(LogViewerTest, ShowsEntriesNewestFirstWithErrorsAndWarningsMarked)
{
    Gui::LogViewer viewer({writeLog("quarn_isp_log.txt", sampleLog)}, {});
    viewer.show();
    QTreeWidget* tree = treeOf(viewer);
    EXPECT_EQ(tree->topLevelItemCount(), 0);            // nothing before the first refresh
    EXPECT_EQ(viewer.findChild<QComboBox*>(), nullptr); // one file: no filter

    // The first Refresh loads the file. A single file gives three columns and no Source column.
    click(viewer, "Refresh");
    ASSERT_EQ(tree->columnCount(), 3);
    EXPECT_EQ(tree->headerItem()->text(0), "Date");
    EXPECT_EQ(tree->headerItem()->text(1), "Type");
    EXPECT_EQ(tree->headerItem()->text(2), "Description");
    // Continuation lines, empty lines and a text holding 0x02 are not entries.
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(rowTexts(tree, 0), (QStringList{"2026-12-12 10:00:04.000000 ", "VERBOSE ", "Searching"}));
    EXPECT_EQ(rowTexts(tree, 1).at(1), "ERROR ");
    EXPECT_EQ(rowTexts(tree, 2).at(1), "WARNING ");
    EXPECT_EQ(rowTexts(tree, 3).at(2), "Quarn Firmware Updater started. ");

    QTreeWidgetItem* error = tree->topLevelItem(1);
    // Errors are red and warnings orange, bold in the Type column only. Other rows keep no
    // foreground brush. The full description also serves as the tooltip.
    EXPECT_EQ(error->foreground(1).color(), QColor(255, 0, 0));
    EXPECT_TRUE(error->font(1).bold());
    EXPECT_FALSE(error->font(2).bold());
    EXPECT_EQ(error->toolTip(2), "Port /dev/pts/3 : Timeout waiting");
    QTreeWidgetItem* warning = tree->topLevelItem(2);
    EXPECT_EQ(warning->foreground(1).color(), QColor(255, 165, 0));
    EXPECT_TRUE(warning->font(1).bold());
    QTreeWidgetItem* plain = tree->topLevelItem(3);
    EXPECT_FALSE(plain->font(1).bold());
    EXPECT_EQ(plain->foreground(1).style(), Qt::NoBrush);
    EXPECT_TRUE(action(viewer, "Find")->isEnabled());
    EXPECT_TRUE(action(viewer, "Clear")->isEnabled());
}

// Levels 5, 6 and 7 show as INFORMATION, WARNING and ERROR. The level-7 record has the latest
// time, so it is row 0. Texts come back intact, including CR, LF, 0x02 and ESC bytes and
// backslashes that look like escapes.
TEST_F(LogViewerTest, ReadsWhatTheLogFileWrites)
{
    const QString path = dir.filePath("written.txt");
    {
        Common::LogFile file(path.toUtf8().constData(), 0x100000, false, true);
        auto write = [&file](int level, const char* text) {
            Common::Log::Message message;
            message.level = level;
            message.time = 130000000000000000LL + level * 10000000LL; // one second apart
            message.text = text;
            file.write(message);
        };
        write(5, "Ready");
        write(6, "Skipping the baud-rate switch in C:\\new\\x41");
        write(7, "Camera rejected command \"sbd 1\"\r\nsecond line\n\n\x02\x1b end");
    }
    Gui::LogViewer viewer({path}, {});
    viewer.refresh();
    QTreeWidget* tree = treeOf(viewer);
    // One row per record, its text as it was logged: the file's escapes undone.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(1), "ERROR ");
    EXPECT_EQ(tree->topLevelItem(0)->foreground(1).color(), QColor(255, 0, 0));
    const QString rejected = "Camera rejected command \"sbd 1\"\r\nsecond line\n\n\x02\x1b end";
    EXPECT_EQ(tree->topLevelItem(0)->text(2).toStdString(), rejected.toStdString());
    EXPECT_EQ(tree->topLevelItem(0)->toolTip(2).toStdString(), rejected.toStdString());
    EXPECT_EQ(tree->topLevelItem(1)->text(1), "WARNING ");
    EXPECT_EQ(tree->topLevelItem(1)->text(2).toStdString(), "Skipping the baud-rate switch in C:\\new\\x41");
    EXPECT_EQ(tree->topLevelItem(1)->foreground(1).color(), QColor(255, 165, 0));
    EXPECT_EQ(tree->topLevelItem(2)->text(1), "INFORMATION ");
    EXPECT_EQ(tree->topLevelItem(2)->text(2), "Ready");
    // 27 characters: a 10-character date, a blank, 8 for the time, a point, 6 fraction digits and
    // the trailing blank.
    EXPECT_EQ(tree->topLevelItem(2)->text(0).size(), 27); // local time with six digits and a blank
}

TEST_F(LogViewerTest, MissingFileShowsNothingAndLogsAWarning)
{
    // Adds the capture to the process log, creating a log if none is set, so the level-6 warnings
    // from refresh are kept.
    auto capture = GuiTest::LogCapture::install();
    Gui::LogViewer viewer({dir.filePath("absent.txt")}, {});
    viewer.refresh();
    EXPECT_EQ(treeOf(viewer)->topLevelItemCount(), 0);
    EXPECT_FALSE(action(viewer, "Find")->isEnabled());
    EXPECT_FALSE(action(viewer, "Clear")->isEnabled());
    const QStringList warnings = capture->texts(6);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("Cannot open log file. ")) << warnings[0].toStdString();
}

// The callback is armed before the click, then polls until the find dialog is shown. It types,
// then presses the dialog's push button.
TEST_F(LogViewerTest, FindIgnoresCaseAndSearchesOnlyTheDescription)
{
    Gui::LogViewer viewer({writeLog("log.txt", sampleLog)}, {});
    viewer.show();
    viewer.refresh();
    QTreeWidget* tree = treeOf(viewer);

    GuiTest::whenModalShown<Gui::FindDialog>([](Gui::FindDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Find");
        auto* button = dialog->findChild<QPushButton*>();
        EXPECT_FALSE(button->isEnabled()); // nothing typed yet
        QTest::keyClicks(dialog->findChild<QLineEdit*>(), "timeout");
        // The button is enabled only once text is typed. "timeout" matches "Timeout" in the error
        // row regardless of case, so that row becomes current.
        EXPECT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    });
    click(viewer, "Find");
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(2), "Port /dev/pts/3 : Timeout waiting");

    // "WARNING" stands only in a Type cell: not found.
    auto notFound = std::make_shared<GuiTest::SeenBox>();
    // notFound is captured by reference so the test sees the record made inside the callback. It
    // starts unseen, so the assertion below fails cleanly if the box never appeared.
    GuiTest::whenModalShown<Gui::FindDialog>([&notFound](Gui::FindDialog* dialog) {
        // The not-found box follows the find dialog.
        notFound = GuiTest::answerNextMessageBox();
        QTest::keyClicks(dialog->findChild<QLineEdit*>(), "WARNING");
        QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
    });
    click(viewer, "Find");
    ASSERT_TRUE(notFound->seen);
    EXPECT_EQ(notFound->text, "\"WARNING\" not found!");
    EXPECT_EQ(notFound->icon, QMessageBox::Warning);
    EXPECT_EQ(notFound->title, QCoreApplication::applicationName());
}

// Two files with two source names insert a Source column at 1, which moves Type to 2 and
// Description to 3. Rows from both files are merged, newest first.
TEST_F(LogViewerTest, EraseAsksFirstAndTruncatesOnlyTheFilteredFile)
{
    const QString first = writeLog("a.txt", line("2026-12-12 09:00:00.000000", "INFORMATION", "from a"));
    const QString second = writeLog("b.txt", line("2026-12-12 09:30:00.000000", "ERROR", "from b"));
    Gui::LogViewer viewer({first, second}, {"Updater", "Control"});
    viewer.show();
    viewer.refresh();
    QTreeWidget* tree = treeOf(viewer);
    ASSERT_EQ(tree->columnCount(), 4);
    EXPECT_EQ(tree->headerItem()->text(1), "Source");
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(rowTexts(tree, 0), (QStringList{"2026-12-12 09:30:00.000000 ", "Control", "ERROR ", "from b"}));
    EXPECT_TRUE(tree->topLevelItem(0)->font(2).bold()); // the Type column moves with the Source column
    auto details = GuiTest::answerNextMessageBox();
    doubleClick(tree, tree->topLevelItem(0));
    // Details join date, source and text with blank lines, and an error entry gets the critical
    // icon.
    EXPECT_EQ(details->text, "Date: 2026-12-12 09:30:00.000000 \n\nSource: Control\n\nfrom b");
    EXPECT_EQ(details->icon, QMessageBox::Critical);

    QComboBox* filter = viewer.findChild<QComboBox*>();
    ASSERT_NE(filter, nullptr);
    // The filter lists "No Filter" and then one item per source. Two Down keys move from index 0
    // to 2 and keep only the second file's row.
    EXPECT_EQ(filter->count(), 3);
    EXPECT_EQ(filter->itemText(0), "No Filter");
    EXPECT_EQ(filter->itemText(2), "Control");
    QTest::keyClick(filter, Qt::Key_Down);
    QTest::keyClick(filter, Qt::Key_Down);
    EXPECT_EQ(filter->currentIndex(), 2);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(3), "from b");

    // Answering No leaves the file untouched. Answering Yes truncates only b.txt, because the
    // filter selects Control, the name paired with the second path; a.txt keeps its bytes.
    auto refused = GuiTest::answerNextMessageBox(QMessageBox::No);
    click(viewer, "Clear");
    ASSERT_TRUE(refused->seen);
    EXPECT_EQ(refused->text, "Are you sure you want to erase the log?");
    EXPECT_GT(QFileInfo(second).size(), 0);

    auto agreed = GuiTest::answerNextMessageBox(QMessageBox::Yes);
    click(viewer, "Clear");
    ASSERT_TRUE(agreed->seen);
    EXPECT_EQ(QFileInfo(second).size(), 0);
    EXPECT_GT(QFileInfo(first).size(), 0);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_FALSE(action(viewer, "Find")->isEnabled());
    EXPECT_FALSE(action(viewer, "Clear")->isEnabled());
}

// Without source names, the filter items are the file paths themselves and no Source column is
// added.
TEST_F(LogViewerTest, SeveralFilesWithoutSourcesFilterByPath)
{
    const QString first = writeLog("a.txt", line("2026-12-12 09:00:00.000000", "INFORMATION", "a"));
    const QString second = writeLog("b.txt", line("2026-12-12 09:30:00.000000", "INFORMATION", "b"));
    Gui::LogViewer viewer({first, second}, {});
    viewer.refresh();
    EXPECT_EQ(treeOf(viewer)->columnCount(), 3);
    QComboBox* filter = viewer.findChild<QComboBox*>();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->itemText(1), first);
    EXPECT_EQ(filter->itemText(2), second);
    EXPECT_EQ(treeOf(viewer)->topLevelItemCount(), 2);
}

TEST_F(LogViewerTest, DoubleClickShowsTheEntryDetails)
{
    Gui::LogViewer viewer({writeLog("log.txt", sampleLog)}, {});
    viewer.show();
    viewer.refresh();
    QTreeWidget* tree = treeOf(viewer);
    // By time order the warning is row 2. Its details have no Source line because no sources were
    // given, and row 0, a VERBOSE entry, gets the information icon.
    QTreeWidgetItem* warning = tree->topLevelItem(2);
    auto seen = GuiTest::answerNextMessageBox();
    doubleClick(tree, warning);
    ASSERT_TRUE(seen->seen);
    EXPECT_EQ(seen->icon, QMessageBox::Warning);
    EXPECT_EQ(seen->text, "Date: 2026-12-12 10:00:01.500000 \n\nSkipped optional step");

    auto info = GuiTest::answerNextMessageBox();
    doubleClick(tree, tree->topLevelItem(0));
    EXPECT_EQ(info->icon, QMessageBox::Information);
}
