#pragma once

#include <Qt>

// Scope guard that shows a cursor shape application-wide for its lifetime.
// Long operations on the GUI thread hold one with Qt::WaitCursor; a second
// guard with Qt::ArrowCursor on top of it keeps a message box usable. Guards
// nest through Qt's stack of override cursors.
class WaitCursor
{
public:
    explicit WaitCursor(const Qt::CursorShape& shape = Qt::WaitCursor);
    ~WaitCursor();

    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
