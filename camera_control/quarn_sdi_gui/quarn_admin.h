#pragma once

#include "quarn_common/camera_port.h"

#include <QMainWindow>

#include <vector>

class QListWidget;
class QPushButton;

// The administration window of quarn_sdi_ctrl ("-a"): lists the SDI cameras
// found once, at construction, and rewrites the selected camera's gamma
// tables and LUTs in its serial flash, then resets it. GUI thread only; the
// flash writers let the event loop run, so "Update" stays disabled meanwhile.
class QuarnAdmin : public QMainWindow
{
    Q_OBJECT
public:
    QuarnAdmin();
    ~QuarnAdmin() override;

public slots:
    void onClicked_Update();
    void insertNewCameraInCameraList(QuarnCommon::CameraPort::Handle camera);

private:
    void findCameras();
    QString updateTables(const QuarnCommon::CameraPort::Handle& camera);

    QListWidget* cameraList = nullptr;
    QPushButton* updateButton = nullptr;
    std::vector<QuarnCommon::CameraPort::Handle> cameras;
};
