#pragma once

#include <QMainWindow>

class QAction;
class QStackedWidget;
class QuarnSdiGui;

namespace Gui {
class LogViewer;
}

// The main window of quarn_sdi_ctrl: a tool bar with "Refresh" and "Log" over
// a stack of the control panel (page 0) and the log page (page 1). It keeps
// its geometry, the last camera's serial number and the last control page in
// the user's settings between runs. GUI thread only.
class QuarnCameraControl : public QMainWindow
{
    Q_OBJECT
public:
    explicit QuarnCameraControl(const QString& logFilePath);
    ~QuarnCameraControl() override;

    QuarnSdiGui* controlPanel() const { return panel; }

public slots:
    void onControlWidgetChanged();
    void onCameraChanged();
    void onSetUpdatedEnabled(bool enabled);
    void onBusy(bool busy);
    void onClicked_Refresh();
    void onClicked_ShowLog();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStackedWidget* pages = nullptr;
    QuarnSdiGui* panel = nullptr;
    Gui::LogViewer* logViewer = nullptr;
    QAction* refreshAction = nullptr;
    QAction* logAction = nullptr;
    int savedWidth = 0;
    int savedHeight = 0;
};
