// Whole-file replacement: the replaced file's mode and owner, names at the
// length limit, temporaries left behind by earlier runs, and writers at work
// side by side in one folder.

#include "platform/regular_file.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string contentsOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "(missing)";
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool replace(const std::string& path, const std::string& bytes)
{
    return Platform::replaceRegularFile(path, bytes.data(), bytes.size());
}

// Every name in `folder` but "." and "..".
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        ::closedir(dir);
    }
    return names;
}

struct stat statusOf(const std::string& path)
{
    struct stat status = {};
    ::lstat(path.c_str(), &status);
    return status;
}

// Sets a name's modification time `seconds` into the past, without
// following a link.
bool ageBy(const std::string& path, int seconds)
{
    timespec times[2] = {};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

struct RegularFile : ::testing::Test
{
    std::string file(const std::string& name) const { return folder + "/" + name; }

    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
};

TEST_F(RegularFile, ReplacementKeepsTheFilesModeAndOwner)
{
    const mode_t umaskNow = ::umask(022);
    ::umask(umaskNow);
    struct Row
    {
        mode_t mode; // 0: no file before
        uid_t owner; // -1: as created
        gid_t group;
    };
    const Row rows[] = {
        {0, uid_t(-1), gid_t(-1)},    {0600, uid_t(-1), gid_t(-1)}, {0640, uid_t(-1), gid_t(-1)},
        {0755, uid_t(-1), gid_t(-1)}, {0444, uid_t(-1), gid_t(-1)}, {0604, uid_t(-1), gid_t(-1)},
        {0640, 4321, 8765},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::oct << "mode " << row.mode << std::dec << " owner "
                                        << int(row.owner) << ":" << int(row.group));
        if (row.owner != uid_t(-1) && ::geteuid() != 0) {
            // Only the superuser can give a file away.
            continue;
        }
        const std::string path = file("cached.xml");
        ::unlink(path.c_str());
        if (row.mode != 0) {
            writeFile(path, "before");
            ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
            ASSERT_EQ(::lchown(path.c_str(), row.owner, row.group), 0);
        }
        const struct stat before = statusOf(path);
        ASSERT_TRUE(replace(path, "after"));
        EXPECT_EQ(contentsOf(path), "after");
        const struct stat after = statusOf(path);
        // A new file gets what any new file of this process gets.
        const mode_t expected = row.mode != 0 ? row.mode : (0666 & ~umaskNow);
        EXPECT_EQ(after.st_mode & 07777, expected) << std::oct << (after.st_mode & 07777);
        if (row.mode != 0) {
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
        }
    }
}

TEST_F(RegularFile, ANameAsLongAsTheFolderAllowsIsReplaced)
{
    const std::string longest = file(std::string(NAME_MAX - 4, 'n') + ".xml");
    ASSERT_TRUE(replace(longest, "first"));
    ASSERT_TRUE(replace(longest, "second"));
    EXPECT_EQ(contentsOf(longest), "second");
    // One longer is no name at all: refused, and nothing is left behind.
    EXPECT_FALSE(replace(file(std::string(NAME_MAX + 1, 'n')), "never"));
    EXPECT_EQ(namesIn(folder), std::set<std::string>{std::string(NAME_MAX - 4, 'n') + ".xml"});
}

TEST_F(RegularFile, LeftoverTemporariesNeitherBlockNorOutliveTheirAge)
{
    const std::string prefix = Platform::kReplacementPrefix;
    const std::string digits = "0123456789abcdef";
    const int stale = Platform::kStaleReplacementSeconds + 120;
    QTemporaryDir elsewhere;
    const std::string target = elsewhere.path().toStdString() + "/target";
    writeFile(target, "not ours to remove");

    enum Kind
    {
        File,
        Link,
        Folder
    };
    struct Row
    {
        std::string name;
        Kind kind;
        int age;
        bool stays;
    };
    std::vector<Row> rows = {
        // Crashed writers of long ago: cleared.
        {prefix + digits, File, stale, false},
        {prefix + "00000000deadbeef", File, stale * 100, false},
        // A writer may still be at work on a recent one.
        {prefix + "fedcba9876543210", File, 0, true},
        {prefix + "fedcba987654321f", File, Platform::kStaleReplacementSeconds - 120, true},
        // Not a temporary of ours: another form, a link, a folder.
        {prefix + digits + ".xml", File, stale, true},
        {prefix + "0123456789ABCDEF", File, stale, true},
        {prefix + "0123456789abcde", File, stale, true},
        {prefix + "0123456789abcdef0", File, stale, true},
        {"cached.xml.tmp", File, stale, true},
        {prefix + "1111111111111111", Link, stale, true},
        {prefix + "2222222222222222", Folder, stale, true},
    };
    // What an earlier run with this process id left under names derived
    // from the target: these must not stand in the way of the write.
    for (int serial = 0; serial < 16; ++serial)
        rows.push_back(
            {"cached.xml.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial), File, 0, true});

    std::set<std::string> staying = {"cached.xml"};
    for (const Row& row : rows) {
        const std::string path = file(row.name);
        if (row.kind == File)
            writeFile(path, "left over");
        else if (row.kind == Link)
            ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        else
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        ASSERT_TRUE(ageBy(path, row.age));
        if (row.stays)
            staying.insert(row.name);
    }

    ASSERT_TRUE(replace(file("cached.xml"), "description"));
    EXPECT_EQ(contentsOf(file("cached.xml")), "description");
    EXPECT_EQ(namesIn(folder), staying);
    EXPECT_EQ(contentsOf(target), "not ours to remove");
    EXPECT_EQ(contentsOf(file(prefix + "fedcba9876543210")), "left over");
}

TEST_F(RegularFile, WritersSideBySideNeverSpoilEachOthersWork)
{
    // Several writers at once, some on one shared name and each on a name
    // of its own in the same folder: every replacement succeeds, and each
    // file ends whole with one writer's bytes.
    constexpr int kWriters = 8;
    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            const std::string own = file("own-" + std::to_string(w) + ".xml");
            for (int round = 0; round < kRounds; ++round) {
                const std::string bytes(1000 + 37 * w, char('a' + w));
                if (!replace(round % 2 ? own : file("shared.xml"), bytes))
                    ++failures;
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(failures.load(), 0);

    std::set<std::string> expected = {"shared.xml"};
    for (int w = 0; w < kWriters; ++w) {
        expected.insert("own-" + std::to_string(w) + ".xml");
        EXPECT_EQ(contentsOf(file("own-" + std::to_string(w) + ".xml")),
                  std::string(1000 + 37 * w, char('a' + w)));
    }
    EXPECT_EQ(namesIn(folder), expected);
    const std::string shared = contentsOf(file("shared.xml"));
    ASSERT_FALSE(shared.empty());
    EXPECT_EQ(shared, std::string(shared.size(), shared.front()));
    EXPECT_EQ(shared.size(), std::size_t(1000 + 37 * (shared.front() - 'a')));
}

} // namespace
