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

// An element's number, or none while the camera has not reported it. The
// setters say whether anything changed, so that only a change is repainted.
template <class T> class ElementValue
{
public:
    explicit ElementValue(T initial) : number(initial) {}
    T get() const { return number; }
    bool known() const { return isKnown; }
    bool set(T value)
    {
        if (isKnown && value == number)
            return false;
        number = value;
        isKnown = true;
        return true;
    }
    bool forget()
    {
        const bool changed = isKnown;
        isKnown = false;
        return changed;
    }

private:
    T number;
    bool isKnown = true;
};

// One colour offset: the offset as the user sees it (raw value - 512), or no
// number while the offset is unknown.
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
    int value() const { return shownValue.get(); }
    // Sets the number; it is then known.
    void setValue(int value);
    bool hasValue() const { return shownValue.known(); }
    void setUnknown();
    // The number as it is drawn; empty when the value is hidden or unknown.
    QString valueText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::GlobalColor fillColor;
    int edges;
    bool valueHidden;
    ElementValue<int> shownValue{0};
};

// One colour-matrix coefficient: the row's colour in the upper-left triangle,
// the column's in the lower-right one; no number while it is unknown.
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
    double value() const { return coefficient.get(); }
    // Sets the coefficient; it is then known.
    void setValue(double value);
    bool hasValue() const { return coefficient.known(); }
    void setUnknown();
    // The coefficient cut (not rounded) to three decimals, as it is drawn:
    // "1.000", "-0.007", "3.992"; empty when the value is hidden or unknown.
    QString valueText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::GlobalColor upper;
    Qt::GlobalColor lower;
    bool valueHidden;
    ElementValue<double> coefficient{0.0};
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
