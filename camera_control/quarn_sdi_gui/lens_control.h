#pragma once

#include "quarn_common/camera_port.h"

#include <QTextEdit>

class QuarnSdiGui;

// The Lens Control page's direct lens editor: while it has the keyboard focus
// the camera passes what the user types straight to its lens. Gaining the
// focus asks the panel to switch direct lens control on, losing it to switch
// it off (once the event that moved the focus is done); typed keys go to the
// camera only while the panel confirms the mode (the editor holds the camera
// only then: the panel hands it over). Delete clears the text, Tab leaves the
// editor. GUI thread only.
class LensControl : public QTextEdit
{
    Q_OBJECT
public:
    explicit LensControl(QuarnSdiGui* panel);
    ~LensControl() override;

    // Lets go of the camera; the panel calls it whenever it releases its camera.
    void reset();
    // The camera typed keys go to; the panel gives it once the camera has
    // taken direct lens control.
    void setCamera(QuarnCommon::CameraPort::Handle port);

public slots:
    void onDataReady(char c);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QuarnSdiGui* panel;
    QuarnCommon::CameraPort::Handle camera;
};
