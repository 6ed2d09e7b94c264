#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace Gui {

// Small modal dialog of the log viewer that asks for the text to find.
class FindDialog : public QDialog
{
    Q_OBJECT

public:
    FindDialog();

    QString text() const;

private slots:
    void onClicked_Find();
    void onTextEdited(const QString& text);

private:
    QLineEdit* lineEdit;
    QPushButton* findButton;
};

} // namespace Gui
