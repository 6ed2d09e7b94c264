/*
 * Lets the user pick a firmware file, finds cameras on up to three links and runs one
 * FirmwareWriter per chosen camera. startFind starts one finder per link on threads of their own;
 * found cameras go into the cameras list under camerasMutex, and the last finder to end leads to
 * showFindSummary and populateTable. Browse checks the file in a single streaming pass with
 * checkFirmwareFile and keeps its header in firmwareHeader. rowFit and updateRowState compare that
 * header with each camera to decide which rows may be ticked. onClicked_Update reads the file
 * again, checks it against that header and polls the writer threads; while it runs, the updating
 * flag makes closeEvent refuse to close the window.
 */
#include "quarn_isp/main_window.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "Common/common/timestamp.h"
#include "Common/gui/log_viewer.h"
#include "Common/gui/status_bar_widget.h"
#include "Common/gui/wait_cursor.h"
#include "quarn_common/find_camera_link_cameras.h"
#include "quarn_common/find_cxp_cameras.h"
#include "quarn_common/find_sdi_cameras.h"
#include "quarn_common/quarn_common.h"
#include "quarn_common/quarn_models.h"
#include "quarn_isp/firmware_writer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstring>
#include <map>
#include <memory>

// The program's icons live in this library; register them from the global namespace.
static void initProgramResources()
{
    Q_INIT_RESOURCE(quarn_isp);
}

namespace {

// Table column indexes in display order. ColumnCount sizes the table, and the header labels in
// createUi must follow the same order.
enum Column
{
    ModelColumn,
    SerialColumn,
    FirmwareColumn,
    UpdateColumn,
    StatusColumn,
    ColumnCount
};

// Shown by showCloseRefusal whenever a close is attempted while an update run is in progress.
const char* const closeRefusedText =
    "Do not close this window or terminate the process while a firmware update is in progress!\n\n"
    "If the firmware update is not allowed to complete successfully and power is cycled on any of the "
    "selected "
    "cameras, "
    "those cameras will no longer function and you will have to return them to Norvale at your expense for "
    "repair.";

// The dialog used unless setFileDialog installs another. It returns an empty string on cancel,
// which onClicked_Browse treats as no choice.
QString defaultFileDialog(QWidget* parent, const QString& caption, const QString& folder,
                          const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter, nullptr, QFileDialog::ReadOnly);
}

// Copy of the widget's font set to bold, used for the two section labels.
QFont boldFont(const QWidget& widget)
{
    QFont font = widget.font();
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

// A check box centred in the Update column. Its stateChanged is forwarded as sigStateChanged so
// that the window can recount the ticked rows.
UpdateWidget::UpdateWidget() : QWidget(nullptr), checkBox(new QCheckBox)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(checkBox);
    connect(checkBox, &QCheckBox::stateChanged, this, &UpdateWidget::sigStateChanged);
}

bool UpdateWidget::isChecked() const
{
    return checkBox->isChecked();
}

void UpdateWidget::setChecked(bool checked)
{
    checkBox->setChecked(checked);
}

// A status text for one row, plus a progress bar that stays hidden until setProgress gets a value
// above zero.
StatusWidget::StatusWidget(const QString& text)
    : QWidget(nullptr), label(new QLabel(text)), progressBar(new QProgressBar)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(label);
    // The range is percent times 1000, so fractions of a percent still move the bar: 42.5 %
    // becomes 42500 and 100 % becomes 100000.
    progressBar->setRange(0, 100000);
    progressBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    progressBar->setTextVisible(false);
    layout->addWidget(progressBar);
    progressBar->hide();
    progressBar->setValue(0);
    // The column may be too narrow for the text; hovering shows it whole.
    setToolTip(text);
}

void StatusWidget::setText(const QString& text)
{
    label->setText(text);
    setToolTip(text);
}

QString StatusWidget::text() const
{
    return label->text();
}

void StatusWidget::setProgress(double percent)
{
    // A value of 0 hides the bar. Finished rows and the end of a run clear their bars this way.
    progressBar->setVisible(percent > 0);
    progressBar->setValue(int(percent * 1000));
}

// fileDialog and writerFactory start at their defaults; setFileDialog and setWriterFactory can
// replace them. The button signals are connected only after createUi has made the buttons.
MainWindow::MainWindow(const CommandLineOptions& options, QString logFilePath)
    : QMainWindow(nullptr), options(options), logFilePath(std::move(logFilePath)),
      fileDialog(defaultFileDialog), writerFactory(&MainWindow::makeWriter)
{
    initProgramResources();
    createUi();
    connect(browseButton, &QPushButton::clicked, this, &MainWindow::onClicked_Browse);
    connect(updateButton, &QPushButton::clicked, this, &MainWindow::onClicked_Update);
}

MainWindow::~MainWindow()
{
    // A window destroyed during a search still has the wait cursor pushed by startFind, so it is
    // popped here to match that push.
    if (searchCursorSet)
        QApplication::restoreOverrideCursor();
}

// The stacked widget's page 0 holds the cameras and page 1 holds the log viewer. onShowLog
// switches between them by index, so the order of addWidget matters.
void MainWindow::createUi()
{
    setWindowTitle(QApplication::applicationName());
    setWindowIcon(QIcon(":/icons/camera.ico"));
    setMinimumSize(640, 480);

    toolBar = new QToolBar;
    toolBar->setMovable(false);
    refreshAction = toolBar->addAction(QIcon(":/icons/refresh.ico"), QString());
    connect(refreshAction, &QAction::triggered, this, &MainWindow::onRefresh);
    refreshAction->setToolTip("Rescan for cameras");
    showLogAction = toolBar->addAction(QIcon(":/icons/log.ico"), QString());
    connect(showLogAction, &QAction::triggered, this, &MainWindow::onShowLog);
    showLogAction->setToolTip("Show log");
    // onShowLog switches by the current page, not by this check state; the check only marks which
    // page is shown.
    showLogAction->setCheckable(true);
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar->addWidget(spacer);
    addToolBar(Qt::TopToolBarArea, toolBar);

    statusBar = new QStatusBar;
    statusBar->setSizeGripEnabled(false);
    statusBarWidget = new Gui::StatusBarWidget;
    statusBar->addWidget(statusBarWidget, 1);
    setStatusBar(statusBar);

    pages = new QStackedWidget;
    setCentralWidget(pages);
    auto* cameraPage = new QWidget;
    auto* layout = new QVBoxLayout(cameraPage);

    auto* pickLabel = new QLabel("Pick a Firmware Model");
    pickLabel->setFont(boldFont(*this));
    layout->addWidget(pickLabel);

    auto* fileLayout = new QHBoxLayout;
    fileLayout->setContentsMargins(0, 0, 0, 0);
    firmwareFileLabel = new QLabel;
    firmwareFileLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    firmwareFileLabel->setFrameShape(QFrame::StyledPanel);
    firmwareFileLabel->setFrameShadow(QFrame::Sunken);
    firmwareFileLabel->setToolTip("Firmware model to program");
    fileLayout->addWidget(firmwareFileLabel);
    browseButton = new QPushButton("Browse...");
    browseButton->setFixedWidth(80);
    browseButton->setToolTip("Choose a firmware model");
    fileLayout->addWidget(browseButton);
    layout->addLayout(fileLayout);

    auto* selectLabel = new QLabel("Select Cameras to Update");
    selectLabel->setFont(boldFont(*this));
    layout->addWidget(selectLabel);

    cameraTable = new QTableWidget;
    cameraTable->setMinimumHeight(120);
    cameraTable->setShowGrid(false);
    cameraTable->setColumnCount(ColumnCount);
    // Rows are never selected by clicking; a camera is chosen only through its Update check box.
    cameraTable->setSelectionMode(QAbstractItemView::NoSelection);
    cameraTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    cameraTable->verticalHeader()->hide();
    cameraTable->horizontalHeader()->setStretchLastSection(true);
    cameraTable->setHorizontalHeaderLabels({"Model", "Serial No", "Firmware", "Update?", "Status"});
    cameraTable->horizontalHeaderItem(ModelColumn)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cameraTable->horizontalHeaderItem(StatusColumn)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cameraTable->setToolTip("Detected cameras");
    layout->addWidget(cameraTable);

    updateButton = new QPushButton("Update Firmware");
    updateButton->setFixedHeight(40);
    QFont updateFont = updateButton->font();
    updateFont.setPointSize(16);
    updateButton->setFont(updateFont);
    // The button stays disabled until updateUpdateButton finds a ticked row and an existing file.
    updateButton->setEnabled(false);
    updateButton->setToolTip("Press to update firmware");
    layout->addWidget(updateButton);
    pages->addWidget(cameraPage);

    logViewer = new Gui::LogViewer(QStringList{logFilePath}, QStringList{});
    pages->addWidget(logViewer);

    // While a search runs, the timer fires every 100 ms to animate the status icon and show the
    // count of cameras found so far.
    connect(&searchTimer, &QTimer::timeout, this, &MainWindow::onTimeout);
}

void MainWindow::setFileDialog(FileDialog dialog)
{
    // An empty function restores the default, so fileDialog can always be called.
    fileDialog = dialog ? std::move(dialog) : FileDialog(defaultFileDialog);
}

UpdateWidget* MainWindow::updateWidgetAt(int row) const
{
    // Null for a row that has no UpdateWidget, as after clearContents.
    return qobject_cast<UpdateWidget*>(cameraTable->cellWidget(row, UpdateColumn));
}

StatusWidget* MainWindow::statusWidgetAt(int row) const
{
    return dynamic_cast<StatusWidget*>(cameraTable->cellWidget(row, StatusColumn));
}

// Each row keeps its index into cameras in the model item's UserRole, because sortItems reorders
// rows. An index outside the list, left from an earlier search, gives an empty handle.
QuarnCommon::CameraPort::Handle MainWindow::cameraAtRow(int row) const
{
    const QTableWidgetItem* item = cameraTable->item(row, ModelColumn);
    if (!item)
        return {};
    const int index = item->data(Qt::UserRole).toInt();
    if (index < 0 || index >= cameras.size())
        return {};
    return cameras[index];
}

void MainWindow::setControlsEnabled(bool enabled)
{
    // Enabled again, a row can be selected only as far as the chosen file
    // fits its camera, as after the file was chosen.
    for (int row = 0; row < cameraTable->rowCount(); ++row) {
        UpdateWidget* widget = updateWidgetAt(row);
        if (!widget)
            continue;
        bool selectable = false;
        if (enabled) {
            try {
                const std::optional<RowFit> fit = rowFit(row);
                selectable = fit && fit->selectable;
            } catch (const Common::GeneralException&) {
                // A camera that cannot be asked is not selected.
            }
            if (!selectable)
                widget->setChecked(false);
        }
        // When disabling, check marks are left as they are and only the widgets are disabled. The
        // rows of a run therefore keep their ticks until the controls come back.
        widget->setEnabled(selectable);
    }
    browseButton->setEnabled(enabled);
    updateButton->setEnabled(enabled);
    toolBar->setEnabled(enabled);
}

void MainWindow::updateUpdateButton()
{
    bool anyChecked = false;
    // Stops at the first ticked row. The button then also needs a label path that names an
    // existing file.
    for (int row = 0; row < cameraTable->rowCount() && !anyChecked; ++row) {
        const UpdateWidget* widget = updateWidgetAt(row);
        anyChecked = widget && widget->isChecked();
    }
    const QString path = firmwareFileLabel->text();
    updateButton->setEnabled(anyChecked && !path.isEmpty() && QFile::exists(path));
}

void MainWindow::showMessage(const QString& text, int kind)
{
    // The kind picks the box: 0 critical, 1 warning, 2 information. Any other value shows nothing.
    // Each box is modal and returns when OK is pressed.
    switch (kind) {
    case 0:
        QMessageBox::critical(this, windowTitle(), text, QMessageBox::Ok);
        break;
    case 1:
        QMessageBox::warning(this, windowTitle(), text, QMessageBox::Ok);
        break;
    case 2:
        QMessageBox::information(this, windowTitle(), text, QMessageBox::Ok);
        break;
    default:
        break;
    }
}

// Linear search by handle, which the update loop needs because sorting separated rows from camera
// indexes. Returns -1 for an empty handle or a camera with no row.
int MainWindow::rowOfCamera(const QuarnCommon::CameraPort::Handle& camera) const
{
    for (int row = 0; row < cameraTable->rowCount(); ++row) {
        if (camera && cameraAtRow(row) == camera)
            return row;
    }
    return -1;
}

// True while a finder has not reported its end or the animation timer still runs. closeEvent uses
// it to delay a close.
bool MainWindow::isSearching() const
{
    return !pendingFinders.empty() || searchTimer.isActive();
}

void MainWindow::startFind()
{
    toolBar->setEnabled(false);
    browseButton->setEnabled(false);
    updateButton->setEnabled(false);
    // Lets the disabled controls repaint before the search's threads and cursor take over.
    QApplication::processEvents();

    {
        // The list and the pending set are cleared under camerasMutex, which the finder callbacks
        // and populateTable also take.
        QMutexLocker lock(&camerasMutex);
        cameraTable->clearContents();
        cameras.clear();
        // Set even when nothing will be found, so that populateTable rebuilds and shrinks the
        // table to zero rows.
        tableOutOfDate = true;
        pendingFinders.clear();
    }
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // The cursor stays pushed until showFindSummary pops it. The flag lets the destructor pop it
    // too if the window goes first.
    searchCursorSet = true;

    // One finder per link on a thread of its own. Without "-m" only the first
    // link's thread starts here; onFindFinished starts the next one, so the
    // links are searched Camera Link, CoaXPress, SDI one after another. The
    // finder and its thread delete themselves when the thread has finished.
    cameraLinkFinderThread = nullptr;
    if (!options.ignoreCameraLink) {
        auto* finder = new QuarnCommon::FindCameraLinkCameras(options.multiThreaded, options.maxBaudRate,
                                                              options.reverseCameraLinkPorts,
                                                              options.ignoredCameraLinkPorts);
        cameraLinkFinderThread = startFinderThread(finder, QuarnCommon::CameraClass::CameraLink);
    }
    coaXPressFinderThread = nullptr;
    if (!options.ignoreCoaXPress)
        coaXPressFinderThread = startFinderThread(new QuarnCommon::FindCXPCameras(options.multiThreaded),
                                                  QuarnCommon::CameraClass::Cxp);
    sdiFinderThread = nullptr;
    if (!options.ignoreSdi)
        sdiFinderThread = startFinderThread(new QuarnCommon::FindSDICameras(options.multiThreaded),
                                            QuarnCommon::CameraClass::Sdi);

    // With every link ignored, no finder runs and the summary is shown at once.
    if (!pendingFinders.empty()) {
        searchIconFrame = 1;
        statusBarWidget->setIcon(":/icons/restore_status_1.ico");
        statusBarWidget->setIconVisible(true);
        searchTimer.start(100);
    } else {
        showFindSummary();
    }
}

// Registers the link's class in pendingFinders before deciding whether to start the thread. It
// starts at once for Camera Link, in multi-threaded mode, or when it is the only pending one. For
// example, with Camera Link ignored and single-threaded, CoaXPress starts here and SDI waits for
// onFindFinished.
template <typename Finder>
QThread* MainWindow::startFinderThread(Finder* finder, QuarnCommon::CameraClass cameraClass)
{
    auto* thread = new QThread;
    finder->moveToThread(thread);
    connect(thread, &QThread::started, finder, &Finder::find);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Thread and finder are deleted only after the thread ends. onFindFinished starts only threads
    // of classes still pending, which have not run yet, so their stored pointers are still valid
    // then.
    connect(thread, &QThread::finished, finder, &QObject::deleteLater);
    connect(finder, &Finder::sigCameraFound, this, &MainWindow::insertNewCameraInCameraList);
    connect(finder, &Finder::sigFinished, this, &MainWindow::onFindFinished);
    // The same signal both updates the pending set and stops the thread's event loop.
    connect(finder, &Finder::sigFinished, thread, &QThread::quit);
    pendingFinders.insert(cameraClass);
    if (cameraClass == QuarnCommon::CameraClass::CameraLink || options.multiThreaded ||
        pendingFinders.size() == 1)
        thread->start();
    return thread;
}

void MainWindow::insertNewCameraInCameraList(QuarnCommon::CameraPort::Handle camera)
{
    // An empty handle from a finder is dropped.
    if (!camera)
        return;
    QMutexLocker lock(&camerasMutex);
    for (const QuarnCommon::CameraPort::Handle& known : std::as_const(cameras)) {
        // The same camera seen on two ports is kept once, on the first port that reported it; the
        // later report is only logged.
        if (known->getSerialNumber() == camera->getSerialNumber()) {
            COMMON_LOG(5, "Ignoring camera \"" + camera->getDescription() + "\" on port \"" +
                              camera->getPortName() + "\"");
            COMMON_LOG(5, "This camera has already been found on port \"" + known->getPortName() + "\"");
            return;
        }
    }
    cameras.append(camera);
    tableOutOfDate = true;
}

void MainWindow::onFindFinished(QuarnCommon::CameraClass cameraClass)
{
    QMutexLocker lock(&camerasMutex);
    // Removes the finished class. The last one to finish ends the pass; otherwise, in
    // single-threaded mode, the next link starts, CoaXPress before SDI.
    pendingFinders.erase(cameraClass);
    if (pendingFinders.empty()) {
        showFindSummary();
        return;
    }
    if (options.multiThreaded)
        return;
    if (pendingFinders.count(QuarnCommon::CameraClass::Cxp) && coaXPressFinderThread)
        coaXPressFinderThread->start();
    else if (pendingFinders.count(QuarnCommon::CameraClass::Sdi) && sdiFinderThread)
        sdiFinderThread->start();
}

void MainWindow::onTimeout()
{
    statusBarWidget->setMessage(QString("Searching for Quarn cameras (%1)").arg(cameras.size()), 0);
    // Cycles the icon through frames 1, 2, 3, 4 and back to 1.
    searchIconFrame = searchIconFrame >= 4 ? 1 : searchIconFrame + 1;
    statusBarWidget->setIcon(QString(":/icons/restore_status_%1.ico").arg(searchIconFrame));
}

void MainWindow::onRefresh()
{
    // The wait cursor lasts only while startFind sets the search going; the search's own override
    // cursor lasts until the summary.
    WaitCursor wait(Qt::WaitCursor);
    startFind();
}

void MainWindow::showFindSummary()
{
    // Ends a search pass. It is reached either from the last onFindFinished or straight from
    // startFind when no link was searched.
    searchTimer.stop();
    const int found = cameras.size();
    statusBarWidget->setMessage("Found " + QString::number(found) + " camera(s)", 2000);
    statusBarWidget->setIcon(found > 0 ? ":/icons/status_good.ico" : ":/icons/status_warning.ico");
    QApplication::processEvents();
    populateTable();
    updateUpdateButton();
    statusBarWidget->setMessage("Ready", 0);
    if (searchCursorSet) {
        QApplication::restoreOverrideCursor();
        searchCursorSet = false;
    }
    statusBarWidget->setIconVisible(false);
    toolBar->setEnabled(true);
    browseButton->setEnabled(true);
    // A close asked for during the search runs from the event loop after this returns. By then
    // pendingFinders is empty and the timer has stopped, so closeEvent accepts it.
    if (closeAfterSearch)
        QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::populateTable()
{
    QMutexLocker lock(&camerasMutex);
    // Nothing changed since the last build, so the existing rows, with their ticks and status
    // texts, are kept.
    if (!tableOutOfDate)
        return;
    cameraTable->clearContents();
    cameraTable->setRowCount(cameras.size());
    for (int i = 0; i < cameras.size(); ++i) {
        const QuarnCommon::CameraPort::Handle& camera = cameras[i];
        auto* model = new QTableWidgetItem(camera->getModelName());
        // The camera's index is stored so that cameraAtRow still finds it after the sort below.
        model->setData(Qt::UserRole, i);
        model->setFlags(Qt::ItemIsEnabled);
        model->setIcon(QIcon(":/icons/camera.ico"));
        model->setToolTip("Port: " + camera->getPortName() + " (" +
                          QuarnCommon::interfaceTypeName(camera->getInterfaceType()) + ")");
        cameraTable->setItem(i, ModelColumn, model);
        cameraTable->setItem(i, SerialColumn, new QTableWidgetItem(camera->getSerialNumber()));
        auto* firmware = new QTableWidgetItem(
            QString("%1").arg(qulonglong(camera->getFirmwareVersion()), 2, 16, QChar('0')).toUpper());
        firmware->setTextAlignment(Qt::AlignCenter);
        cameraTable->setItem(i, FirmwareColumn, firmware);
        auto* update = new UpdateWidget;
        connect(update, &UpdateWidget::sigStateChanged, this, &MainWindow::onStateChanged_UpdateWidget);
        cameraTable->setCellWidget(i, UpdateColumn, update);
        cameraTable->setCellWidget(i, StatusColumn, new StatusWidget("Ready for update"));
    }
    // Each new row starts unticked. Its status and whether it can be ticked come from rowFit
    // against the chosen file.
    updateRowState();
    cameraTable->resizeColumnsToContents();
    cameraTable->resizeRowsToContents();
    cameraTable->sortItems(ModelColumn, Qt::AscendingOrder);
    tableOutOfDate = false;
}

void MainWindow::onStateChanged_UpdateWidget()
{
    updateUpdateButton();
}

void MainWindow::setPollPause(PollPause pause)
{
    pollPause = std::move(pause);
}

// When no duration function is set, the run's time comes from its own stopwatch.
void MainWindow::setRunDuration(std::function<double()> seconds)
{
    runDuration = std::move(seconds);
}

void MainWindow::setWriterFactory(WriterFactory factory)
{
    // An empty factory restores makeWriter, so writerFactory can always be called.
    writerFactory = factory ? std::move(factory) : WriterFactory(&MainWindow::makeWriter);
}

std::unique_ptr<FirmwareWriter> MainWindow::makeWriter(int model, const quint32* fpgaData,
                                                       quint32 fpgaPageCount, const uchar* xmlData,
                                                       quint32 xmlSize, const QString& xmlFileName,
                                                       QuarnCommon::CameraPort::Handle camera)
{
    // Default factory. The FirmwareWriter constructor may throw, and onClicked_Update catches that
    // before any thread starts.
    return std::make_unique<FirmwareWriter>(model, fpgaData, fpgaPageCount, xmlData, xmlSize, xmlFileName,
                                            std::move(camera));
}

void MainWindow::onClicked_Update()
{
    // The file is read once; the check, the header comparison and every
    // writer use these same bytes, so a file changed after it was chosen is
    // either refused here or written exactly as checked.
    QFile file(firmwareFileLabel->text());
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage("Cannot open selected firmware file!", 0);
        return;
    }
    QByteArray fileData;
    // A file outside the size limits leaves fileData empty, so the check below refuses it by its
    // size.
    if (file.size() >= firmwareFileMinimumSize && file.size() <= firmwareFileMaximumSize)
        fileData = file.readAll();
    file.close();
    const auto* bytes = reinterpret_cast<const uchar*>(fileData.constData());
    const auto size = quint64(fileData.size());
    quint64 trailerOffset = 0;
    std::optional<FirmwareImageLayout> layout;
    QString reason;
    // The checks run in order, and the first failure gives the logged reason: the whole-file
    // check, the header saved when the file was chosen, then the split into parts.
    if (verifyFirmwareImage(bytes, size, &trailerOffset) != FirmwareFileValid)
        reason = "the file no longer passes its check";
    else if (std::memcmp(bytes, firmwareHeader.bytes.data(), firmwareHeaderSize) != 0)
        reason = "the file's header differs from the one checked when the file was chosen";
    else
        layout = splitFirmwareImage(bytes, size, trailerOffset, &reason);
    if (!layout) {
        COMMON_LOG(7, firmwareFileLabel->text() + ": " + reason);
        showMessage("The selected file is not a valid Quarn firmware file!", 0);
        return;
    }
    const int model = int(layout->model);
    // fpgaData and xmlData point into fileData. It stays alive until this function returns, and
    // every writer is deleted before then.
    const auto* fpgaData = reinterpret_cast<const quint32*>(bytes + layout->fpgaOffset);
    // Null when the file carries no XML description, which the writer reads as nothing to write
    // there.
    const uchar* xmlData = layout->xmlSize ? bytes + layout->xmlOffset : nullptr;

    // Threads and writers of the run, by camera index: writers start in
    // ascending index order, whatever the rows' order.
    std::map<int, QThread*> threads;
    std::map<int, FirmwareWriter*> writers;
    // Deletes writers and threads that were never started. Used when the run is given up before it
    // begins.
    auto dropAll = [&] {
        for (auto& [index, writer] : writers)
            delete writer;
        for (auto& [index, thread] : threads)
            delete thread;
        writers.clear();
        threads.clear();
    };
    try {
        for (int row = 0; row < cameraTable->rowCount(); ++row) {
            const UpdateWidget* update = updateWidgetAt(row);
            if (!update || !update->isChecked())
                continue;
            const int index = cameraTable->item(row, ModelColumn)->data(Qt::UserRole).toInt();
            const QuarnCommon::CameraPort::Handle camera = cameraAtRow(row);
            // A ticked row whose camera has no handle, or whose model differs from the file's, is
            // skipped without a writer.
            if (!camera || camera->getModelId() != model)
                continue;
            std::unique_ptr<FirmwareWriter> writer =
                writerFactory(model, fpgaData, layout->pageCount, xmlData, quint32(layout->xmlSize),
                              layout->xmlFileName, camera);
            auto* thread = new QThread;
            writer->moveToThread(thread);
            // The writer's run() starts with the thread, and its sigFinished ends the thread. The
            // poll loop below watches isRunning for that end.
            connect(thread, &QThread::started, writer.get(), &FirmwareWriter::run);
            connect(writer.get(), &FirmwareWriter::sigFinished, thread, &QThread::quit);
            threads[index] = thread;
            // Ownership passes to the map. The poll loop deletes the writer once its thread has
            // stopped; dropAll deletes it if the run never starts.
            writers[index] = writer.release();
            statusWidgetAt(row)->setText("Update pending");
        }
    } catch (const Common::GeneralException& e) {
        // No writer was started; the window stays as it was before the click.
        dropAll();
        showMessage(QString::fromUtf8(e.message()), 0);
        updateRowState();
        return;
    }
    // Either nothing was ticked, or every ticked row was skipped above.
    if (writers.empty()) {
        showMessage("No cameras are selected for update", 0);
        return;
    }

    const unsigned writerCount = unsigned(writers.size());
    const QString confirmation =
        "You are about to update the firmware on " + QString::number(writerCount) + " camera" +
        (writerCount == 1 ? "" : "s") + ".\n\n" +
        "NOTE: As part of the update, all user sets will be reset to the factory default configuration!\n\n"
        "THIS OPERATION MUST BE ALLOWED TO COMPLETE SUCCESSFULLY!\n\n"
        "IF THE UPDATE DOES NOT COMPLETE SUCCESSFULLY FOR ANY REASON ...\n\n"
        "   1. DO NOT REMOVE POWER FROM THE CAMERA(S)!!\n"
        "   2. CHECK THAT ALL CAMERA CABLES ARE SECURELY CONNECTED.\n"
        "   3. RESTART THE SOFTWARE AND TRY AGAIN.\n\n"
        "If power is cycled on a camera after an unsuccessful update, the camera may no longer function and "
        "you "
        "might have to return it to Norvale at your expense for repair.\n\n"
        "Are you sure you wish to continue with the firmware update?";
    // No is the default button. Declining resets the ticked rows' texts and drops every writer
    // unstarted.
    if (QMessageBox::warning(this, "User Confirmation", confirmation, QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No) != QMessageBox::Yes) {
        for (int row = 0; row < cameraTable->rowCount(); ++row) {
            const UpdateWidget* update = updateWidgetAt(row);
            if (update && update->isChecked())
                statusWidgetAt(row)->setText("Camera ready for update");
        }
        dropAll();
        return;
    }

    statusBarWidget->setMessage("Updating Firmware", 0);
    // Disables Browse, Update, the tool bar and every check box, so no search can clear cameras or
    // rows while the run lasts.
    setControlsEnabled(false);
    // While set, closeEvent refuses to close the window.
    updating = true;
    unsigned finishedCount = 0;
    bool allSucceeded = true;
    // Whether a camera that failed may have had part of its flash written,
    // and whether any camera of the run may have, one that completed
    // included.
    bool flashTouchedByFailure = false;
    bool flashTouchedByAny = false;
    Common::Stopwatch stopwatch;

    // Camera indexes are mapped to their current row each time, because the sort separated rows
    // from indexes.
    auto statusOfCamera = [this](int index) { return statusWidgetAt(rowOfCamera(cameras[index])); };
    StatusWidget detached(QString{});
    // Multi-threaded mode starts every writer in one pass. Otherwise each pass starts only the
    // lowest remaining index and polls until it ends, so cameras are updated one after another.
    while (!threads.empty()) {
        std::set<int> running;
        for (auto& [index, thread] : threads) {
            if (StatusWidget* status = statusOfCamera(index))
                status->setText("Updating firmware");
            thread->start();
            running.insert(index);
            if (!options.multiThreaded)
                break;
        }
        for (;;) {
            // Multi-threaded mode shows the slowest running camera, starting from 100 and taking
            // the minimum. Single-threaded mode shows the run's share: with 3 writers, 1 finished
            // and the current one at 50 %, 100/3 + 50/3 = 50.
            double figure = options.multiThreaded ? 100 : 0;
            bool anyRunning = false;
            std::set<int> finished;
            for (int index : running) {
                QThread* thread = threads[index];
                FirmwareWriter* writer = writers[index];
                // Every camera of the run keeps its row: the controls that
                // start a search stay disabled while the run lasts.
                StatusWidget* status = statusOfCamera(index);
                if (!status) {
                    // Never happens: a run without a row is still counted.
                    status = &detached;
                }
                if (thread->isRunning()) {
                    anyRunning = true;
                    const double q = writer->progress();
                    if (options.multiThreaded)
                        figure = std::min(figure, q);
                    else
                        figure = finishedCount * (1.0 / writerCount) * 100 + q * (1.0 / writerCount);
                    status->setText(QString("Updating firmware %1%").arg(q, 0, 'f', 1));
                    status->setProgress(q);
                    // Keeps the window painting and delivers user events, including close
                    // attempts, which showCloseRefusal answers without blocking.
                    QApplication::processEvents();
                } else {
                    // Each writer is counted once, because it leaves running right after this
                    // pass.
                    ++finishedCount;
                    // Read only once the thread has stopped, when both flags are final.
                    flashTouchedByAny = flashTouchedByAny || writer->flashTouched();
                    if (!writer->succeeded()) {
                        status->setText("Update failed!");
                        allSucceeded = false;
                        flashTouchedByFailure = flashTouchedByFailure || writer->flashTouched();
                    } else {
                        status->setText("Update complete!");
                        status->setProgress(0);
                    }
                    finished.insert(index);
                }
            }
            // Removed after the loop over running, so that the set is not changed while it is
            // being walked. Each thread here has stopped before it is deleted.
            for (int index : finished) {
                running.erase(index);
                delete threads[index];
                delete writers[index];
                threads.erase(index);
                writers.erase(index);
            }
            // Without a running writer the figure is the share of the run
            // that is done: between two cameras, and 100 at the end.
            if (!anyRunning)
                figure = finishedCount * 100.0 / writerCount;
            // The figure is truncated, so 99.9 shows as 99 until the run ends.
            const QString text = QString("Updating firmware %1%").arg(int(figure));
            statusBarWidget->setMessage(text, 0);
            setWindowTitle(QApplication::applicationName() + " - " + text);
            if (!anyRunning)
                break;
            // An injected pause replaces the 500 ms sleep between polls.
            if (pollPause)
                pollPause(500);
            else
                QThread::msleep(500);
        }
    }

    updating = false;
    const double seconds = runDuration ? runDuration() : stopwatch.elapsedSeconds();
    // The refusal was about the run that has ended; its result comes next.
    if (closeRefusal)
        closeRefusal->close();
    // Rounded to whole seconds: 125.6 s gives 126, shown as "2 min, 6 sec".
    const qint64 whole = qint64(seconds + 0.5);
    const QString minutes = QString::number(whole / 60);
    const QString rest = QString::number(whole % 60);
    QString message;
    if (allSucceeded) {
        statusBarWidget->setMessage("Update complete", 0);
        message = "Firmware update complete! (" + minutes + " min, " + rest + " sec)\n\n" +
                  "Cycle power on all cameras to complete the update";
    } else {
        statusBarWidget->setMessage("Update failed", 0);
        // A camera whose flash was never touched starts as before after a
        // power cycle, and one the update left at another rate, or busy
        // with a change of rate past every search, is found again only
        // after one. A camera that completed needs one all the same.
        QString powerCycle;
        // Three cases: a failed camera whose flash was touched, no camera touched at all, or only
        // cameras that completed touched.
        if (flashTouchedByFailure)
            powerCycle = "DO NOT CYCLE POWER on the cameras!!!\n\n";
        else if (!flashTouchedByAny)
            powerCycle = "No firmware was written to the cameras: cycling their power is safe, and brings "
                         "back a camera that no search finds.\n\n";
        else
            powerCycle = "No firmware was written to the cameras that failed: cycling their power is safe, "
                         "and brings back a camera that no search finds. Cycle power on the updated "
                         "cameras to complete their update.\n\n";
        message = "Firmware update failed (" + minutes + " min, " + rest + " sec)!\n\n" +
                  "Check the log file for more details...\n" + QuarnCommon::getLogFolder() +
                  "/quarn_isp_log.txt\n\n" + powerCycle +
                  "Please check all camera cable connections, re-start the Firmware Updater and try again";
    }
    showMessage(message, 2);
    setWindowTitle(QApplication::applicationName());
    statusBarWidget->setMessage("Ready", 0);
    // Clears every row's bar, including those of failed cameras, whose bars were left at their
    // last value.
    for (int row = 0; row < cameraTable->rowCount(); ++row) {
        if (StatusWidget* status = statusWidgetAt(row))
            status->setProgress(0);
    }
    // Rows become tickable again only as rowFit allows, and rows that still fit keep their ticks.
    setControlsEnabled(true);
}

// Toggles between the camera page and the log. Rescanning is disabled while the log shows. The
// window's size is saved and restored, while its position is kept across each resize.
void MainWindow::onShowLog()
{
    if (pages->currentIndex() == 0) {
        pages->setCurrentIndex(1);
        refreshAction->setEnabled(false);
        showLogAction->setToolTip("View cameras");
        logViewer->refresh();
        const QPoint place = pos();
        savedWindowSize = size();
        resize(800, 600);
        move(place);
    } else {
        pages->setCurrentIndex(0);
        refreshAction->setEnabled(true);
        showLogAction->setToolTip("View log");
        const QPoint place = pos();
        resize(savedWindowSize);
        move(place);
    }
}

// Each resize of a normal window re-centres it in its screen's free area. For example, a 640 by
// 480 window in a 1920 by 1040 area moves to (640, 280).
void MainWindow::resizeEvent(QResizeEvent* event)
{
    if (isMaximized() || isMinimized())
        return;
    const QScreen* where = screen();
    if (!where)
        return;
    const QRect area = where->availableGeometry();
    move(area.left() + (area.width() - event->size().width()) / 2,
         area.top() + (area.height() - event->size().height()) / 2);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // During an update run the close is refused and a warning is shown instead.
    if (updating) {
        showCloseRefusal();
        event->ignore();
        return;
    }
    // isSearching is checked after updating, so a search can delay a close only when no run is
    // going on.
    if (isSearching()) {
        // The search threads are still at work; the window closes when the
        // pass has ended, so no running thread outlives its owner.
        closeAfterSearch = true;
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::showCloseRefusal()
{
    // The update run's poll loop delivers this event: a box with an event
    // loop of its own would hold the loop, so the progress would stand still
    // and the run's end and duration wait for the box, while the writers go
    // on. The box is modal to the window but returns at once.
    if (closeRefusal && closeRefusal->isVisible()) {
        closeRefusal->raise();
        closeRefusal->activateWindow();
        return;
    }
    closeRefusal =
        new QMessageBox(QMessageBox::Warning, windowTitle(), closeRefusedText, QMessageBox::Ok, this);
    // The box deletes itself when dismissed. open() shows it window-modal and returns at once,
    // unlike exec().
    closeRefusal->setAttribute(Qt::WA_DeleteOnClose);
    closeRefusal->open();
}

// Scans the process environment for the exact "QUARN_PATH_X64=" prefix and stops at the first
// match. An empty value counts as unset, and a value X gives the folder "X/Firmware", which must
// exist.
QString MainWindow::firmwareFolder()
{
    const QString variable = "QUARN_PATH_X64";
    QString folder;
    const QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
    for (const QString& entry : environment) {
        if (!entry.startsWith(variable + "="))
            continue;
        const QString value = entry.mid(variable.size() + 1);
        if (!value.isEmpty())
            folder = value + "/Firmware";
        break;
    }
    if (folder.isEmpty())
        COMMON_THROW("The \"" + variable + "\" environment variable is not set or is invalid.");
    if (!QDir(folder).exists())
        COMMON_THROW("The firmware sub-folder does not exist in the Quarn installation folder.");
    return folder;
}

bool MainWindow::checkFirmwareFile(const QString& path)
{
    try {
        // One pass over the file: its check, its header and the part after
        // the page records, in constant memory however long the file is.
        QFile file(path);
        // This open only tests that the file is readable; readFirmwareFile opens it again by its
        // path.
        if (!file.open(QIODevice::ReadOnly))
            COMMON_THROW("The selected file cannot be opened!");
        const FirmwareFileContents contents = readFirmwareFile(path);
        if (contents.check != FirmwareFileValid)
            COMMON_THROW("The selected file is not a valid Quarn firmware file!");
        const QByteArray& headerBytes = contents.headerBytes;
        if (headerBytes.size() != firmwareHeaderSize)
            COMMON_THROW("The file brand could not be read!");
        const FirmwareFileHeader header =
            FirmwareFileHeader::fromBytes(reinterpret_cast<const uchar*>(headerBytes.constData()));
        // Header fields are checked in order: brand id, a known model id, then a brand version
        // that must be 0.
        if (header.brandId() != firmwareBrandId)
            COMMON_THROW("The file brand Id (" + QString::number(header.brandId()) + ") is NOT valid!");
        if (!QuarnCommon::isValidModelId(int(header.brandModel())))
            COMMON_THROW("The file brand model (" + QString::number(header.brandModel()) + ") is NOT valid!");
        if (header.brandVersion() != 0)
            COMMON_THROW("The file brand version (" + QString::number(header.brandVersion()) +
                         ") is invalid!");

        // The update run trusts the page count, the XML part and its name;
        // they must lie inside the file before the trailer, and the name must
        // fit the camera's XML location, before the file is accepted.
        const auto* afterPages = contents.afterPagesKept
                                     ? reinterpret_cast<const uchar*>(contents.afterPages.constData())
                                     : nullptr;
        QString reason;
        if (!splitFirmwareParts(header, afterPages, contents.trailerOffset, &reason)) {
            if (!reason.isEmpty())
                COMMON_LOG(7, path + ": " + reason);
            COMMON_THROW("The selected file is not a valid Quarn firmware file!");
        }
        // firmwareHeader changes only when every check has passed, so a refused file leaves the
        // previous choice in force.
        firmwareHeader = header;
        return true;
    } catch (const Common::GeneralException& e) {
        showMessage(QString::fromUtf8(e.message()), 0);
        return false;
    }
}

void MainWindow::onClicked_Browse()
{
    QString folder;
    try {
        // A missing variable or folder only loses the dialog's start folder.
        folder = firmwareFolder();
    } catch (const Common::GeneralException&) {
        // Already in the log; the dialog opens without a start folder.
    }
    const QString path = fileDialog(this, "Select Firmware File", folder, "Firmware Files (*.fpf)");
    if (path.isEmpty())
        return;
    if (!checkFirmwareFile(path))
        return;
    // The label holds the chosen path, which rowFit, updateUpdateButton and onClicked_Update all
    // read back.
    firmwareFileLabel->setText(path);
    updateRowState();
    updateUpdateButton();
}

// Returns nothing for a row without a camera. Otherwise it returns a status text and whether the
// row may be ticked, testing the path, that the file exists and opens, the model against
// firmwareHeader, and the camera's firmware, in that order.
std::optional<MainWindow::RowFit> MainWindow::rowFit(int row) const
{
    const QuarnCommon::CameraPort::Handle camera = cameraAtRow(row);
    if (!camera)
        return std::nullopt;
    const QString path = firmwareFileLabel->text();
    QFile file(path);
    if (path.isEmpty())
        return RowFit{"No firmware file selected", false};
    if (!file.exists())
        return RowFit{"Selected firmware cannot be found", false};
    if (!file.open(QIODevice::ReadOnly))
        return RowFit{"Selected firmware file cannot be opened", false};
    if (quint32(camera->getModelId()) != firmwareHeader.brandModel())
        return RowFit{"Selected firmware file is incompatible with camera model", false};
    if (camera->getModelId() == 34 && camera->getFirmwareVersion() < 2)
        return RowFit{"Current firmware does not support field updates", false};
    return RowFit{"Camera ready for update", true};
}

// Each row is first disabled and unticked, then enabled with its earlier tick only when rowFit
// allows it. A row without a camera, or whose camera throws, stays disabled with its old status
// text.
void MainWindow::updateRowState()
{
    for (int row = 0; row < cameraTable->rowCount(); ++row) {
        UpdateWidget* update = updateWidgetAt(row);
        StatusWidget* status = statusWidgetAt(row);
        if (!update || !status)
            continue;
        const bool wasChecked = update->isChecked();
        update->setEnabled(false);
        update->setChecked(false);
        try {
            const std::optional<RowFit> fit = rowFit(row);
            if (!fit)
                continue;
            status->setText(fit->text);
            if (fit->selectable) {
                update->setEnabled(true);
                update->setChecked(wasChecked);
            }
        } catch (const Common::GeneralException&) {
            // This camera stays unselectable; the others are still checked.
        }
    }
}
