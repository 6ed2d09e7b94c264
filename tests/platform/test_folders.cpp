#include "platform/folders.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

TEST(Folders, DocumentsFolderFollowsTheUserDirectories)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    const std::string plain = Platform::documentsFolder();
    // A user who renamed the folder (as xdg-user-dirs records it).
    QDir(home.path()).mkpath(".config");
    std::ofstream((home.path() + "/.config/user-dirs.dirs").toStdString())
        << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\n";
    const std::string renamed = Platform::documentsFolder();
    qputenv("HOME", oldHome);
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    EXPECT_EQ(plain, (home.path() + "/Documents").toStdString());
    EXPECT_EQ(renamed, (home.path() + "/Dokumente").toStdString());
}
