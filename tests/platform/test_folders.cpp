/*
 * Checks two folder helpers. documentsFolder follows HOME and the user-dirs file under
 * XDG_CONFIG_HOME. makePrivateFolder accepts a missing or own directory and narrows it to 0700. It
 * refuses group- or world-writable directories, symbolic links, plain files and another user's
 * directory, and leaves their mode as found.
 */
#include "platform/folders.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(Folders, DocumentsFolderFollowsTheUserDirectories)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    // With no user-dirs file yet, the answer is HOME plus "/Documents".
    const std::string plain = Platform::documentsFolder();
    // A user who renamed the folder (as xdg-user-dirs records it).
    QDir(home.path()).mkpath(".config");
    std::ofstream((home.path() + "/.config/user-dirs.dirs").toStdString())
        << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\n";
    const std::string renamed = Platform::documentsFolder();
    // The environment is restored before any expectation, so it is back whatever they find.
    qputenv("HOME", oldHome);
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    EXPECT_EQ(plain, (home.path() + "/Documents").toStdString());
    // The recorded "$HOME/Dokumente/" comes back expanded and without its trailing slash.
    EXPECT_EQ(renamed, (home.path() + "/Dokumente").toStdString());
}

TEST(Folders, PrivateFolderIsTheUsersOwnOrRefused)
{
    QTemporaryDir scratch;
    const std::string root = scratch.path().toStdString();
    auto modeOf = [](const std::string& path) {
        struct stat info = {};
        ::lstat(path.c_str(), &info);
        // lstat reports a link's own mode, 0777 on Linux, not its target's. 07777 keeps permission
        // and special bits and drops the type bits.
        return info.st_mode & 07777;
    };
    // mkdir's mode is cut by the umask, so chmod sets the exact mode afterwards.
    auto folder = [&](const char* name, mode_t mode) {
        const std::string path = root + "/" + name;
        ::mkdir(path.c_str(), 0700);
        ::chmod(path.c_str(), mode);
        return path;
    };
    struct Case
    {
        const char* what;
        std::string path;
        bool accepted;
        // Shows whether a refused path was left untouched and an accepted one narrowed.
        mode_t modeAfter;
    };
    std::vector<Case> cases = {
        {"made new", root + "/new", true, 0700},
        {"own, owner only", folder("own", 0700), true, 0700},
        {"own, readable by others", folder("readable", 0755), true, 0700},
        {"own, writable by everyone", folder("open", 0777), false, 0777},
        {"own, writable by the group", folder("group", 0770), false, 0770},
    };
    const std::string target = folder("target", 0700);
    ::symlink(target.c_str(), (root + "/link").c_str());
    cases.push_back({"symbolic link to an own folder", root + "/link", false, 0777});
    ::close(::open((root + "/file").c_str(), O_CREAT | O_WRONLY, 0600));
    cases.push_back({"plain file", root + "/file", false, 0600});
    if (::geteuid() == 0) {
        // Only root can give a folder to another user.
        const std::string foreign = folder("foreign", 0700);
        // Handing the folder to a different uid and gid needs root, hence the geteuid check.
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        cases.push_back({"another user's folder", foreign, false, 0700});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Platform::makePrivateFolder(c.path), c.accepted);
        EXPECT_EQ(modeOf(c.path), c.modeAfter);
    }
    EXPECT_EQ(modeOf(target), 0700u) << "the link's target is left alone";
}
