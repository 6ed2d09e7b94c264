// The camera library's folders: documents, logs, LUT and XML folders, and the
// model XML description file found in the latter.

#include "Common/common/general_exception.h"
#include "quarn_common/quarn_common.h"
#include "quarn_common/quarn_constants.h"
#include "quarn_common/quarn_models.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace QuarnCommon;

namespace {

// Runs each test in a scratch tree: work/current is the current folder, so
// "../lut" and "../xml" are work/lut and work/xml; install/ can serve as
// QUARN_PATH_X64. The variable and the current folder are restored after.
class Folders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        root = QDir(scratch.path());
        ASSERT_TRUE(root.mkpath("work/current"));
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(root.filePath("work/current")));
        hadVariable = qEnvironmentVariableIsSet("QUARN_PATH_X64");
        previousVariable = qgetenv("QUARN_PATH_X64");
        qunsetenv("QUARN_PATH_X64");
    }

    void TearDown() override
    {
        QDir::setCurrent(previousFolder);
        if (hadVariable)
            qputenv("QUARN_PATH_X64", previousVariable);
        else
            qunsetenv("QUARN_PATH_X64");
        qunsetenv("quarn_path_x64");
    }

    QString make(const QString& relative)
    {
        root.mkpath(relative);
        return root.filePath(relative);
    }

    static QString failureOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Common::GeneralException& e) {
            return QString::fromUtf8(e.message());
        }
        return QStringLiteral("<no failure>");
    }

    QTemporaryDir scratch;
    QDir root;
    QString previousFolder;
    bool hadVariable = false;
    QByteArray previousVariable;
};

const QString unsetText =
    QStringLiteral("The \"QUARN_PATH_X64\" environment variable is not set or is invalid.");
const QString noLutText =
    QStringLiteral("The Lut sub-folder does not exist in the Quarn installation folder.");
const QString noXmlText =
    QStringLiteral("The Xml sub-folder does not exist in the Quarn installation folder.");

} // namespace

TEST_F(Folders, RelativeFolderWinsOverTheInstallation)
{
    const QString lut = make("work/lut");
    const QString xml = make("work/xml");
    make("install/Lut");
    qputenv("QUARN_PATH_X64", root.filePath("install").toUtf8());
    EXPECT_EQ(getLutFolder(true), QDir(lut).absolutePath());
    EXPECT_EQ(getXmlFolder(), QDir(xml).absolutePath());
}

TEST_F(Folders, InstallationSubfoldersAreFoundThroughTheVariable)
{
    const QString install = make("install");
    make("install/Lut");
    make("install/Xml");
    qputenv("QUARN_PATH_X64", install.toUtf8());
    EXPECT_EQ(getLutFolder(true), install + "/Lut");
    EXPECT_EQ(getLutFolder(false), install + "/Lut");
    EXPECT_EQ(getXmlFolder(), install + "/Xml");
}

TEST_F(Folders, MissingFoldersFailOnlyWhenTheyMustExist)
{
    // Unset, and set only under another letter case: both count as unset.
    qputenv("quarn_path_x64", make("install").toUtf8());
    EXPECT_EQ(failureOf([] { getLutFolder(true); }), unsetText);
    EXPECT_EQ(failureOf([] { getXmlFolder(); }), unsetText);
    EXPECT_EQ(getLutFolder(false), QString());

    // Set but without the subfolders: the path comes back unchanged when it
    // need not exist.
    const QString install = root.filePath("install");
    qputenv("QUARN_PATH_X64", install.toUtf8());
    EXPECT_EQ(failureOf([] { getLutFolder(true); }), noLutText);
    EXPECT_EQ(failureOf([] { getXmlFolder(); }), noXmlText);
    EXPECT_EQ(getLutFolder(false), install + "/Lut");

    // Set to nothing: the subfolder alone passes the variable test and fails
    // the folder test.
    qputenv("QUARN_PATH_X64", QByteArray());
    EXPECT_EQ(failureOf([] { getLutFolder(true); }), noLutText);
    EXPECT_EQ(getLutFolder(false), QStringLiteral("/Lut"));
}

TEST_F(Folders, LogFolderIsMadeUnderTheDocumentsFolder)
{
    // Point the user's documents folder into the scratch tree, as the
    // desktop's user-dirs file does, so that nothing is made in the real one.
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    const QString config = make("config");
    const QString documents = root.filePath("documents");
    {
        QFile dirs(config + "/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(QString("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8());
    }
    qputenv("XDG_CONFIG_HOME", config.toUtf8());

    EXPECT_EQ(getDocumentsFolder(), documents);
    const QString logs = getLogFolder();
    EXPECT_EQ(logs, documents + "/Norvale/Quarn/Logs");
    EXPECT_TRUE(QDir(logs).exists());
    EXPECT_EQ(getLogFolder(), logs) << "an existing folder is simply returned";
    const QString configs = configFolder();
    EXPECT_EQ(configs, documents + "/Norvale/Quarn/Config");
    EXPECT_TRUE(QDir(configs).exists());
    EXPECT_EQ(configFolder(), configs);

    if (previousConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previousConfig);
}

TEST_F(Folders, ModelXmlFileIsFoundByItsNamePrefix)
{
    const QString model = QString::fromLatin1(Constants::kModelCxp2M);
    // Models without a description are refused before the folder is looked
    // for: there is none yet.
    for (const char* other : {Constants::kModelSdi2K, Constants::kModelCameraLink2M, "Quarn XYZ"}) {
        EXPECT_EQ(failureOf([&] { getModelXmlFile(other, true); }),
                  QString("Model \"%1\" does not have an XML file.").arg(other));
    }
    EXPECT_EQ(failureOf([&] { getModelXmlFile(model, true); }), unsetText);

    const QString xml = make("work/xml");
    const QString prefix = QString("Norvale_%1_v").arg(QString(model).replace(' ', '_'));
    auto touch = [&](const QString& name) {
        QFile file(xml + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    EXPECT_EQ(failureOf([&] { getModelXmlFile(model, true); }),
              QString("The XML file for model \"%1\" cannot be found.").arg(model));

    // Another letter case of the prefix, a folder and another extension do
    // not count.
    touch(prefix.toLower() + "10.xml");
    root.mkpath("work/xml/" + prefix + "11.xml");
    touch(prefix + "12.txt");
    EXPECT_EQ(failureOf([&] { getModelXmlFile(model, true); }),
              QString("The XML file for model \"%1\" cannot be found.").arg(model));

    // The bare prefix matches; a capitalised extension is listed.
    touch(prefix + ".XML");
    EXPECT_EQ(getModelXmlFile(model, false), prefix + ".XML");
    EXPECT_EQ(getModelXmlFile(model, true), QDir(xml).absoluteFilePath(prefix + ".XML"));
}

TEST_F(Folders, ModelXmlFileOfSeveralVersionsIsTheHighest)
{
    const QString model = QString::fromLatin1(Constants::kModelCxp4MC);
    const QString prefix = QString("Norvale_%1_v").arg(QString(model).replace(' ', '_'));
    // Unparsable versions rank lowest, equal versions by name.
    const QStringList names = {prefix + "zz.xml", prefix + "0A.xml", prefix + "1f_beta.xml", prefix + ".xml",
                               prefix + "1F.xml", prefix + "09.xml", prefix + "1.xml"};
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        const QString xml = make("work/xml");
        QStringList order = names;
        if (reversed)
            std::reverse(order.begin(), order.end());
        for (const QString& name : order) {
            QFile file(xml + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(getModelXmlFile(model, false), prefix + "1f_beta.xml");
        QFile::remove(xml + "/" + prefix + "1f_beta.xml");
        EXPECT_EQ(getModelXmlFile(model, false), prefix + "1F.xml");
        ASSERT_TRUE(QDir(xml).removeRecursively());
    }
}
