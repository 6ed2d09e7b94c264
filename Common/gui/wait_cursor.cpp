/*
 * Pushes an override cursor when the guard is built and pops it when the guard is destroyed.
 */
#include "Common/gui/wait_cursor.h"

#include <QApplication>
#include <QCursor>

WaitCursor::WaitCursor(const Qt::CursorShape& shape)
{
    QApplication::setOverrideCursor(QCursor(shape));
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}
