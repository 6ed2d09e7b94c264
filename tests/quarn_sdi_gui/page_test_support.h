#pragma once

// Finding and using a page's widgets as a user does: by the tool tip or text
// they show, choosing combo items with the mouse, typing into fields.

#include "tests/quarn_sdi_gui/sdi_rig.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace PageTest {

template <class W> W* withToolTip(QWidget& parent, const QString& tip)
{
    for (W* w : parent.findChildren<W*>())
        if (w->toolTip() == tip)
            return w;
    ADD_FAILURE() << "no widget with tool tip " << tip.toStdString();
    return nullptr;
}

template <class W> W* withText(QWidget& parent, const QString& text)
{
    for (W* w : parent.findChildren<W*>())
        if (w->text() == text)
            return w;
    ADD_FAILURE() << "no widget with text " << text.toStdString();
    return nullptr;
}

inline QGroupBox* group(QWidget& parent, const QString& title)
{
    for (QGroupBox* g : parent.findChildren<QGroupBox*>())
        if (g->title() == title)
            return g;
    ADD_FAILURE() << "no group " << title.toStdString();
    return nullptr;
}

// Clicks item `index` in the combo's list (what the panel does then may change the choice again).
inline void clickItem(QComboBox* combo, int index)
{
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    const QRect item = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
}

// Chooses item `index` with the mouse; the choice stays.
inline void choose(QComboBox* combo, int index)
{
    clickItem(combo, index);
    ASSERT_EQ(combo->currentIndex(), index);
}

inline QStringList itemTexts(QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Replaces the field's text by typing `text`, key by key.
inline void type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

inline bool isYellow(QLineEdit* edit)
{
    return edit->styleSheet().contains("yellow");
}

// Checked radio button texts in `g` (none, one, or more when something is wrong).
inline QStringList checkedIn(QGroupBox* g)
{
    QStringList out;
    for (QRadioButton* b : g->findChildren<QRadioButton*>())
        if (b->isChecked())
            out << b->text();
    return out;
}

inline QStringList visibleIn(QGroupBox* g)
{
    QStringList out;
    for (QRadioButton* b : g->findChildren<QRadioButton*>())
        if (b->isVisible())
            out << b->text();
    return out;
}

// The commands a camera received, without the one-second poll's.
inline std::vector<std::string> sentBy(const CamSim::Camera& camera)
{
    std::vector<std::string> out;
    for (const std::string& c : camera.commandLog())
        if (c != "ser" && c != "syd")
            out.push_back(c);
    return out;
}

} // namespace PageTest
