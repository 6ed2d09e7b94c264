#pragma once

#include <QMetaObject>
#include <QPushButton>

#include <functional>
#include <vector>

class QSlider;

// The painted, checkable buttons of the colour editors: a coloured face, a
// white number (larger and bold while the button is selected) and black frame
// lines on the sides `edges` names, so that a row or grid of them reads as one
// framed table. The editors own them and set their values.
namespace ColorEdge {
enum : int
{
    Left = 1,
    Right = 2,
    Top = 4,
    Bottom = 8,
    All = 15,
};
}

// One colour offset: the offset as the user sees it (raw value - 512).
class ColorOffsetElement : public QPushButton
{
    Q_OBJECT
public:
    ColorOffsetElement(Qt::GlobalColor color, int edges, bool valueHidden = false);
    ~ColorOffsetElement() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    Qt::GlobalColor color() const { return fillColor; }
    void setColor(Qt::GlobalColor color);
    int value() const { return shownValue; }
    void setValue(int value);
    // The number as it is drawn; empty when the value is hidden.
    QString valueText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::GlobalColor fillColor;
    int edges;
    bool valueHidden;
    int shownValue = 0;
};

// One colour-matrix coefficient: the row's colour in the upper-left triangle,
// the column's in the lower-right one.
class ColorMatrixElement : public QPushButton
{
    Q_OBJECT
public:
    ColorMatrixElement(Qt::GlobalColor upperColor, Qt::GlobalColor lowerColor, int edges,
                       bool valueHidden = false);
    ~ColorMatrixElement() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    Qt::GlobalColor upperColor() const { return upper; }
    Qt::GlobalColor lowerColor() const { return lower; }
    void setColors(Qt::GlobalColor upperColor, Qt::GlobalColor lowerColor);
    double value() const { return coefficient; }
    void setValue(double value);
    // The coefficient cut (not rounded) to three decimals, as it is drawn:
    // "1.000", "-0.007", "3.992"; empty when the value is hidden.
    QString valueText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::GlobalColor upper;
    Qt::GlobalColor lower;
    bool valueHidden;
    double coefficient = 0.0;
    int edges;
};

// An editor's own connections, made together and undone together: the panel
// holds them off while it refreshes, so that loading values sends nothing.
class EditorWiring
{
public:
    using Connections = std::vector<QMetaObject::Connection>;
    // Does nothing while the connections are in force.
    void make(const std::function<Connections()>& connect);
    void undo();

private:
    bool connected = false;
    Connections connections;
};

// The row below an editor's elements: the selected element's small copy, the
// shared slider between "Min" and "Max", and the editor's reset button. The
// row starts disabled; it is enabled once an element is selected.
QWidget* makeColorEditorRow(QWidget* indicator, QSlider* slider, QPushButton* resetButton);
