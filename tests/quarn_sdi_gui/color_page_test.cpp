// The Color page on simulated cameras: the colour offset and colour matrix
// editors in both coefficient encodings, driven by clicks on their elements,
// slider moves and check boxes; the saturation and colour scheme controls;
// the factory matrices, the one-shot and tracking white balance, and the
// commands each sends as the camera's log shows them.

#include "camera_control/quarn_sdi_gui/color_element.h"
#include "camera_control/quarn_sdi_gui/color_matrix.h"
#include "camera_control/quarn_sdi_gui/color_offsets.h"
#include "tests/quarn_sdi_gui/sdi_rig.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

#include <functional>

using namespace SdiTest;

namespace {

using Commands = std::vector<std::string>;

const Commands kMatrixQueries = {"crr", "crg", "crb", "cgr", "cgg", "cgb", "cbr", "cbg", "cbb"};

Commands operator+(Commands a, const Commands& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two HD cameras (10-bit coefficients), a 4K camera of firmware 2 (14-bit,
// no offsets) and one of firmware 3 (14-bit with offsets); the panel starts
// on the Color page of the first HD camera and is on screen.
class ColorPage : public ::testing::Test
{
public:
    void SetUp() override
    {
        capture = GuiTest::LogCapture::install();
        hd = &rig.add("Quarn SDI-2K", "21000001", "d");
        hd->setSetting("tws", "5,0,1f");
        uhd2 = &rig.add("Quarn SDI-4K", "40000002", "2", "0");
        uhd3 = &rig.add("Quarn SDI-4K", "40000003", "3", "0");
        hd2 = &rig.add("Quarn SDI-2K", "21000004", "d");
        panel = std::make_unique<QuarnSdiGui>(false, "21000001", QuarnSdiGui::Color, nullptr);
        panel->show();
        ASSERT_TRUE(panel->getSettings().connected);
        matrix = panel->findChild<ColorMatrix*>();
        offsets = panel->findChild<ColorOffsets*>();
        ASSERT_TRUE(matrix && offsets);
        for (QGroupBox* group : panel->findChildren<QGroupBox*>())
            groups[group->title()] = group;
        saturation = groups.value("Color Saturation")->findChild<QSlider*>();
        saturationText = groups.value("Color Saturation")->findChild<QLineEdit*>("edit");
        scheme = groups.value("Color Scheme")->findChild<QComboBox*>();
        ASSERT_TRUE(saturation && saturationText && scheme);
        for (CamSim::Camera* camera : {hd, uhd2, uhd3, hd2})
            camera->clearCommandLog();
    }

    void select(CamSim::Camera& camera)
    {
        ASSERT_TRUE(panel->selectCameraBySerial(QString::fromStdString(camera.identity().serial), false));
        camera.clearCommandLog();
    }

    // Reads the camera again, as a refresh does, and forgets what that sent.
    void reread(CamSim::Camera& camera)
    {
        ASSERT_TRUE(panel->updateAll(true));
        camera.clearCommandLog();
    }

    // What the camera received, without the poll's "ser".
    static Commands sent(const CamSim::Camera& camera)
    {
        Commands out;
        for (const std::string& command : camera.commandLog())
            if (command != "ser")
                out.push_back(command);
        return out;
    }

    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    std::shared_ptr<GuiTest::LogCapture> capture;
    Rig rig;
    CamSim::Camera* hd = nullptr;
    CamSim::Camera* uhd2 = nullptr;
    CamSim::Camera* uhd3 = nullptr;
    CamSim::Camera* hd2 = nullptr;
    std::unique_ptr<QuarnSdiGui> panel;
    ColorMatrix* matrix = nullptr;
    ColorOffsets* offsets = nullptr;
    QMap<QString, QGroupBox*> groups;
    QSlider* saturation = nullptr;
    QLineEdit* saturationText = nullptr;
    QComboBox* scheme = nullptr;
};

} // namespace

TEST_F(ColorPage, TheCameraDecidesGroupsEncodingAndPresets)
{
    struct Case
    {
        CamSim::Camera* ColorPage::*camera;
        bool offsetsShown;
        bool schemeShown;
        bool presetsShown;
        int highestRaw;
    };
    const Case cases[] = {
        {&ColorPage::hd, true, false, true, 1023},
        {&ColorPage::uhd2, false, true, false, 16383},
        {&ColorPage::uhd3, true, true, false, 16383},
    };
    for (const Case& c : cases) {
        CamSim::Camera& camera = *(this->*c.camera);
        SCOPED_TRACE(camera.identity().serial);
        select(camera);
        EXPECT_EQ(groups.value("Color Offsets")->isVisible(), c.offsetsShown);
        EXPECT_EQ(groups.value("Color Scheme")->isVisible(), c.schemeShown);
        EXPECT_TRUE(groups.value("Color Matrix")->isVisible());
        EXPECT_EQ(matrix->indoor()->isVisible(), c.presetsShown);
        EXPECT_EQ(matrix->outdoor()->isVisible(), c.presetsShown);
        EXPECT_EQ(matrix->coefficientSlider()->maximum(), c.highestRaw);
        EXPECT_EQ(matrix->element(0)->valueText(), "1.000") << "the camera's unit matrix";
        EXPECT_EQ(matrix->element(1)->valueText(), "0.000");
        EXPECT_EQ(saturationText->text(), "128");
    }
}

TEST_F(ColorPage, OffsetEncodingSelectionAndRefresh)
{
    // Raw camera values as the user sees them.
    const std::pair<int, const char*> shown[] = {{512, "0"}, {0, "-512"}, {1023, "511"}};
    for (const auto& [raw, text] : shown) {
        CamSim::setControlValue(*hd, "gof", raw);
        reread(*hd);
        EXPECT_EQ(offsets->element(1)->valueText(), text) << raw;
    }
    EXPECT_FALSE(offsets->editor()->isEnabled()) << "nothing selected yet";
    EXPECT_EQ(offsets->element(1)->toolTip(), "Green offset\nClick to select and use slider to edit value");

    // Selecting moves the slider to the element's value and sends nothing.
    click(offsets->element(1));
    EXPECT_TRUE(offsets->editor()->isEnabled());
    EXPECT_TRUE(offsets->indicator()->isVisible());
    EXPECT_EQ(offsets->indicator()->color(), Qt::darkGreen);
    EXPECT_EQ(offsets->offsetSlider()->value(), 511);
    EXPECT_TRUE(sent(*hd).empty());

    offsets->offsetSlider()->setValue(10);
    EXPECT_EQ(sent(*hd), Commands{"gof 20a"}) << "raw = shown + 512";
    EXPECT_EQ(CamSim::controlValue(*hd, "gof"), 522);
    EXPECT_EQ(offsets->element(1)->valueText(), "10");
    EXPECT_EQ(panel->getSettings().colorOffsets.value(1), 522);

    // A refresh moves the numbers and the selected offset's slider, and sends nothing.
    CamSim::setControlValue(*hd, "gof", 700);
    reread(*hd);
    EXPECT_EQ(offsets->element(1)->valueText(), "188");
    EXPECT_EQ(offsets->offsetSlider()->value(), 188);
    hd->clearCommandLog();
    click(offsets->reset());
    EXPECT_EQ(sent(*hd), Commands{"gof 200"});
    EXPECT_EQ(offsets->element(1)->valueText(), "0");
    click(offsets->reset());
    EXPECT_EQ(sent(*hd), Commands{"gof 200"}) << "already 0: nothing more";

    // A camera's value outside the offsets' raw range shows at the range's end.
    CamSim::setControlValue(*hd, "rof", 0x80000000LL);
    CamSim::setControlValue(*hd, "bof", 1024);
    reread(*hd);
    EXPECT_EQ(offsets->element(0)->valueText(), "511");
    EXPECT_EQ(offsets->element(2)->valueText(), "511");
}

// The elements show the selected camera's values, or nothing, but never
// what another camera held: selecting one would send that to this camera.
TEST_F(ColorPage, ElementsShowOnlyTheSelectedCamerasValues)
{
    CamSim::setControlValue(*hd, "gof", 700);
    reread(*hd);
    ASSERT_EQ(offsets->element(1)->valueText(), "188");
    CamSim::setControlValue(*uhd3, "ofg", 2000);
    CamSim::setControlValue(*uhd3, "cgg", 10240);
    select(*uhd3);
    EXPECT_EQ(offsets->element(1)->valueText(), "511") << "beyond the range: its end";
    ASSERT_EQ(matrix->element(4)->valueText(), "2.000");

    // A camera that reports neither offsets nor most of its matrix.
    CamSim::setGcpReply(*hd, "crr 280\rsat (80,0,ff)");
    select(*hd);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(offsets->element(index)->valueText(), "") << "offset " << index;
    EXPECT_EQ(matrix->element(0)->valueText(), "1.000");
    for (int index = 1; index < 9; ++index)
        EXPECT_EQ(matrix->element(index)->valueText(), "") << "coefficient " << index;

    // Selecting such an element sends nothing and leaves its slider
    // disabled, until an element the camera reported is chosen.
    click(offsets->element(1));
    EXPECT_TRUE(offsets->editor()->isEnabled());
    EXPECT_FALSE(offsets->offsetSlider()->isEnabled());
    click(matrix->element(4));
    EXPECT_FALSE(matrix->coefficientSlider()->isEnabled());
    click(matrix->element(0));
    EXPECT_TRUE(matrix->coefficientSlider()->isEnabled());
    EXPECT_EQ(matrix->coefficientSlider()->value(), 640);
    EXPECT_EQ(sent(*hd), Commands{});

    // Reset gives an unreported element its default, even where the slider
    // already stood there, and the slider is usable from then on.
    click(matrix->element(4));
    ASSERT_EQ(matrix->coefficientSlider()->value(), 640);
    click(matrix->reset());
    ASSERT_EQ(offsets->offsetSlider()->value(), 0);
    click(offsets->reset());
    EXPECT_EQ(sent(*hd), (Commands{"cgg 280", "gof 200"}));
    EXPECT_EQ(matrix->element(4)->valueText(), "1.000");
    EXPECT_EQ(offsets->element(1)->valueText(), "0");
    EXPECT_TRUE(matrix->coefficientSlider()->isEnabled());
    EXPECT_TRUE(offsets->offsetSlider()->isEnabled());
}

// With an element selected, each editor's slider holds that element's value
// of the camera on screen: after a switch of camera or a read of the camera,
// one arrow-key step sends that value +-1, never what the camera before held.
// An element the camera did not report leaves the slider unusable: the step
// sends nothing.
TEST_F(ColorPage, ASliderStepStartsFromTheShownCamerasValue)
{
    const char* const onlyRed = "crr 280\rsat (80,0,ff)";
    struct Case
    {
        const char* what;
        bool matrixSlider; // else the offsets' slider
        int element;
        CamSim::Camera* ColorPage::*before;
        const char* beforeKey;
        long long beforeRaw;
        CamSim::Camera* ColorPage::*after; // the same camera: read again
        const char* afterKey;
        long long afterRaw;
        const char* afterGcp; // a reply without the element, or none
        Qt::Key key;
        const char* expected; // or none
    };
    const Case cases[] = {
        {"red offset +100, then -128 on another HD camera", false, 0, &ColorPage::hd, "rof", 612,
         &ColorPage::hd2, "rof", 384, nullptr, Qt::Key_Right, "rof 181"},
        {"red 2.000, then 1.000 on another HD camera", true, 0, &ColorPage::hd, "crr", 768, &ColorPage::hd2,
         "crr", 640, nullptr, Qt::Key_Right, "crr 281"},
        {"blue offset from HD to 4K", false, 2, &ColorPage::hd, "bof", 612, &ColorPage::uhd3, "ofb", 384,
         nullptr, Qt::Key_Left, "ofb 17f"},
        {"green 4.000 on 4K, then 1.000 on HD", true, 4, &ColorPage::uhd3, "cgg", 12288, &ColorPage::hd,
         "cgg", 640, nullptr, Qt::Key_Left, "cgg 27f"},
        {"red offset changed by the camera, read again", false, 0, &ColorPage::hd, "rof", 612, &ColorPage::hd,
         "rof", 384, nullptr, Qt::Key_Right, "rof 181"},
        {"blue-green changed by the camera, read again", true, 7, &ColorPage::hd, "cbg", 768, &ColorPage::hd,
         "cbg", 520, nullptr, Qt::Key_Right, "cbg 209"},
        {"green offset not reported by the other camera", false, 1, &ColorPage::hd, "gof", 612,
         &ColorPage::hd2, "gof", 384, onlyRed, Qt::Key_Right, nullptr},
        {"red-green not reported by the other camera", true, 1, &ColorPage::hd, "crg", 768, &ColorPage::hd2,
         "crg", 640, onlyRed, Qt::Key_Right, nullptr},
        {"red offset not reported when read again", false, 0, &ColorPage::hd, "rof", 612, &ColorPage::hd,
         "rof", 384, onlyRed, Qt::Key_Left, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CamSim::Camera& before = *(this->*c.before);
        CamSim::Camera& after = *(this->*c.after);
        QAbstractButton* element = c.matrixSlider ? static_cast<QAbstractButton*>(matrix->element(c.element))
                                                  : offsets->element(c.element);
        QSlider* slider = c.matrixSlider ? matrix->coefficientSlider() : offsets->offsetSlider();
        CamSim::setControlValue(before, c.beforeKey, c.beforeRaw);
        select(before);
        click(element);
        ASSERT_TRUE(slider->isEnabled());
        ASSERT_TRUE(sent(before).empty()) << "selecting sends nothing";

        CamSim::setControlValue(after, c.afterKey, c.afterRaw);
        if (c.afterGcp)
            CamSim::setGcpReply(after, c.afterGcp);
        if (&after == &before)
            reread(after);
        else
            select(after);
        CamSim::setGcpReply(after, std::nullopt);
        EXPECT_EQ(slider->isEnabled(), c.expected != nullptr);
        QTest::keyClick(slider, c.key);
        EXPECT_EQ(sent(after), c.expected ? Commands{c.expected} : Commands{});
        if (&after != &before) {
            EXPECT_TRUE(sent(before).empty());
        }
    }
}

TEST_F(ColorPage, CoefficientEncodings)
{
    struct Case
    {
        CamSim::Camera* ColorPage::*camera;
        int raw;
        const char* text;
    };
    const Case cases[] = {
        {&ColorPage::hd, 640, "1.000"},     {&ColorPage::hd, 512, "0.000"},
        {&ColorPage::hd, 0, "-4.000"},      {&ColorPage::hd, 1023, "3.992"},
        {&ColorPage::hd, 511, "-0.007"},    {&ColorPage::uhd2, 9216, "1.000"},
        {&ColorPage::uhd2, 16383, "7.999"}, {&ColorPage::uhd2, 0, "-8.000"},
        {&ColorPage::uhd2, 8191, "0.000"},
    };
    for (const Case& c : cases) {
        CamSim::Camera& camera = *(this->*c.camera);
        SCOPED_TRACE(c.raw);
        CamSim::setControlValue(camera, "cgb", c.raw);
        select(camera);
        EXPECT_EQ(matrix->element(5)->valueText(), c.text);
    }
}

TEST_F(ColorPage, ResetGoesToTheUnitMatrixInBothEncodings)
{
    struct Case
    {
        CamSim::Camera* ColorPage::*camera;
        int element;
        const char* key;
        Commands expected;
        const char* text;
    };
    const Case cases[] = {
        {&ColorPage::hd, 4, "cgg", {"cgg 280"}, "1.000"},
        {&ColorPage::hd, 1, "crg", {"crg 200"}, "0.000"},
        {&ColorPage::uhd3, 4, "cgg", {"cgg 2400"}, "1.000"},
        {&ColorPage::uhd3, 1, "crg", {"crg 2000"}, "0.000"},
    };
    for (const Case& c : cases) {
        CamSim::Camera& camera = *(this->*c.camera);
        SCOPED_TRACE(c.key);
        CamSim::setControlValue(camera, c.key, 77);
        select(camera);
        click(matrix->element(c.element));
        EXPECT_EQ(matrix->coefficientSlider()->value(), 77);
        EXPECT_TRUE(sent(camera).empty()) << "selecting sends nothing";
        click(matrix->reset());
        EXPECT_EQ(sent(camera), c.expected);
        EXPECT_EQ(matrix->element(c.element)->valueText(), c.text);
        click(matrix->reset());
        EXPECT_EQ(sent(camera), c.expected) << "at the default nothing is sent";
    }
}

TEST_F(ColorPage, EachControlSendsItsCommandOnlyOnChange)
{
    struct Case
    {
        const char* name;
        CamSim::Camera* ColorPage::*camera;
        std::function<void(ColorPage&)> act;
        Commands expected;
    };
    const Case cases[] = {
        {"coefficient on HD: three digits",
         &ColorPage::hd,
         [](ColorPage& t) {
             click(t.matrix->element(2));
             t.matrix->coefficientSlider()->setValue(5);
             t.matrix->coefficientSlider()->setValue(5);
         },
         {"crb 005"}},
        {"coefficient on 4K: four digits",
         &ColorPage::uhd3,
         [](ColorPage& t) {
             click(t.matrix->element(0));
             t.matrix->coefficientSlider()->setValue(9217);
         },
         {"crr 2401"}},
        {"offset on 4K",
         &ColorPage::uhd3,
         [](ColorPage& t) {
             click(t.offsets->element(2));
             t.offsets->offsetSlider()->setValue(-507);
         },
         {"ofb 005"}},
        {"colour scheme sends the item data",
         &ColorPage::uhd3,
         [](ColorPage& t) {
             t.scheme->setFocus();
             QTest::keyClick(t.scheme, Qt::Key_Down);
             emit t.scheme->activated(t.scheme->currentIndex()); // the same again
         },
         {"itu 1"}},
        {"tracking speed in decimal",
         &ColorPage::hd,
         [](ColorPage& t) {
             click(t.matrix->trackingAwb()); // the speed slider is enabled with tracking
             t.matrix->trackingSpeed()->setValue(12);
         },
         {"twb 1", "tws 12"}},
        {"index 9 and offset 3 are no elements",
         &ColorPage::hd,
         [](ColorPage& t) {
             t.panel->onChanged_ColorMatrix(9, 5);
             t.panel->onChanged_ColorOffsets(3, 5);
         },
         {}},
        {"a preset other than 0 and 1",
         &ColorPage::hd,
         [](ColorPage& t) { t.panel->setFactoryColorMatrix(2); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CamSim::Camera& camera = *(this->*c.camera);
        select(camera);
        c.act(*this);
        EXPECT_EQ(sent(camera), c.expected);
    }
    EXPECT_EQ(CamSim::controlValue(*uhd3, "itu"), 1);
    EXPECT_EQ(CamSim::controlValue(*uhd3, "ofb"), 5);
    EXPECT_EQ(CamSim::controlValue(*uhd3, "crr"), 9217);
    EXPECT_EQ(CamSim::controlValue(*hd, "tws"), 12);
    EXPECT_EQ(panel->getSettings().tws.value, 12);

    // An element the record does not hold counts as 0.
    CamSim::setGcpReply(*hd, "crr 280\rsat (80,0,ff)");
    select(*hd);
    ASSERT_FALSE(panel->getSettings().colorMatrix.contains(2));
    panel->onChanged_ColorMatrix(2, 0);
    EXPECT_TRUE(sent(*hd).empty());
    panel->onChanged_ColorMatrix(2, 1);
    EXPECT_EQ(sent(*hd), Commands{"crb 001"});
}

TEST_F(ColorPage, SaturationWhileDraggingAndWhenRejected)
{
    saturation->setSliderDown(true);
    for (int position : {0x81, 0x82, 0x82, 0x83})
        saturation->setSliderPosition(position);
    saturation->setSliderDown(false);
    EXPECT_EQ(sent(*hd), (Commands{"sat 81", "sat 82", "sat 83"})) << "one command a distinct value";
    EXPECT_EQ(panel->getSettings().sat.value, 0x83);

    hd->clearCommandLog();
    hd->updateFaults([](CamSim::Faults& f) { f.reject = {"sat"}; });
    saturationText->setFocus();
    saturationText->selectAll();
    QTest::keyClicks(saturationText, "5");
    const Commands log = sent(*hd);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "sat 05");
    EXPECT_EQ(log[1], "gcp") << "a rejected value is followed by a complete read";
    EXPECT_EQ(saturationText->text(), "131") << "the camera's value again";
    EXPECT_EQ(panel->getSettings().sat.value, 0x83);
}

TEST_F(ColorPage, TrackingWhiteBalance)
{
    click(matrix->element(0));
    click(matrix->trackingAwb());
    // At once on the click: the matrix is the camera's while it tracks.
    EXPECT_FALSE(matrix->matrix()->isEnabled());
    EXPECT_FALSE(matrix->coefficientSlider()->isEnabled());
    EXPECT_FALSE(matrix->reset()->isEnabled());
    EXPECT_FALSE(matrix->autoWhiteBalanceButton()->isEnabled());
    EXPECT_TRUE(matrix->trackingSpeed()->isEnabled());
    EXPECT_EQ(sent(*hd), Commands{"twb 1"});
    EXPECT_TRUE(panel->getSettings().twb);

    // The poll follows the camera's matrix, which moves by itself (after
    // the sync status, which every poll of an HD camera reads).
    hd->clearCommandLog();
    panel->onTimeout();
    EXPECT_EQ(sent(*hd), Commands{"syd"} + kMatrixQueries);
    const QString first = matrix->element(0)->valueText();
    EXPECT_EQ(first, "1.015") << "the camera moved red from 640 to 642";
    EXPECT_EQ(matrix->coefficientSlider()->value(), 642)
        << "the disabled slider follows the selected element";
    rig.letPollRun();
    EXPECT_TRUE(spinUntil([&] { return matrix->element(0)->valueText() != first; }))
        << "once a second on its own";
    rig.letPollRun(false);
    EXPECT_EQ(matrix->coefficientSlider()->value(), panel->getSettings().colorMatrix.value(0));

    // Not while another page is shown.
    click(pageButton(*panel, "General"));
    hd->clearCommandLog();
    panel->onTimeout();
    EXPECT_EQ(sent(*hd), Commands{"syd"});
    click(pageButton(*panel, "Color"));

    click(matrix->trackingAwb());
    EXPECT_TRUE(matrix->matrix()->isEnabled());
    EXPECT_TRUE(matrix->coefficientSlider()->isEnabled());
    EXPECT_TRUE(matrix->reset()->isEnabled());
    EXPECT_TRUE(matrix->autoWhiteBalanceButton()->isEnabled());
    EXPECT_FALSE(matrix->trackingSpeed()->isEnabled());
    EXPECT_FALSE(panel->getSettings().twb);
    // A step goes from the red the camera tracked to.
    hd->clearCommandLog();
    const int tracked = panel->getSettings().colorMatrix.value(0);
    QTest::keyClick(matrix->coefficientSlider(), Qt::Key_Right);
    EXPECT_EQ(sent(*hd), Commands{QString("crr %1").arg(tracked + 1, 3, 16, QChar('0')).toStdString()});

    // A camera that refuses: the record stays off, the controls as the user set them.
    hd->updateFaults([](CamSim::Faults& f) { f.reject = {"twb"}; });
    hd->clearCommandLog();
    click(matrix->trackingAwb());
    EXPECT_EQ(sent(*hd), Commands{"twb 1"});
    EXPECT_FALSE(panel->getSettings().twb);
    EXPECT_TRUE(matrix->trackingAwb()->isChecked());
    EXPECT_FALSE(matrix->matrix()->isEnabled());

    // A refresh takes the state from the camera.
    CamSim::setControlValue(*hd, "twb", 1);
    reread(*hd);
    EXPECT_TRUE(matrix->trackingAwb()->isChecked());
    EXPECT_FALSE(matrix->autoWhiteBalanceButton()->isEnabled());
}

TEST_F(ColorPage, FactoryMatrixReadsMatrixOffsetsAndSaturationAgain)
{
    struct Case
    {
        CamSim::Camera* ColorPage::*camera;
        int preset;
        Commands expected;
    };
    const Case cases[] = {
        {&ColorPage::hd, 1, Commands{"fcm 1"} + kMatrixQueries + Commands{"rof", "gof", "bof", "sat"}},
        {&ColorPage::uhd2, 0, Commands{"fcm 0"} + kMatrixQueries},
        {&ColorPage::uhd3, 0, Commands{"fcm 0"} + kMatrixQueries + Commands{"ofr", "ofg", "ofb"}},
    };
    for (const Case& c : cases) {
        CamSim::Camera& camera = *(this->*c.camera);
        SCOPED_TRACE(camera.identity().serial);
        select(camera);
        if (c.preset == 1) {
            click(matrix->element(0));
            click(matrix->outdoor());
        } else {
            panel->setFactoryColorMatrix(0); // the buttons are hidden in the 14-bit encoding
        }
        EXPECT_EQ(sent(camera), c.expected);
    }

    // The HD camera's outdoor preset is on screen, with the slider where it was.
    select(*hd);
    EXPECT_EQ(matrix->element(0)->valueText(), "1.500");
    EXPECT_EQ(matrix->element(8)->valueText(), "1.375");
    EXPECT_EQ(saturationText->text(), "160");
    EXPECT_EQ(offsets->element(0)->valueText(), "8");
    click(matrix->element(0));
    click(matrix->outdoor());
    EXPECT_EQ(matrix->coefficientSlider()->value(), 704) << "the preset's red";
    EXPECT_EQ(matrix->element(0)->valueText(), "1.500");

    // The preset replaced the offsets: the editor and the record hold the
    // camera's new ones, so going back to the old red offset is sent.
    CamSim::setControlValue(*hd, "rof", 512);
    CamSim::setControlValue(*hd, "crr", 640);
    reread(*hd);
    ASSERT_EQ(offsets->element(0)->valueText(), "0");
    click(matrix->outdoor());
    EXPECT_EQ(offsets->element(0)->valueText(), "8");
    EXPECT_EQ(panel->getSettings().colorOffsets.value(0), 520);
    hd->clearCommandLog();
    click(offsets->element(0));
    EXPECT_TRUE(sent(*hd).empty()) << "the camera's value already";
    click(offsets->reset());
    EXPECT_EQ(sent(*hd), Commands{"rof 200"});
    EXPECT_EQ(CamSim::controlValue(*hd, "rof"), 512);
}

TEST_F(ColorPage, AutoWhiteBalanceReadsOnlyTheMatrixHalfASecondLater)
{
    click(matrix->element(8));
    QElapsedTimer clock;
    clock.start();
    click(matrix->autoWhiteBalanceButton());
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_EQ(sent(*hd), Commands{"awb"} + kMatrixQueries);
    EXPECT_EQ(matrix->element(8)->valueText(), "1.375");
    EXPECT_EQ(matrix->element(0)->valueText(), "1.125");
    EXPECT_EQ(matrix->coefficientSlider()->value(), 688) << "the slider follows the selected element";
    EXPECT_EQ(panel->getSettings().colorMatrix.value(8), 688);
}

TEST_F(ColorPage, RejectedQueryWhileReadingAgainEndsInACompleteRead)
{
    struct Case
    {
        const char* name;
        std::function<void(ColorPage&)> act;
    };
    const Case cases[] = {
        {"after fcm", [](ColorPage& t) { click(t.matrix->indoor()); }},
        {"after awb", [](ColorPage& t) { click(t.matrix->autoWhiteBalanceButton()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hd->clearCommandLog();
        hd->updateFaults([](CamSim::Faults& f) { f.rejectNth = 3; }); // the command, "crr", "crg"
        c.act(*this);
        const Commands log = sent(*hd);
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ(log[2], "crg");
        EXPECT_EQ(log[3], "gcp");
        EXPECT_TRUE(panel->getSettings().connected);
    }
    EXPECT_EQ(capture->texts(7).filter("Camera rejected command \"crg\"").size(), 2);
}
