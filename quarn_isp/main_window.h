#pragma once

#include "quarn_isp/command_line.h"
#include "quarn_isp/firmware_file.h"
#include "quarn_isp/firmware_writer.h"

#include "quarn_common/camera_port.h"

#include <QMainWindow>
#include <QMutex>
#include <QPointer>
#include <QRecursiveMutex>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class QAction;
class QCheckBox;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTableWidget;
class QThread;
class QToolBar;

namespace Gui {
class LogViewer;
class StatusBarWidget;
} // namespace Gui

// Check-box cell of a camera row: whether the camera takes part in the update.
class UpdateWidget : public QWidget
{
    Q_OBJECT

public:
    UpdateWidget();

    bool isChecked() const;
    void setChecked(bool checked);

signals:
    void sigStateChanged();

private:
    QCheckBox* checkBox;
};

// Status cell of a camera row: a text and, during an update, a progress bar.
class StatusWidget : public QWidget
{
public:
    explicit StatusWidget(const QString& text);

    void setText(const QString& text);
    QString text() const;
    void setProgress(double percent);

private:
    QLabel* label;
    QProgressBar* progressBar;
};

// quarn_isp's only window: the cameras found by the last search with their
// fit for the chosen firmware file, the file choice, the update button, a
// tool bar to rescan and to show the log page, and a status bar. Lives on the
// GUI thread; discovery threads reach it only through queued signals.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Shows the open-file dialog; tests put their own in its place.
    using FileDialog = std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                                             const QString& filter)>;

    MainWindow(const CommandLineOptions& options, QString logFilePath);
    ~MainWindow() override;

    void startFind();

    void setControlsEnabled(bool enabled);
    void updateUpdateButton();
    void showMessage(const QString& text, int kind);
    int rowOfCamera(const QuarnCommon::CameraPort::Handle& camera) const;

    static QString firmwareFolder();
    bool checkFirmwareFile(const QString& path);
    void updateRowState();

    void setFileDialog(FileDialog dialog);
    // The update run's pause between two polls, and the source of its
    // duration in seconds; tests put their own in place of the real ones.
    using PollPause = std::function<void(int milliseconds)>;
    void setPollPause(PollPause pause);
    void setRunDuration(std::function<double()> seconds);
    // Makes the update run's writers; tests wrap it to make one fail.
    using WriterFactory = std::function<std::unique_ptr<FirmwareWriter>(
        int model, const quint32* fpgaData, quint32 fpgaPageCount, const uchar* xmlData, quint32 xmlSize,
        const QString& xmlFileName, QuarnCommon::CameraPort::Handle camera)>;
    void setWriterFactory(WriterFactory factory);
    static std::unique_ptr<FirmwareWriter> makeWriter(int model, const quint32* fpgaData,
                                                      quint32 fpgaPageCount, const uchar* xmlData,
                                                      quint32 xmlSize, const QString& xmlFileName,
                                                      QuarnCommon::CameraPort::Handle camera);
    bool isUpdating() const { return updating; }
    void setUpdating(bool value) { updating = value; }
    bool isSearching() const;
    const FirmwareFileHeader& chosenFirmwareHeader() const { return firmwareHeader; }
    Gui::StatusBarWidget* statusWidget() const { return statusBarWidget; }

public slots:
    void insertNewCameraInCameraList(QuarnCommon::CameraPort::Handle camera);
    void onFindFinished(QuarnCommon::CameraClass cameraClass);
    void onClicked_Browse();
    void onStateChanged_UpdateWidget();
    void onClicked_Update();
    void onTimeout();
    void onRefresh();
    void onShowLog();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createUi();
    void showCloseRefusal();
    void showFindSummary();
    void populateTable();
    UpdateWidget* updateWidgetAt(int row) const;
    StatusWidget* statusWidgetAt(int row) const;
    QuarnCommon::CameraPort::Handle cameraAtRow(int row) const;
    // What the chosen file makes of a row's camera: its status text and
    // whether it can be selected for the update. None for a row without a
    // camera; throws when the camera cannot be asked.
    struct RowFit
    {
        QString text;
        bool selectable;
    };
    std::optional<RowFit> rowFit(int row) const;
    template <typename Finder>
    QThread* startFinderThread(Finder* finder, QuarnCommon::CameraClass cameraClass);

    CommandLineOptions options;
    QString logFilePath;
    QToolBar* toolBar = nullptr;
    QAction* refreshAction = nullptr;
    QAction* showLogAction = nullptr;
    QStackedWidget* pages = nullptr;
    QTableWidget* cameraTable = nullptr;
    QLabel* firmwareFileLabel = nullptr;
    QPushButton* browseButton = nullptr;
    QPushButton* updateButton = nullptr;
    QStatusBar* statusBar = nullptr;
    Gui::StatusBarWidget* statusBarWidget = nullptr;
    Gui::LogViewer* logViewer = nullptr;
    QSize savedWindowSize;
    bool updating = false;
    // The warning that refuses to close the window during an update, while
    // it is shown; the update run closes it when it ends.
    QPointer<QMessageBox> closeRefusal;
    FirmwareFileHeader firmwareHeader = FirmwareFileHeader::preset();
    QVector<QuarnCommon::CameraPort::Handle> cameras;
    bool tableOutOfDate = false;
    QRecursiveMutex camerasMutex;
    QTimer searchTimer;
    std::set<QuarnCommon::CameraClass> pendingFinders;
    QThread* cameraLinkFinderThread = nullptr;
    QThread* coaXPressFinderThread = nullptr;
    QThread* sdiFinderThread = nullptr;
    int searchIconFrame = 1;
    bool searchCursorSet = false;
    bool closeAfterSearch = false;
    FileDialog fileDialog;
    PollPause pollPause;
    std::function<double()> runDuration;
    WriterFactory writerFactory;
};
