#pragma once

#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

// The edit row the exposure and gain editors share: a value field, up and
// down buttons, an optional unit label, "Apply" and a slider, laid out into
// `host` left to right.
struct EditorRow
{
    QLineEdit* valueEdit = nullptr;
    QPushButton* upButton = nullptr;
    QPushButton* downButton = nullptr;
    QLabel* unitLabel = nullptr; // only with a unit label
    QPushButton* applyButton = nullptr;
    QSlider* slider = nullptr;
};

EditorRow buildEditorRow(QWidget* host, bool withUnitLabel);

// An up or down button of the editors: icon only, 15 x 10, repeating while
// held, never taking the keyboard focus.
QPushButton* spinButton(const char* icon, const char* toolTip);

// The field's colours: white while its text fits, yellow while it does not.
void styleValidity(QLineEdit* edit, bool valid);

// What the editors make of typed text. Text that is no number counts as 0,
// as an emptied field does; a number too large to read (beyond 64 bits, or
// beyond a double) is none at all, so that it is refused and never taken for
// 0.
std::optional<long long> typedInteger(const QString& text);
std::optional<double> typedNumber(const QString& text);
