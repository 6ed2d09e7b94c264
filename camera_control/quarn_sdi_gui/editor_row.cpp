/*
 * Builds the edit row shared by the exposure and gain editors, and turns typed text into numbers
 * for them. buildEditorRow installs a horizontal layout on the host and puts every widget into it,
 * so the host owns them. The returned struct only points at those widgets. The editors read the
 * field with typedInteger or typedNumber and colour it with styleValidity.
 */
#include "camera_control/quarn_sdi_gui/editor_row.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>

#include <cmath>

QPushButton* spinButton(const char* icon, const char* toolTip)
{
    auto* button = new QPushButton;
    button->setIcon(QIcon(icon));
    button->setToolTip(toolTip);
    button->setFixedSize(15, 10);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

EditorRow buildEditorRow(QWidget* host, bool withUnitLabel)
{
    EditorRow row;
    auto* line = new QHBoxLayout(host);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    row.valueEdit = new QLineEdit(host);
    row.valueEdit->setFixedWidth(75);
    row.valueEdit->setAlignment(Qt::AlignCenter);
    row.valueEdit->setToolTip("Enter a value\nA yellow background indicates an invalid value");
    line->addWidget(row.valueEdit);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);
    row.upButton = spinButton(":/images/icons/spin_up.ico", "Increase the value");
    row.downButton = spinButton(":/images/icons/spin_down.ico", "Decrease the value");
    column->addWidget(row.upButton);
    column->addWidget(row.downButton);
    line->addLayout(column);
    line->addSpacing(10);
    if (withUnitLabel) {
        row.unitLabel = new QLabel(host);
        line->addWidget(row.unitLabel);
        line->addSpacing(5);
    }
    row.applyButton = new QPushButton("Apply", host);
    row.applyButton->setFixedWidth(45);
    row.applyButton->setToolTip("Press to apply changes");
    // Apply starts disabled because nothing has been typed yet; an editor enables it only for text
    // that passes its own check.
    row.applyButton->setEnabled(false);
    line->addWidget(row.applyButton);
    line->addSpacing(10);
    row.slider = new QSlider(Qt::Horizontal, host);
    row.slider->setToolTip("Quickly change the value");
    line->addWidget(row.slider);
    return row;
}

void styleValidity(QLineEdit* edit, bool valid)
{
    edit->setStyleSheet(valid ? "QLineEdit {background: white}" : "QLineEdit {background: yellow}");
}

// The text is read first as a 64-bit integer. If that fails, a bare signed run of digits can only
// have failed by being too long, so "99999999999999999999" gives nullopt, while "12a" or an empty
// field give 0.
std::optional<long long> typedInteger(const QString& text)
{
    bool ok = false;
    const long long n = text.toLongLong(&ok);
    if (ok)
        return n;
    // Static, so the pattern is compiled once and reused on every call.
    static const QRegularExpression digitsOnly("^\\s*[+-]?\\d+\\s*$");
    if (digitsOnly.match(text).hasMatch())
        return std::nullopt;
    return 0;
}

// For example, "1e400" gives nullopt and "abc" gives 0.0; surrounding spaces are trimmed before
// reading.
std::optional<double> typedNumber(const QString& text)
{
    bool ok = false;
    const double x = text.trimmed().toDouble(&ok);
    if (ok)
        return x;
    // An overflow reads as an infinity; any other failure as 0.
    if (std::isinf(x))
        return std::nullopt;
    return 0.0;
}
