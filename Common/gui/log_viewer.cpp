/*
 * Shows log records in a tree built by Impl, which owns the tool bar actions and the tree and
 * handles their signals. Each refresh clears the tree, reads every file the source filter covers
 * line by line, keeps lines of exactly three fields, unescapes the description, marks errors and
 * warnings, then sorts newest first. Find searches only the description column; erase truncates
 * the covered files. With a matching source name per file, an extra Source column is inserted
 * after Date, which moves the type to column 2 for every lookup. Choosing a filter entry rereads
 * the files.
 */
#include "Common/gui/log_viewer.h"

#include "Common/common/log.h"
#include "Common/gui/find_dialog.h"
#include "Common/gui/wait_cursor.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QMessageBox>
#include <QTextStream>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

// Resources of a static library must be registered by name from the global namespace.
static void initLogViewerResources()
{
    // The name must match the resource file compiled into the library.
    Q_INIT_RESOURCE(log_viewer);
}

namespace Gui {

namespace {

// Separates date, type and description within one record line.
const QChar fieldSeparator(0x02);

// Selected rows look the same whether or not the tree has focus.
const char* const selectionStyle =
    "QTreeView::item::selected:active { color: white; background-color: darkblue }"
    "QTreeView::item::selected:!active { color: white; background-color: darkblue }";

} // namespace

// Behaviour of the viewer: owns the tool bar's actions and the tree and
// receives their signals. Lives on the GUI thread with its widget.
class LogViewer::Impl : public QObject
{
    Q_OBJECT

public:
    Impl(LogViewer* parent, QStringList files, QStringList sources);

    QToolBar* createToolBar();
    QTreeWidget* createTree();

public slots:
    void onClick_refresh();
    void onClick_find();
    void onClick_erase();
    void onDoubleClick_LogEntry(QTreeWidgetItem* item, int column);
    void onActivated_Filter(int index);

private:
    bool isCovered(int fileIndex) const;
    // Inserting the Source column at index 1 moves Type from column 1 to column 2.
    int typeColumn() const { return showSource ? 2 : 1; }
    void setEntryActionsEnabled(bool enabled);

    LogViewer* parent;
    QStringList files;
    QStringList sources;
    bool showSource;
    QTreeWidget* tree = nullptr;
    QToolBar* toolBar = nullptr;
    QAction* findAction = nullptr;
    QAction* clearAction = nullptr;
    QComboBox* filter = nullptr;
};

// The source column is shown only for more than one file with exactly one source name per file.
LogViewer::Impl::Impl(LogViewer* parent, QStringList files, QStringList sources)
    : QObject(nullptr), parent(parent), files(std::move(files)), sources(std::move(sources)),
      showSource(this->files.size() > 1 && this->sources.size() == this->files.size())
{
}

QToolBar* LogViewer::Impl::createToolBar()
{
    toolBar = new QToolBar;
    toolBar->setMovable(false);
    toolBar->setFloatable(false);

    auto addTool = [this](const char* icon, const QString& text, void (Impl::*slot)(),
                          const QKeySequence& shortcut) {
        QAction* action = toolBar->addAction(QIcon(icon), text);
        connect(action, &QAction::triggered, this, slot);
        action->setShortcut(shortcut);
        action->setToolTip(text);
        return action;
    };
    addTool(":/images/icons/refresh.ico", "Refresh", &Impl::onClick_refresh, QKeySequence("Ctrl+R"));
    findAction = addTool(":/images/icons/find.ico", "Find", &Impl::onClick_find, QKeySequence("Ctrl+F"));
    // Find and Clear are kept so that refresh and erase can enable them only while rows exist.
    clearAction = addTool(":/images/icons/eraser.ico", "Clear", &Impl::onClick_erase, QKeySequence("Ctrl+C"));

    // Filter item 0 is "No Filter" and item i + 1 is file i; isCovered relies on this order.
    if (files.size() >= 2) {
        filter = new QComboBox;
        filter->setToolTip("Source filter");
        filter->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
        filter->addItem("No Filter");
        // Without usable source names, the filter lists the file paths.
        filter->addItems(showSource ? sources : files);
        filter->setCurrentIndex(0);
        toolBar->addWidget(filter);
        // activated fires only for a choice made by the user, not for setCurrentIndex.
        connect(filter, qOverload<int>(&QComboBox::activated), this, &Impl::onActivated_Filter);
    }
    return toolBar;
}

QTreeWidget* LogViewer::Impl::createTree()
{
    tree = new QTreeWidget;
    QStringList labels{"Date"};
    if (showSource)
        labels << "Source";
    labels << "Type"
           << "Description";
    tree->setColumnCount(labels.size());
    tree->setHeaderLabels(labels);
    tree->setUniformRowHeights(true);
    tree->setRootIsDecorated(false); // a flat list: no room kept for branch marks
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setStyleSheet(selectionStyle);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, &Impl::onDoubleClick_LogEntry);
    return tree;
}

// Example: with filter item 2 chosen, only file 1 is covered; with no filter or item 0, every file
// is.
bool LogViewer::Impl::isCovered(int fileIndex) const
{
    return !filter || filter->currentIndex() == 0 || filter->currentIndex() == fileIndex + 1;
}

void LogViewer::Impl::setEntryActionsEnabled(bool enabled)
{
    findAction->setEnabled(enabled);
    clearAction->setEnabled(enabled);
}

void LogViewer::Impl::onClick_refresh()
{
    WaitCursor wait(Qt::WaitCursor);
    tree->clear();
    // Sorting is off while rows are added so that each insert does not re-sort; it is turned back
    // on once all files are read.
    tree->setSortingEnabled(false);

    for (int i = 0; i < files.size(); ++i) {
        if (!isCovered(i))
            continue;
        QFile file(files[i]);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // An unreadable file is logged and skipped; the other files are still read.
            COMMON_LOG(6, "Cannot open log file. " + file.errorString());
            continue;
        }
        QTextStream stream(&file);
        QString line;
        while (stream.readLineInto(&line)) {
            // KeepEmptyParts makes a record with an empty field still count as three fields.
            QStringList fields = line.split(fieldSeparator, Qt::KeepEmptyParts);
            // A record's continuation lines and lines of other writers do not
            // carry exactly two separators; they are not entries.
            if (fields.size() != 3)
                continue;
            // The file escapes control characters so that a record stays on
            // one line; the viewer shows the text as it was logged.
            fields[2] = QString::fromStdString(Common::unescapeLogText(fields[2].toStdString()));
            if (showSource)
                fields.insert(1, sources[i]);
            auto* item = new QTreeWidgetItem(fields);
            const int type = typeColumn();
            const QString typeText = fields[type];
            QColor mark;
            // ERROR is tested first, so a type that contains both words is marked red.
            if (typeText.contains("ERROR"))
                mark = QColor(255, 0, 0);
            else if (typeText.contains("WARNING"))
                mark = QColor(255, 165, 0);
            if (mark.isValid()) {
                item->setForeground(type, QBrush(mark));
                QFont font = item->font(type);
                font.setWeight(QFont::Bold);
                item->setFont(type, font);
            }
            for (int c = 0; c < fields.size(); ++c)
                item->setToolTip(c, fields[c]);
            tree->addTopLevelItem(item);
        }
    }

    // With no rows, Find and Clear are disabled and no sort is applied.
    if (tree->topLevelItemCount() == 0) {
        setEntryActionsEnabled(false);
        return;
    }
    setEntryActionsEnabled(true);
    // Fits date, type and description, or date, source and type when the source column is shown.
    for (int c = 0; c < 3; ++c)
        tree->resizeColumnToContents(c);
    tree->setSortingEnabled(true);
    // The date text is zero-padded year-first local time, so text order is time order.
    tree->sortByColumn(0, Qt::DescendingOrder);
}

void LogViewer::Impl::onClick_find()
{
    FindDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString text = dialog.text();
    WaitCursor wait(Qt::WaitCursor);
    // The last column is always Description; MatchContains without MatchCaseSensitive ignores
    // case.
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchContains, tree->columnCount() - 1);
    if (found.isEmpty()) {
        // The message box gets a normal cursor while the wait cursor is active.
        WaitCursor arrow(Qt::ArrowCursor);
        QMessageBox::warning(parent, QCoreApplication::applicationName(),
                             QString("\"%1\" not found!").arg(text), QMessageBox::Ok);
        return;
    }
    // The first hit is selected and scrolled to the top of the view.
    tree->setCurrentItem(found.first());
    tree->scrollToItem(found.first(), QAbstractItemView::PositionAtTop);
}

void LogViewer::Impl::onClick_erase()
{
    const auto answer = QMessageBox::question(parent, QCoreApplication::applicationName(),
                                              "Are you sure you want to erase the log?",
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    WaitCursor wait(Qt::WaitCursor);
    // The tree is emptied before the files are truncated; files outside the filter are left
    // untouched.
    tree->clear();
    for (int i = 0; i < files.size(); ++i) {
        if (!isCovered(i))
            continue;
        QFile file(files[i]);
        // Opening write-only truncates; the program's log writer appends on
        // its own handle and goes on at the new end.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            continue;
        QTextStream stream(&file);
        stream.flush();
        file.close();
    }
    // Find and Clear are disabled even when some files could not be truncated.
    setEntryActionsEnabled(false);
}

void LogViewer::Impl::onDoubleClick_LogEntry(QTreeWidgetItem* item, int)
{
    if (!item)
        return;
    const QString type = item->text(typeColumn());
    QMessageBox box(parent);
    box.setWindowTitle(QCoreApplication::applicationName());
    if (type.contains("WARNING"))
        box.setIcon(QMessageBox::Warning);
    else if (type.contains("ERROR"))
        box.setIcon(QMessageBox::Critical);
    else
        box.setIcon(QMessageBox::Information);
    QString text = "Date: " + item->text(0) + "\n\n";
    if (showSource)
        text += "Source: " + item->text(1) + "\n\n";
    // The last column holds the description.
    text += item->text(tree->columnCount() - 1);
    box.setText(text);
    box.exec();
}

// The chosen index is not used here; refresh reads it back through isCovered.
void LogViewer::Impl::onActivated_Filter(int)
{
    onClick_refresh();
}

LogViewer::LogViewer(QStringList files, QStringList sources)
    : QWidget(nullptr), impl(std::make_unique<Impl>(this, std::move(files), std::move(sources)))
{
    initLogViewerResources();
    // The tool bar sits above the tree with no margin or spacing; the layout reparents both
    // widgets to the viewer.
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setLayout(layout);
    layout->addWidget(impl->createToolBar());
    layout->addWidget(impl->createTree());
}

// Defined here, where Impl is a complete type, so the unique_ptr can destroy it.
LogViewer::~LogViewer() = default;

void LogViewer::refresh()
{
    impl->onClick_refresh();
}

} // namespace Gui

#include "log_viewer.moc"
