#include "camera_control/quarn_sdi_gui/main_window.h"

#include "Common/gui/log_viewer.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>

QuarnCameraControl::QuarnCameraControl(const QString& logFilePath) : QMainWindow(nullptr)
{
    setWindowIcon(QIcon(":/images/icons/app.ico"));
    setWindowTitle(QApplication::applicationName() + " " + QApplication::applicationVersion());

    QString serialNumber;
    int controlWidget = 0;
    {
        QSettings settings;
        restoreGeometry(settings.value("Geometry").toByteArray());
        serialNumber = settings.value("SerialNumber", QString()).toString();
        controlWidget = static_cast<int>(settings.value("ControlWidget", 0).toUInt());
    }

    auto* toolBar = new QToolBar;
    toolBar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, toolBar);
    refreshAction = toolBar->addAction(QIcon(":/images/icons/refresh.ico"), "Refresh", this,
                                       &QuarnCameraControl::onClicked_Refresh);
    refreshAction->setToolTip("Rescan for cameras");
    logAction = toolBar->addAction(QIcon(":/images/icons/log.ico"), "Log", this,
                                   &QuarnCameraControl::onClicked_ShowLog);
    logAction->setToolTip("View log");
    logAction->setCheckable(true);

    pages = new QStackedWidget;
    setCentralWidget(pages);
    panel = new QuarnSdiGui(false, serialNumber, controlWidget, statusBar());
    pages->addWidget(panel);
    logViewer = new Gui::LogViewer(QStringList() << logFilePath, QStringList());
    pages->addWidget(logViewer);

    connect(panel, &QuarnSdiGui::sigCameraChanged, this, &QuarnCameraControl::onCameraChanged);
    connect(panel, &QuarnSdiGui::sigControlWidgetChanged, this, &QuarnCameraControl::onControlWidgetChanged,
            Qt::QueuedConnection);
    connect(panel, &QuarnSdiGui::sigSetUpdatedEnabled, this, &QuarnCameraControl::onSetUpdatedEnabled);
    connect(panel, &QuarnSdiGui::sigBusy, this, &QuarnCameraControl::onBusy);
    onControlWidgetChanged();
}

QuarnCameraControl::~QuarnCameraControl() = default;

void QuarnCameraControl::onControlWidgetChanged()
{
    QSettings().setValue("ControlWidget", static_cast<int>(panel->currentControlWidget()));
    if (isMaximized())
        return;
    // The window is first made to fit its page. Once shown it only grows
    // where a page needs more: the page buttons stay where they are, under
    // the mouse, as the user goes from page to page.
    const QSize page(sizeHint().width(), minimumSize().height());
    resize(isVisible() ? size().expandedTo(page) : page);
}

void QuarnCameraControl::onCameraChanged()
{
    QSettings().setValue("SerialNumber", panel->serialNumber());
}

void QuarnCameraControl::onSetUpdatedEnabled(bool enabled)
{
    setUpdatesEnabled(enabled);
}

void QuarnCameraControl::onBusy(bool busy)
{
    // During an upload a rescan would drop the busy camera and select
    // another, and the log page's way back would enable "Refresh" again.
    logAction->setEnabled(!busy);
    refreshAction->setEnabled(!busy && pages->currentWidget() == panel);
}

void QuarnCameraControl::onClicked_Refresh()
{
    panel->refresh();
}

void QuarnCameraControl::onClicked_ShowLog()
{
    if (pages->currentWidget() == panel) {
        pages->setCurrentWidget(logViewer);
        refreshAction->setEnabled(false);
        logAction->setToolTip("View camera controls");
        logViewer->refresh();
        savedWidth = width();
        savedHeight = height();
        resize(800, 600);
    } else {
        pages->setCurrentWidget(panel);
        refreshAction->setEnabled(true);
        logAction->setToolTip("View log");
        resize(savedWidth, savedHeight);
    }
}

void QuarnCameraControl::closeEvent(QCloseEvent* event)
{
    // A camera left in direct lens control would listen at 19 200 baud and
    // pass everything to its lens until it is switched off.
    panel->endDirectLensControl();
    QMainWindow::closeEvent(event);
}

void QuarnCameraControl::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    QSettings().setValue("Geometry", saveGeometry());
}

void QuarnCameraControl::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    QSettings().setValue("Geometry", saveGeometry());
}
