/*
 * Administration window that finds the SDI cameras once, lists each with a status icon, and
 * reprograms the selected camera's flash tables. The constructor builds the widgets and runs
 * findCameras, whose search reports each camera through insertNewCameraInCameraList into
 * `cameras`. The list rows are added in that vector's order, so a row number picks its handle.
 * onClicked_Update takes the selected row's handle and runs updateTables, which identifies the
 * camera, writes the gamma tables and LUTs through a flash writer reporting to the status bar, and
 * resets the camera; a failure comes back as text for a box.
 */
#include "camera_control/quarn_sdi_gui/quarn_admin.h"

#include "Common/common/general_exception.h"
#include "Common/gui/wait_cursor.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"
#include "quarn_common/find_sdi_cameras.h"
#include "quarn_common/flash_access.h"
#include "quarn_common/quarn_models.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    // Texts may carry a model name from the camera: never read as markup.
    QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

QuarnAdmin::QuarnAdmin() : QMainWindow(nullptr)
{
    setWindowTitle(QApplication::applicationName());
    setWindowIcon(QIcon(":/images/icons/app.ico"));
    // Title and close button only, with no minimise or maximise buttons.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel("Choose a camera and press update to re-program the Gamma tables and LUTs"));
    cameraList = new QListWidget;
    cameraList->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(cameraList);
    updateButton = new QPushButton("Update");
    updateButton->setToolTip("Program Gamma tables and LUTs");
    layout->addWidget(updateButton);
    setCentralWidget(central);
    setStatusBar(new QStatusBar);

    findCameras();
    // With no camera found there is nothing to update. findCameras enables the button at its end,
    // so the state is set again here.
    updateButton->setEnabled(!cameras.empty());
    connect(updateButton, &QPushButton::clicked, this, &QuarnAdmin::onClicked_Update);
}

QuarnAdmin::~QuarnAdmin() = default;

void QuarnAdmin::findCameras()
{
    WaitCursor wait(Qt::WaitCursor);
    updateButton->setEnabled(false);
    // This lets the wait cursor and the disabled button paint before the search blocks the GUI
    // thread.
    QCoreApplication::processEvents();
    cameras.clear();
    {
        // The search lives only in this block. Its signal fills `cameras` while find() runs, and
        // it is destroyed, with its connection, before the list is built.
        QuarnCommon::FindSDICameras search(false);
        connect(&search, &QuarnCommon::FindSDICameras::sigCameraFound, this,
                &QuarnAdmin::insertNewCameraInCameraList);
        search.find();
    }
    // Rows follow the order of `cameras`, so row n is cameras[n]; onClicked_Update relies on this.
    cameraList->clear();
    for (const auto& camera : cameras) {
        const bool good =
            isGoodStatusWord(camera->getModelName(), static_cast<unsigned>(camera->getErrorStatus()));
        cameraList->addItem(new QListWidgetItem(
            QIcon(good ? ":/images/icons/status_good.ico" : ":/images/icons/status_error.ico"),
            camera->getModelName() + " " + camera->getSerialNumber()));
    }
    updateButton->setEnabled(true);
}

void QuarnAdmin::insertNewCameraInCameraList(QuarnCommon::CameraPort::Handle camera)
{
    cameras.push_back(std::move(camera));
}

QString QuarnAdmin::updateTables(const QuarnCommon::CameraPort::Handle& camera)
{
    try {
        camera->synchronize();
        QString model;
        QString serial;
        QString version;
        camera->sendCommand("cam", &model, true);
        // The flash writer's factory tells the model series by the serial
        // number's first characters, which the camera port keeps upper-cased.
        camera->sendCommand("ser", &serial, true);
        serial = serial.toUpper();
        camera->sendCommand("ver", &version, true);
        bool ok = false;
        // The version reply is read as hexadecimal, and an unreadable reply becomes firmware 0.
        unsigned firmware = version.toUInt(&ok, 16);
        if (!ok)
            firmware = 0;
        // The tables are laid out for 528-byte flash pages; the 12M family's
        // flash has 256-byte pages, so nothing is sent to such a camera.
        if (QuarnCommon::is12MFamilyModel(model))
            COMMON_THROW(QString("The gamma tables and LUTs of a \"%1\" cannot be programmed here: its flash "
                                 "has 256-byte pages")
                             .arg(model));
        // The flash writer is given this window's status bar for its progress messages.
        const auto flash = QuarnCommon::FlashAccess::create(camera, model, serial, firmware, statusBar());
        // Order of writes: the full, black and white gamma tables, then the LUTs. The reset is
        // sent only after all of them, because any failure throws past it.
        flash->writeFullGammaTables();
        flash->writeBlackGammaTables();
        flash->writeWhiteGammaTables();
        flash->writeLuts();
        statusBar()->showMessage("Reseting camera", 0);
        camera->sendCommand("rst", nullptr, true);
    } catch (const Common::GeneralException& e) {
        // Any failure (synchronize, a command, the 12M check or the writer) ends here as its
        // message. An empty string means success.
        return QString::fromUtf8(e.message());
    }
    return QString();
}

void QuarnAdmin::onClicked_Update()
{
    const QList<QListWidgetItem*> selected = cameraList->selectedItems();
    if (selected.size() != 1) {
        showBox(this, QMessageBox::Warning, "No camera is selected");
        return;
    }
    // The selected row names the camera: the current row can differ from it.
    const int row = cameraList->row(selected.front());
    // A row without a matching handle does nothing rather than index past the vector.
    if (row < 0 || row >= static_cast<int>(cameras.size()))
        return;
    const QuarnCommon::CameraPort::Handle camera = cameras[static_cast<std::size_t>(row)];

    QString error;
    {
        WaitCursor wait(Qt::WaitCursor);
        updateButton->setEnabled(false);
        QCoreApplication::processEvents();
        // This runs inside the wait cursor's scope, so the cursor is restored before the result
        // box opens.
        error = updateTables(camera);
    }
    if (error.isEmpty())
        showBox(this, QMessageBox::Information, "Tables updated!");
    else
        showBox(this, QMessageBox::Critical, QString("Tables not updated!\n\n%1").arg(error));
    // Clears the last progress or reset message the writer left on the bar.
    statusBar()->clearMessage();
    updateButton->setEnabled(true);
}
