/*
 * Asks for a search text: a line edit and a find button that is enabled only while the text is
 * non-empty. Clicking the button accepts the dialog, and the caller reads text() after exec
 * returns Accepted.
 */
#include "Common/gui/find_dialog.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

namespace Gui {

FindDialog::FindDialog() : QDialog(nullptr), lineEdit(new QLineEdit), findButton(new QPushButton)
{
    setWindowTitle("Find");
    setWindowIcon(QIcon(":/images/icons/find.ico"));
    setToolTip("Search for a text string in the description column");

    auto* layout = new QHBoxLayout(this);
    lineEdit->setMinimumWidth(100);
    lineEdit->setToolTip("Text to find");
    layout->addWidget(lineEdit);

    findButton->setIcon(QIcon(":/images/icons/find.ico"));
    findButton->setToolTip("Find the text");
    // There is no text yet, so finding starts disabled.
    findButton->setEnabled(false);
    // Only a non-empty text may be the default; an empty one must not accept on Enter.
    findButton->setAutoDefault(false);
    layout->addWidget(findButton);

    connect(findButton, &QPushButton::clicked, this, &FindDialog::onClicked_Find);
    connect(lineEdit, &QLineEdit::textEdited, this, &FindDialog::onTextEdited);
}

QString FindDialog::text() const
{
    return lineEdit->text();
}

void FindDialog::onClicked_Find()
{
    accept();
}

// textEdited fires for user edits only, not for setText.
void FindDialog::onTextEdited(const QString& text)
{
    const bool any = !text.isEmpty();
    findButton->setEnabled(any);
    // As the default button, it is triggered by Enter whenever there is text.
    findButton->setDefault(any);
}

} // namespace Gui
