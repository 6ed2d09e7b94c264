// Camera configuration files on simulated cameras: a file saved from one
// camera loads into another of the same model and firmware unchanged, the
// mode rules leave out what does not apply in both directions, every error
// ends in its box, and a failed save leaves an earlier file as it was.

#include "Common/common/system.h"
#include "tests/quarn_sdi_gui/page_test_support.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>

#include <functional>
#include <optional>

using namespace SdiTest;
using namespace PageTest;

namespace {

// Model names passed to the rig when adding cameras; a file saved from the enhanced model starts
// with its name as the first line, and the HD model's files leave out abl and feo.
const char* const kEnhanced = "Quarn SDI-2K ENR";
const char* const kHd = "Quarn SDI-2K";
// The Save and Load buttons carry no text the tests use, so they are found by these tooltips.
const char* const saveTip = "Save current configuration to file";
const char* const loadTip = "Load current configuration from file";

// The keys of a saved file from the enhanced model, in file order, when no mode leaves any out;
// tests compare whole key lists against this, so order matters as well as content.
const std::vector<std::string> allMnemonics = {
    "vid", "syn", "sys", "aex", "amn", "amx", "aan", "aax", "aet", "adn", "adx", "aea", "aes",
    "zpx", "zpy", "abl", "exd", "exp", "ex2", "exf", "ef2", "twb", "tws", "crr", "crg", "crb",
    "cgr", "cgg", "cgb", "cbr", "cbg", "cbb", "rof", "gof", "bof", "sat", "fgm", "fgl", "bgm",
    "bgl", "lut", "blk", "wht", "knl", "kns", "ovr", "ndr", "agn", "dgn", "ape", "hlc", "hrg",
    "bpx", "fpn", "hdr", "pv2", "hst", "ovl", "aza", "raw", "fst", "shp", "feo"};

using Settings = std::vector<std::pair<std::string, std::string>>;

// Each test gets a temporary home folder, its own rig of simulated cameras, a panel on the first
// camera, and file dialogs replaced by a hook that checks its arguments and returns `chosen`.
class ConfigFiles : public ::testing::Test
{
protected:
    // The previous values are kept so the destructor can put the environment back once the panel
    // and rig are gone.
    ConfigFiles() : previousHome(qgetenv("HOME")), previousConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        // The start folder of the dialogs is made under the documents folder.
        qputenv("HOME", home.path().toUtf8());
        // Pointing the configuration folder into the temporary home keeps anything the panel
        // stores through the standard location inside it as well.
        qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
    }
    ~ConfigFiles() override
    {
        // The panel is destroyed before the rig it connected to, and the environment is restored
        // only after both.
        panel.reset();
        rig.reset();
        qputenv("HOME", previousHome);
        qputenv("XDG_CONFIG_HOME", previousConfig);
    }

    // A rig of its own with one camera per entry, the panel on the first.
    void open(std::vector<std::tuple<const char*, std::string, Settings>> cameras,
              const std::string& version = "f")
    {
        // open may run several times in one test; the old panel goes first so it never outlives
        // the rig that the next line replaces.
        panel.reset();
        rig = std::make_unique<Rig>();
        found.clear();
        for (const auto& [model, serial, settings] : cameras) {
            // Every camera in the rig gets the same firmware version.
            CamSim::Camera& camera = rig->add(model, serial, version);
            for (const auto& [key, value] : settings)
                camera.setSetting(key, value);
            // `found` keeps the order of the entries; the pointers belong to the rig and stay
            // valid until the rig is replaced.
            found.push_back(&camera);
        }
        // `camera` is whose command log sent() reads; tests repoint it when they select another
        // camera.
        camera = found.front();
        // The fixture's status bar is handed to the panel so tests can read the progress text.
        panel = std::make_unique<QuarnSdiGui>(false, QString(), QuarnSdiGui::Advanced, &statusBar);
        // Both dialogs go to the same hook, so Save and Load are checked alike and no modal window
        // opens.
        panel->setSaveFileDialog(
            [this](QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
                return dialog(parent, caption, folder, filter);
            });
        panel->setFileDialog(
            [this](QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
                return dialog(parent, caption, folder, filter);
            });
        panel->show();
        // A fatal assertion in a helper returns only from open, so a test calling it goes on even
        // if the panel did not connect.
        ASSERT_TRUE(panel->getSettings().connected);
        // Traffic from connecting is cleared so each test sees only the commands its own actions
        // caused.
        camera->clearCommandLog();
    }

    // Counts each call and checks that the dialog opens on the panel in the configuration folder
    // under Documents, which must already exist, so the panel has to create it first; an empty
    // `chosen` acts as Cancel.
    QString dialog(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
    {
        ++dialogs;
        EXPECT_EQ(parent, panel.get());
        EXPECT_EQ(caption, "Please choose a configuration file");
        EXPECT_EQ(folder, home.path() + "/Documents/Norvale/Quarn/Config");
        EXPECT_TRUE(QDir(folder).exists());
        EXPECT_EQ(filter, "*.cfg");
        return chosen;
    }

    // All test files live directly in the temporary home.
    QString path(const QString& name) const { return home.filePath(name); }
    // The QFile destructor closes and flushes the file, so it is complete once this returns its
    // full name.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // An unreadable or missing file reads as empty bytes, which lets tests compare contents
    // without a separate check.
    static QByteArray read(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Clicks Save or Load with `file` chosen and answers the box that follows,
    // noting the status line beside it.
    std::shared_ptr<GuiTest::SeenBox> run(const char* tip, const QString& file)
    {
        // The sentinel tells a box that never showed apart from one shown beside an empty status
        // line.
        chosen = file;
        statusBesideBox = "<no box>";
        // The callback runs while the box is up, catching the status text at that moment before
        // the box is answered with Ok.
        auto box = GuiTest::answerNextMessageBox(QMessageBox::Ok,
                                                 [this] { statusBesideBox = statusBar.currentMessage(); });
        QTest::mouseClick(withToolTip<QPushButton>(*panel, tip), Qt::LeftButton);
        // Save and Load run through the event loop, so the click returns before the box appears.
        spinUntil([&] { return box->seen; });
        return box;
    }

    // The setting lines of a saved file.
    static QStringList settingLines(const QByteArray& file)
    {
        // For "M\n15\nvid 7\n" the split gives M, 15, vid 7 and an empty string; dropping that
        // last entry and the first two leaves only "vid 7".
        QStringList lines = QString::fromLatin1(file).split('\n');
        lines.removeLast(); // after the last LF
        return lines.mid(2);
    }
    static std::vector<std::string> keysOf(const QStringList& lines)
    {
        // The key is the text before the first blank, so "tws a" gives "tws".
        std::vector<std::string> keys;
        for (const QString& line : lines)
            keys.push_back(line.section(' ', 0, 0).toStdString());
        return keys;
    }
    std::vector<std::string> sent() const { return sentBy(*camera); }
    // What the camera received up to the re-read after a load.
    std::vector<std::string> sentBeforeRead() const
    {
        // Stops at the first "gcp", the start of the panel's re-read, so only the load's own
        // commands are compared.
        std::vector<std::string> out;
        for (const std::string& c : sent()) {
            if (c == "gcp")
                break;
            out.push_back(c);
        }
        return out;
    }

    QTemporaryDir home;
    QByteArray previousHome;
    QByteArray previousConfig;
    QStatusBar statusBar;
    std::unique_ptr<Rig> rig;
    std::vector<CamSim::Camera*> found;
    CamSim::Camera* camera = nullptr;
    std::unique_ptr<QuarnSdiGui> panel;
    QString chosen;
    QString statusBesideBox;
    int dialogs = 0;
};

// Removes every copy of each dropped key and keeps the rest in order; the list is taken by value
// and returned changed.
std::vector<std::string> without(std::vector<std::string> keys, std::initializer_list<const char*> dropped)
{
    for (const char* d : dropped)
        keys.erase(std::remove(keys.begin(), keys.end(), std::string(d)), keys.end());
    return keys;
}

} // namespace

TEST_F(ConfigFiles, SavedFileLoadsIntoAnotherCameraUnchanged)
{
    // Camera values are set as value,min,max; the saved file keeps just the first part, as the
    // checks on the lines below show.
    const Settings changed = {{"vid", "7"},         {"exd", "2"},       {"exf", "3,0,19"},
                              {"ef2", "5,0,19"},    {"tws", "a,0,a"},   {"hrg", "fffffffd,fffffff9,7"},
                              {"crr", "2a0,0,3ff"}, {"sat", "90,0,ff"}, {"abl", "0"},
                              {"feo", "1,0,3"},     {"hlc", "1"},       {"fgl", "2,0,2"},
                              {"dgn", "10,0,3f"},   {"ape", "20,0,50"}, {"raw", "1"}};
    // The second camera keeps its defaults, so the load must carry every setting across.
    open({{kEnhanced, "21000001", changed}, {kEnhanced, "21000002", {}}});
    const QString file = path("camera.cfg");
    auto saved = run(saveTip, file);
    EXPECT_EQ(saved->text, "Configuration saved!");
    EXPECT_EQ(saved->icon, QMessageBox::Information);
    EXPECT_EQ(saved->title, "Quarn SDI Camera Control");
    // The progress text ends with the work, before the box says it is done.
    EXPECT_EQ(statusBesideBox.toStdString(), "");
    EXPECT_TRUE(statusBar.currentMessage().isEmpty());

    const QByteArray bytes = read(file);
    // The model line is followed by the firmware line, each ended by LF alone.
    EXPECT_TRUE(bytes.startsWith("Quarn SDI-2K ENR\n15\n"));
    EXPECT_TRUE(bytes.endsWith('\n'));
    EXPECT_FALSE(bytes.contains('\r'));
    const QStringList lines = settingLines(bytes);
    EXPECT_EQ(keysOf(lines), allMnemonics);
    // Values are written in hex, and a negative one in 32 bits: "hrg fffffffd" is -3, which the
    // panel reports after the load.
    for (const char* line : {"tws a", "hrg fffffffd", "exf 3", "crr 2a0", "vid 7", "abl 0", "feo 1"})
        EXPECT_TRUE(lines.contains(line)) << line;

    CamSim::Camera& fresh = *found[1];
    // The panel moves to the second camera; `camera` follows so sent() reads that camera's log.
    ASSERT_TRUE(panel->selectCameraBySerial("21000002", false));
    camera = &fresh;
    fresh.clearCommandLog();
    auto loaded = run(loadTip, file);
    EXPECT_EQ(loaded->text, "Configuration loaded!");
    EXPECT_EQ(loaded->icon, QMessageBox::Information);
    // A load first queries the three modes, then sends each line as written except the tracking
    // speed, which the file holds in hex and the camera gets in decimal: "tws a" is sent as "tws
    // 10".
    std::vector<std::string> expected = {"exd", "twb", "aex"};
    for (const QString& line : lines)
        expected.push_back(line == "tws a" ? "tws 10" : line.toStdString());
    EXPECT_EQ(sentBeforeRead(), expected) << "the modes, then the file's lines, then the re-read";
    for (const std::string& key : allMnemonics)
        // Negative values read back as the camera reports them, in 32 bits.
        EXPECT_EQ(CamSim::controlValue(fresh, key).value_or(-1) & 0xffffffff,
                  CamSim::controlValue(*found[0], key).value_or(-1) & 0xffffffff)
            << key;
    EXPECT_EQ(panel->getSettings().hrg.value, -3);
    EXPECT_EQ(statusBesideBox.toStdString(), "");
    EXPECT_TRUE(statusBar.currentMessage().isEmpty());
}

TEST_F(ConfigFiles, SavingLeavesOutWhatTheModesMakeInapplicable)
{
    const std::vector<std::string> exposure = {"exd", "exp", "ex2", "exf", "ef2"};
    struct Case
    {
        const char* model;
        Settings settings;
        std::vector<std::string> expected;
    };
    // All five exposure keys go from every auto-exposure case, and each case may name further keys
    // its mode drops.
    const auto noExposure = [&](std::initializer_list<const char*> more) {
        std::vector<std::string> keys = without(allMnemonics, {"exd", "exp", "ex2", "exf", "ef2"});
        return without(keys, more);
    };
    // aex 2 also drops dgn, aex 3 drops ape, aex 4 drops both; twb 1 drops the nine colour-matrix
    // keys; exd 1 drops exf and ef2; the HD model drops abl and feo.
    const Case cases[] = {
        {kEnhanced, {{"aex", "1"}, {"exd", "2"}}, noExposure({})},
        {kEnhanced, {{"aex", "2"}}, noExposure({"dgn"})},
        {kEnhanced, {{"aex", "3"}}, noExposure({"ape"})},
        {kEnhanced, {{"aex", "4"}}, noExposure({"dgn", "ape"})},
        {kEnhanced,
         {{"exd", "2"}, {"twb", "1"}},
         without(allMnemonics, {"crr", "crg", "crb", "cgr", "cgg", "cgb", "cbr", "cbg", "cbb"})},
        {kEnhanced, {{"exd", "1"}}, without(allMnemonics, {"exf", "ef2"})},
        {kHd, {{"exd", "2"}}, without(allMnemonics, {"abl", "feo"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.settings) + " " + c.model);
        // Each case builds a fresh rig and panel and overwrites the same file.
        open({{c.model, "21000001", c.settings}});
        const QString file = path("modes.cfg");
        EXPECT_EQ(run(saveTip, file)->text, "Configuration saved!");
        EXPECT_EQ(keysOf(settingLines(read(file))), c.expected);
    }
}

TEST_F(ConfigFiles, LoadingSkipsWhatDoesNotApplyUntilTheFileChangesTheMode)
{
    // The camera starts in the modes that make exp, crr and exf inapplicable, so the file's first
    // three lines must be skipped.
    open({{kHd, "21000001", {{"aex", "1"}, {"twb", "1"}, {"exd", "1"}}}});
    // The mode lines that follow switch each mode back, so the second exp, exf and crr lines apply
    // and are sent.
    const QString file = write("modes.cfg", "Quarn SDI-2K\n15\n"
                                            "exp 200\ncrr 280\nexf 3\ndgn 10\nape 20\n"
                                            "aex 0\nexp 201\nexd 2\nexf 4\ntwb 0\ncrr 281\n");
    auto box = run(loadTip, file);
    EXPECT_EQ(box->icon, QMessageBox::Warning);
    // Skipped lines appear in file order, indented by two blanks, and turn the box into a warning.
    EXPECT_EQ(box->text, "Configuration loaded!\n\nThe following commands were skipped because they are not "
                         "applicable in the current mode.\n\n  exp 200\n  crr 280\n  exf 3\n");
    // dgn and ape are not affected by these modes and go through in the same pass.
    EXPECT_EQ(sentBeforeRead(), (std::vector<std::string>{"exd", "twb", "aex", "dgn 10", "ape 20", "aex 0",
                                                          "exp 201", "exd 2", "exf 4", "twb 0", "crr 281"}));
    // The panel's value comes from the re-read, not from the file's first exf line that was
    // skipped.
    EXPECT_EQ(panel->getSettings().exf.value, 4) << "the panel shows what the camera holds after the load";
}

TEST_F(ConfigFiles, LineEndsEmptyFilesAndTheDecimalTrackingSpeed)
{
    // The tracking speed starts at 5, so the final check shows a loaded value was applied.
    open({{kHd, "21000001", {{"tws", "5,0,20"}}}});
    struct Case
    {
        const char* name;
        QByteArray file;
        std::vector<std::string> sent;
    };
    // CR LF and a missing final LF are both accepted; an empty file or one with only the model
    // line loads with nothing but the mode queries; eight digits pass as written, where nine fail
    // in the failure test; "tws 12" in hex is sent as 18.
    const Case cases[] = {
        {"CR LF", "Quarn SDI-2K\r\n15\r\nsat 81\r\nexp 201\r\n", {"sat 81", "exp 201"}},
        {"no LF at the end", "Quarn SDI-2K\n15\nsat 82", {"sat 82"}},
        {"empty", "", {}},
        {"model line only", "Quarn SDI-2K\n", {}},
        {"tracking speed", "Quarn SDI-2K\n15\ntws 12\n", {"tws 18"}},
        {"longest value", "Quarn SDI-2K\n15\nsat 00000083\n", {"sat 00000083"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case clears the log, since sentBeforeRead stops at the first re-read and an earlier
        // case's one would hide this case.
        camera->clearCommandLog();
        auto box = run(loadTip, write("c.cfg", c.file));
        EXPECT_EQ(box->text, "Configuration loaded!");
        std::vector<std::string> expected = {"exd", "twb", "aex"};
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
        EXPECT_EQ(sentBeforeRead(), expected);
    }
    // The tracking speed case is the last one that sets tws, so the camera still holds its decimal
    // value.
    EXPECT_EQ(CamSim::controlValue(*camera, "tws"), 18);
}

TEST_F(ConfigFiles, EveryFailureEndsInItsBox)
{
    open({{kHd, "21000001", {}}});
    // The sat handler acks commands with an argument and answers queries with `satReply`, or a
    // well-formed default when it is unset.
    std::optional<std::string> satReply;
    camera->addCommand("sat", [&satReply](CamSim::Camera&, const CamSim::Command& command) {
        if (command.hasArgument)
            return CamSim::Answer::ack();
        return CamSim::Answer::ack(satReply.value_or("sat (80,0,ff)"));
    });
    const QString cannotOpen = Common::fileErrorText(QFileDevice::OpenError);
    const QString missing = path("no/such/folder/x.cfg");
    struct Case
    {
        const char* name;
        const char* tip;
        std::function<QString()> arrange; // the file chosen
        QString text;
        std::vector<std::string> sentBefore; // loading: the lines sent before the failure
    };
    const QByteArray header = "Quarn SDI-2K\n15\nsat 81\n";
    // The inner lambda copies the lines, because it runs later, after this call returns; each file
    // starts with a valid header and "sat 81".
    const auto loading = [&](const QByteArray& lines) {
        return [&, lines] { return write("bad.cfg", header + lines); };
    };
    // Each case sets the sat query reply and then chooses a path that can be written.
    const auto replying = [&](const char* reply) {
        return [&, reply] {
            satReply = reply;
            return path("x.cfg");
        };
    };
    // Invalid replies are shown with brackets and commas turned into blanks, e.g. "tas (80,0,ff)"
    // becomes "tas 80 0 ff"; the model check is case-sensitive; a control byte is shown as \x0d; a
    // very long line is cut to 60 characters and "...".
    const Case cases[] = {
        {"unwritable",
         saveTip,
         [&] { return missing; },
         "Configuration not saved!\n\nCan't open file \"" + missing + "\" for writing." + cannotOpen,
         {}},
        {"rejected query",
         saveTip,
         [&] {
             // A rejected query during the save's reading stops the save with this command named.
             camera->updateFaults([](CamSim::Faults& f) { f.reject = {"kns"}; });
             return path("x.cfg");
         },
         "Configuration not saved!\n\nCommand \"kns\" was rejected by the camera.",
         {}},
        {"one part",
         saveTip,
         replying("(sat)"),
         "Configuration not saved!\n\nCommand \"sat\" returned an invalid response \"sat\".",
         {}},
        {"other key",
         saveTip,
         replying("tas (80,0,ff)"),
         "Configuration not saved!\n\nCommand \"sat\" returned an invalid response \"tas 80 0 ff\".",
         {}},
        {"nine digits",
         saveTip,
         replying("sat (123456789,0,ff)"),
         "Configuration not saved!\n\nCommand \"sat\" returned an invalid response \"sat 123456789 0 ff\".",
         {}},
        {"no number",
         saveTip,
         replying("sat 8g"),
         "Configuration not saved!\n\nCommand \"sat\" returned an invalid response \"sat 8g\".",
         {}},
        {"unreadable",
         loadTip,
         [&] { return missing; },
         "Configuration not loaded!\n\nCan't open file \"" + missing + "\" for reading. " + cannotOpen,
         {}},
        {"model",
         loadTip,
         [&] { return write("bad.cfg", "quarn sdi-2k\n15\nsat 81\n"); },
         "Configuration not loaded!\n\nInvalid configuration file. Model mismatch.",
         {}},
        {"firmware",
         loadTip,
         [&] { return write("bad.cfg", "Quarn SDI-2K\nf\nsat 81\n"); },
         "Configuration not loaded!\n\nInvalid configuration file. Firmware version mismatch.",
         {}},
        {"three parts",
         loadTip,
         loading("exf 1 2\n"),
         "Configuration not loaded!\n\nCommand \"exf 1 2\" is invalid.",
         {"sat 81"}},
        {"unknown",
         loadTip,
         loading("xyz 1\n"),
         "Configuration not loaded!\n\nCommand \"xyz 1\" is invalid.",
         {"sat 81"}},
        {"a command outside the file",
         loadTip,
         loading("rst 1\n"),
         "Configuration not loaded!\n\nCommand \"rst 1\" is invalid.",
         {"sat 81"}},
        {"two blanks",
         loadTip,
         loading("exp  1\n"),
         "Configuration not loaded!\n\nCommand \"exp  1\" is invalid.",
         {"sat 81"}},
        {"trailing blank",
         loadTip,
         loading("exp 1 \n"),
         "Configuration not loaded!\n\nCommand \"exp 1 \" is invalid.",
         {"sat 81"}},
        {"no blank",
         loadTip,
         loading("exp\n"),
         "Configuration not loaded!\n\nCommand \"exp\" is invalid.",
         {"sat 81"}},
        {"control byte",
         loadTip,
         loading("sat 8\r0\n"),
         "Configuration not loaded!\n\nCommand \"sat 8\\x0d0\" is invalid.",
         {"sat 81"}},
        {"nine digits",
         loadTip,
         loading("exp 123456789\n"),
         "Configuration not loaded!\n\nCommand \"exp 123456789\" is invalid.",
         {"sat 81"}},
        {"long line",
         loadTip,
         loading("exp " + QByteArray(100000, '1') + "\n"),
         "Configuration not loaded!\n\nCommand \"exp " + QString(60, '1') + "...\" is invalid.",
         {"sat 81"}},
        {"rejected line",
         loadTip,
         [&] {
             // The load stops at the first rejected line, so "sat 82" after it is never sent,
             // while "sat 81" before it already was.
             camera->updateFaults([](CamSim::Faults& f) { f.reject = {"exp"}; });
             return write("bad.cfg", header + "exp 201\nsat 82\n");
         },
         "Configuration not loaded!\n\nCommand \"exp 201\" was rejected by the camera.",
         {"sat 81", "exp 201"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults and replies are reset before arrange, which may set new ones; the log is cleared
        // after it, so writing a file or setting faults leaves no trace.
        satReply.reset();
        camera->updateFaults([](CamSim::Faults& f) { f.reject.clear(); });
        const QString file = c.arrange();
        camera->clearCommandLog();
        auto box = run(c.tip, file);
        EXPECT_EQ(box->text, c.text);
        EXPECT_EQ(box->icon, QMessageBox::Critical);
        EXPECT_TRUE(statusBar.currentMessage().isEmpty());
        // Comparing the pointers works because each case uses the same two constants.
        if (c.tip == loadTip) {
            std::vector<std::string> expected;
            // A file that cannot be opened fails before the modes are queried; any other failure
            // comes after the queries.
            if (QFile::exists(file))
                expected = {"exd", "twb", "aex"};
            expected.insert(expected.end(), c.sentBefore.begin(), c.sentBefore.end());
            EXPECT_EQ(sentBeforeRead(), expected) << "a mismatch sends no setting";
            EXPECT_NE(std::find(sent().begin(), sent().end(), "gcp"), sent().end())
                << "the panel reads again";
        }
    }
}

TEST_F(ConfigFiles, ANameTypedIntoTheSaveDialogGetsTheCfgSuffix)
{
    // The real dialog: a name typed without a suffix is saved as a ".cfg"
    // file, which the load dialog's filter lists.
    open({{kHd, "21000001", {}}});
    // Without the hook the panel opens its real save dialog.
    panel->setSaveFileDialog(nullptr);
    GuiTest::whenModalShown<QFileDialog>([](QFileDialog* dialog) {
        // The name is typed without a suffix and the dialog accepted, as a user would do.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("enr_test");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    auto box = GuiTest::answerNextMessageBox();
    QTest::mouseClick(withToolTip<QPushButton>(*panel, saveTip), Qt::LeftButton);
    spinUntil([&] { return box->seen; });
    EXPECT_EQ(box->text, "Configuration saved!");
    // Only "enr_test.cfg" is in the configuration folder, so the suffix was added and nothing else
    // was written.
    EXPECT_EQ(
        QDir(home.filePath("Documents/Norvale/Quarn/Config")).entryList(QDir::Files).join(' ').toStdString(),
        "enr_test.cfg");
}

TEST_F(ConfigFiles, FailedSaveLeavesTheEarlierFileAsItWas)
{
    open({{kHd, "21000001", {}}});
    const QByteArray earlier = "Quarn SDI-2K\n15\nvid e\n";
    const QString file = write("kept.cfg", earlier);
    // A rejected sat query makes the save fail after it has started reading the camera.
    camera->updateFaults([](CamSim::Faults& f) { f.reject = {"sat"}; });
    auto box = run(saveTip, file);
    EXPECT_EQ(box->text, "Configuration not saved!\n\nCommand \"sat\" was rejected by the camera.");
    EXPECT_EQ(statusBesideBox.toStdString(), "");
    EXPECT_EQ(read(file), earlier);
    // The home folder still holds only the earlier file, so no partial or temporary file was left
    // behind.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList{"kept.cfg"}) << "no partial file";
}

TEST_F(ConfigFiles, CancellingEitherDialogDoesNothing)
{
    open({{kHd, "21000001", {}}});
    for (const char* tip : {saveTip, loadTip}) {
        // An empty choice acts as Cancel in the hook.
        chosen.clear();
        QTest::mouseClick(withToolTip<QPushButton>(*panel, tip), Qt::LeftButton);
        // Lets queued events run, so a box or cursor change caused by the click would show up
        // here.
        spin(20);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // One dialog for each button, and nothing sent to the camera after either was cancelled.
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(statusBar.currentMessage().isEmpty());
}
