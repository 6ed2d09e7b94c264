// The control panel's frame: the page buttons each camera is offered, the
// page shown at start, page switching and the wiring that a refresh lifts and
// restores.

#include "tests/quarn_sdi_gui/sdi_rig.h"

#include <QButtonGroup>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>

#include <gtest/gtest.h>

using namespace SdiTest;

// Each case builds its own rig and panel, so one camera's page set cannot leak into the next case.
// The button count check also fails if there are extra page buttons beyond the expected labels.
TEST(PanelFrame, PageButtonsPerModelAndFirmware)
{
    const QStringList all = {"0,0 General", "0,1 Exp/Gain", "0,2 Color",  "0,3 Gamma/LUT",    "0,4 Output",
                             "1,0 Sync",    "1,1 Overlays", "1,2 Window", "1,3 Lens Control", "1,4 Advanced"};
    const QStringList base = {"0,0 General", "0,1 Exp/Gain", "0,2 Color", "0,3 Gamma/LUT", "0,4 Output"};
    struct Case
    {
        const char* model; // null: no camera
        const char* version;
        QStringList secondRow;
    };
    // With no camera all ten pages are offered. On the 2K the firmware version decides the second
    // row. The ENR model and version "40" both drop Window but keep Lens Control.
    const Case cases[] = {
        {nullptr, "", {}},
        {"Quarn SDI-2K", "4", {"1,0 Sync", "1,1 Advanced"}},
        {"Quarn SDI-2K", "5", {"1,0 Sync", "1,1 Overlays", "1,2 Advanced"}},
        {"Quarn SDI-2K", "7", {"1,0 Sync", "1,1 Overlays", "1,2 Window", "1,3 Advanced"}},
        {"Quarn SDI-2K", "d", {"1,0 Sync", "1,1 Overlays", "1,2 Window", "1,3 Lens Control", "1,4 Advanced"}},
        {"Quarn SDI-2K-ENR", "d", {"1,0 Sync", "1,1 Overlays", "1,2 Lens Control", "1,3 Advanced"}},
        {"Quarn SDI-2K",
         "40",
         {"1,0 Sync", "1,1 Overlays", "1,2 Lens Control", "1,3 Advanced"}}, // enhanced by firmware
        {"Quarn SDI-4K", "1", {}},
        {"Quarn SDI-4K", "2", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model ? std::string(c.model) + " " + c.version : std::string("no camera"));
        Rig rig;
        if (c.model)
            rig.add(c.model, "21000001", c.version, QString(c.model).contains("4K") ? "0" : "10");
        QuarnSdiGui panel(true, QString(), 0, nullptr);
        QStringList expected;
        if (!c.model) {
            expected = all;
        } else if (QString(c.model).contains("4K")) {
            expected = {"0,0 General", "0,1 Exp/Gain", "0,2 Color",
                        c.version == std::string("1") ? "0,3 LUT" : "0,3 Gamma/LUT", "0,4 Lens Control"};
        } else {
            expected = base + c.secondRow;
        }
        // Both lists are compared sorted, so the test checks which labels exist, not the order
        // they are created in.
        expected.sort();
        EXPECT_EQ(pageButtons(panel), expected);
        EXPECT_EQ(panel.findChildren<ControlWidgetButton*>().size(), expected.size());
    }
}

TEST(PanelFrame, StartPageAndPageSwitching)
{
    struct Case
    {
        int saved;
        int shown;
    };
    Rig rig;
    rig.add("Quarn SDI-2K", "21000001", "4");
    // Page indices follow the full ten-page list, so Sync is 5 and Advanced is 9. A version "4"
    // camera offers both of these, and each is kept. Index 6 (Overlays) is not offered on that
    // firmware, and 12 and -3 are out of range, so all three fall back to page 0.
    for (const Case& c : {Case{12, 0}, Case{-3, 0}, Case{6, 0}, Case{5, 5}, Case{9, 9}}) {
        SCOPED_TRACE(c.saved);
        QuarnSdiGui panel(false, QString(), c.saved, nullptr);
        // Until show() the panel reports 10, one past the highest page index, meaning no page is
        // current.
        EXPECT_EQ(panel.currentControlWidget(), 10u) << "nothing is on screen before the panel is shown";
        panel.show();
        EXPECT_EQ(panel.currentControlWidget(), unsigned(c.shown));
        panel.hide();
    }

    QuarnSdiGui panel(false, QString(), 0, nullptr);
    panel.show();
    QSignalSpy changed(&panel, &QuarnSdiGui::sigControlWidgetChanged);
    // Output is index 4. One click must emit exactly one change, and only controlWidget4 may stay
    // visible.
    QTest::mouseClick(pageButton(panel, "Output"), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(panel.currentControlWidget(), 4u);
    for (QWidget* page : panel.findChildren<QWidget*>(QRegularExpression("^controlWidget")))
        EXPECT_EQ(page->isVisible(), page->objectName() == "controlWidget4")
            << page->objectName().toStdString();
}

TEST(PanelFrame, ButtonOfAValueWithoutAButtonLeavesNothingChecked)
{
    QWidget holder;
    QButtonGroup group;
    for (int id = 0; id < 3; ++id) {
        auto* button = new QPushButton(&holder);
        button->setCheckable(true);
        group.addButton(button, id);
    }
    checkButtonById(&group, 1);
    EXPECT_EQ(group.checkedId(), 1);
    checkButtonById(&group, 7);
    EXPECT_EQ(group.checkedId(), -1) << "the value has no button: none may look chosen";
    EXPECT_TRUE(group.exclusive());
    checkButtonById(&group, 2);
    EXPECT_EQ(group.checkedId(), 2);
}

TEST(PanelFrame, CameraTextsArePlainText)
{
    // A name from a camera that looks like markup is shown as written.
    CameraInfoLabel markup("Model");
    markup.setText("<b></b>");
    CameraInfoLabel empty("Model");
    empty.setText("");
    markup.resize(100, 30);
    empty.resize(100, 30);
    // If the label rendered markup, "<b></b>" would draw nothing and both images would match.
    // Showing the characters makes them differ.
    EXPECT_NE(markup.grab().toImage(), empty.grab().toImage());
}

TEST(PanelFrame, OneConnectionPerWiringRowAfterManyRefreshes)
{
    Rig rig;
    CamSim::Camera& camera = rig.add("Quarn SDI-2K", "21000001", "d");
    QuarnSdiGui panel(false, QString(), 0, nullptr);
    panel.show();
    // Each refresh lifts and restores the wiring. Five rounds would reveal connections that pile
    // up instead of being replaced.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(panel.updateAll(true));

    QSignalSpy changed(&panel, &QuarnSdiGui::sigControlWidgetChanged);
    QTest::mouseClick(pageButton(panel, "Color"), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);

    // The first tick of the timer polls once, not once per refresh.
    camera.clearCommandLog();
    rig.letPollRun();
    ASSERT_TRUE(spinUntil([&] { return countOf(camera, "ser") > 0; }));
    // Duplicated timer connections would send "ser" once per refresh, five or more times in one
    // tick.
    EXPECT_EQ(countOf(camera, "ser"), 1) << "one poll a tick, not one per refresh";
}
