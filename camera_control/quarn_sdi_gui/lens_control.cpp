#include "camera_control/quarn_sdi_gui/lens_control.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>

#include <utility>

LensControl::LensControl(QuarnSdiGui* panel) : QTextEdit(nullptr), panel(panel)
{
    setToolTip("Type lens command and press enter\nPress Tab key to exit\nPress Delete to clear");
    setFixedHeight(100);
}

LensControl::~LensControl() = default;

void LensControl::reset()
{
    camera.reset();
}

void LensControl::setCamera(QuarnCommon::CameraPort::Handle port)
{
    camera = std::move(port);
}

void LensControl::onDataReady(char c)
{
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
    insertPlainText(QString(QChar::fromLatin1(c)));
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

void LensControl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        clear();
        return;
    }
    if (event->key() == Qt::Key_Tab) {
        // Leaving the editor ends direct lens control; no click waits here,
        // so it ends at once.
        clearFocus();
        panel->endDirectLensControl();
        return;
    }
    // Only ASCII reaches the lens; keys without text (Shift, arrows) send nothing.
    QByteArray bytes;
    for (QChar c : event->text())
        if (c.unicode() < 0x80)
            bytes += static_cast<char>(c.unicode());
    if (camera && !bytes.isEmpty()) {
        try {
            camera->writeString(QString::fromLatin1(bytes));
        } catch (const Common::GeneralException& e) {
            COMMON_LOG(7, QString::fromUtf8(e.message()));
        }
    }
    QTextEdit::keyPressEvent(event);
}

void LensControl::focusInEvent(QFocusEvent* event)
{
    // Back before the end of the mode came round: the camera is still in it,
    // and "lcb 1" would go to the lens. Keys go to the camera only once it
    // has taken direct lens control: the panel hands it over then (at once,
    // or after a switch under way).
    if (!panel->isDirectLensControl())
        panel->setDirectLensControl(true);
    else
        camera = panel->directLensCamera();
    QTextEdit::focusInEvent(event);
}

void LensControl::focusOutEvent(QFocusEvent* event)
{
    camera.reset();
    // A mouse press moves the focus before it reaches the clicked widget, and
    // ending the mode lets the event loop run: the press's release would come
    // first and the click would be lost. The mode ends once the press has
    // been delivered, unless the editor has the focus again by then.
    if (!QCoreApplication::closingDown())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!hasFocus())
                    panel->endDirectLensControl();
            },
            Qt::QueuedConnection);
    QTextEdit::focusOutEvent(event);
}
