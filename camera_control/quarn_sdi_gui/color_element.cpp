/*
 * Paints the colour editors' buttons. An offset element fills its face with one colour, and a
 * matrix element splits its face diagonally into two coloured triangles. Both draw their number in
 * white and their chosen frame lines in black. The setters repaint only when ElementValue reports
 * a change. EditorWiring holds a group of connections that are made and undone as a whole, and
 * makeColorEditorRow puts together the slider row below an editor.
 */
#include "camera_control/quarn_sdi_gui/color_element.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>

namespace {

constexpr int kCheckedPointSize = 14;
constexpr int kPointSize = 10;
constexpr int kTextShift = 2;

// A selected element gets 14-point bold text and the others 10-point regular; the pen is set to
// white after the fill so the number stands out on any face colour.
void useValueFont(QPainter& painter, const QPushButton& button)
{
    QFont font = button.font();
    font.setPointSize(button.isChecked() ? kCheckedPointSize : kPointSize);
    font.setBold(button.isChecked());
    painter.setFont(font);
    painter.setPen(Qt::white);
}

// Edges are bit flags: Left|Top (5) draws only the left and top lines, so a grid whose last column
// adds Right and last row adds Bottom draws each shared line once.
void drawEdges(QPainter& painter, const QRect& r, int edges)
{
    painter.setPen(Qt::black);
    if (edges & ColorEdge::Left)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (edges & ColorEdge::Right)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (edges & ColorEdge::Top)
        painter.drawLine(r.topLeft(), r.topRight());
    if (edges & ColorEdge::Bottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
}

} // namespace

ColorOffsetElement::ColorOffsetElement(Qt::GlobalColor color, int edges, bool valueHidden)
    : fillColor(color), edges(edges), valueHidden(valueHidden)
{
}

ColorOffsetElement::~ColorOffsetElement() = default;

// With the minimum equal to the preferred size, a layout never shrinks an offset element below 75
// by 25 pixels.
QSize ColorOffsetElement::sizeHint() const
{
    return {75, 25};
}

QSize ColorOffsetElement::minimumSizeHint() const
{
    return {75, 25};
}

void ColorOffsetElement::setColor(Qt::GlobalColor color)
{
    fillColor = color;
    update();
}

// The repaint is skipped when the same number arrives again, so a value reloaded every second
// without changing costs nothing.
void ColorOffsetElement::setValue(int value)
{
    if (shownValue.set(value))
        update();
}

void ColorOffsetElement::setUnknown()
{
    if (shownValue.forget())
        update();
}

QString ColorOffsetElement::valueText() const
{
    return valueHidden || !shownValue.known() ? QString() : QString::number(shownValue.get());
}

void ColorOffsetElement::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(fillColor);
    painter.setBrush(QBrush(fillColor, Qt::SolidPattern));
    // The rectangle is one pixel smaller than the widget because a pen-outlined rectangle covers
    // one pixel more than its size.
    painter.drawRect(0, 0, width() - 1, height() - 1);
    if (!valueText().isEmpty()) {
        useValueFont(painter, *this);
        // kTextShift moves the text box 2 pixels right and down, clear of the black frame lines
        // drawn last.
        painter.drawText(rect().adjusted(kTextShift, kTextShift, 0, 0), Qt::AlignCenter, valueText());
    }
    drawEdges(painter, rect(), edges);
}

ColorMatrixElement::ColorMatrixElement(Qt::GlobalColor upperColor, Qt::GlobalColor lowerColor, int edges,
                                       bool valueHidden)
    : upper(upperColor), lower(lowerColor), valueHidden(valueHidden), edges(edges)
{
}

ColorMatrixElement::~ColorMatrixElement() = default;

QSize ColorMatrixElement::sizeHint() const
{
    return {75, 75};
}

QSize ColorMatrixElement::minimumSizeHint() const
{
    return {75, 75};
}

void ColorMatrixElement::setColors(Qt::GlobalColor upperColor, Qt::GlobalColor lowerColor)
{
    upper = upperColor;
    lower = lowerColor;
    update();
}

void ColorMatrixElement::setValue(double value)
{
    // The poll loads the matrix every second while tracking: paint only what changed.
    if (coefficient.set(value))
        update();
}

void ColorMatrixElement::setUnknown()
{
    if (coefficient.forget())
        update();
}

QString ColorMatrixElement::valueText() const
{
    if (valueHidden || !coefficient.known())
        return {};
    // Through an integer, so that a value just below zero shows "0.000", not "-0.000".
    const int thousandths = static_cast<int>(coefficient.get() * 1000.0);
    // For example, -0.0007 becomes 0 thousandths and shows "0.000", and 3.9929 becomes 3992 and
    // shows "3.992".
    return QString::number(thousandths / 1000.0, 'f', 3);
}

void ColorMatrixElement::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // Both triangles share the diagonal from the top-right corner to the bottom-left one, so the
    // upper colour holds the top-left half and the lower colour the bottom-right half.
    const QPoint upperTriangle[] = {{0, 0}, {w, 0}, {0, h}};
    const QPoint lowerTriangle[] = {{w, 0}, {w, h}, {0, h}};
    painter.setPen(upper);
    painter.setBrush(QBrush(upper, Qt::SolidPattern));
    painter.drawPolygon(upperTriangle, 3);
    painter.setPen(lower);
    painter.setBrush(QBrush(lower, Qt::SolidPattern));
    painter.drawPolygon(lowerTriangle, 3);
    if (!valueText().isEmpty()) {
        useValueFont(painter, *this);
        painter.drawText(rect().adjusted(kTextShift, kTextShift, 0, 0), Qt::AlignTop | Qt::AlignLeft,
                         valueText());
    }
    drawEdges(painter, rect(), edges);
}

// A second make while connected is ignored, so the connect function does not run again and no slot
// is wired twice.
void EditorWiring::make(const std::function<Connections()>& connect)
{
    if (connected)
        return;
    connections = connect();
    connected = true;
}

// Each stored connection is cut and the list emptied, so a later make connects afresh; undo while
// already disconnected does nothing.
void EditorWiring::undo()
{
    if (!connected)
        return;
    for (const QMetaObject::Connection& connection : connections)
        QObject::disconnect(connection);
    connections.clear();
    connected = false;
}

QWidget* makeColorEditorRow(QWidget* indicator, QSlider* slider, QPushButton* resetButton)
{
    auto* row = new QWidget;
    // Adding the indicator, slider, reset button and two labels to the layout makes the row their
    // parent, so they are deleted with it.
    row->setEnabled(false);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    indicator->setFixedSize(15, 15);
    indicator->hide();
    layout->addWidget(indicator);
    layout->addWidget(new QLabel("Min"));
    layout->addWidget(slider);
    layout->addWidget(new QLabel("Max"));
    layout->addWidget(resetButton);
    return row;
}
