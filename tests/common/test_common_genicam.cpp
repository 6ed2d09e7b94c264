// GenICam device descriptions: location parsing, the installation check,
// preparation and unzipping, and getXml from the cache, from the simulated
// CoaXPress camera's registers and from an HTTP server on 127.0.0.1.

#include "Common/common/aligned_memory.h"
#include "Common/common/common_genicam.h"
#include "Common/common/general_exception.h"
#include "platform/genapi.h"
#include "tests/common/http_test_server.h"
#include "tests/common/sim_cxp_port.h"
#include "tests/common/test_support.h"
#include "tests/common/zip_fixtures.h"
#include "tests/sim/sim_config.h"
#include "tests/sim/sim_cxp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Common::Genicam;
using TestSupport::EnvScope;
using TestSupport::HttpTestServer;
using SimPort = TestSupport::SimCxpPort;

// Runs the action and returns the message of the Common::GeneralException it throws, or "(no
// failure)" when it returns normally. Any other exception type passes through to gtest, so each
// expected failure can be compared as a plain string with EXPECT_EQ.
std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Common::GeneralException& e) {
        return e.message();
    }
    return "(no failure)";
}

std::string bytesOf(const Common::Buffer::Handle& buffer)
{
    // Copies the buffer's whole size, embedded and trailing NULs included, so prepared texts
    // compare byte for byte with withNul results.
    return std::string(reinterpret_cast<const char*>(buffer->data()), buffer->size());
}

Common::Buffer::Handle bufferOf(const std::string& bytes)
{
    auto buffer = Common::Buffer::create(bytes.size());
    // The copy is skipped for an empty string, so bufferOf("") makes a zero-size buffer without
    // touching its data; the tests use that to feed prepareXml and unzipXml an empty file.
    if (!bytes.empty())
        std::memcpy(buffer->data(), bytes.data(), bytes.size());
    return buffer;
}

std::string fileBytes(const QString& path)
{
    QFile file(path);
    // A file that can't be opened gives the marker "(missing)", so an absent cache file fails the
    // comparison instead of matching an empty expectation.
    if (!file.open(QIODevice::ReadOnly))
        return "(missing)";
    return file.readAll().toStdString();
}

const std::string& description()
{
    // The text the simulated CoaXPress camera serves; every fetched or cached description is
    // expected to equal it followed by exactly one NUL.
    return CamSim::cxpDescriptionXml();
}

std::string withNul(const std::string& text)
{
    // Appends the single terminator prepareXml adds, e.g. "<a/>" (4 bytes) becomes 5 bytes.
    return text + std::string(1, '\0');
}

// What a CoaXPress port does with a description: takes it, and caches it
// when it was fetched (the port does so once it has read the camera's
// identity through it).
Common::Buffer::Handle takeAndCache(const UrlInfo::Handle& url, GenApi::IPort* port)
{
    // getXml sets the flag only when the text came from the device or server, not from the cache,
    // so a cache hit is never written back over its own file.
    bool fetched = false;
    auto text = getXml(url, port, &fetched);
    if (fetched)
        cacheXml(url, text);
    return text;
}

// A simulated camera, its port and an empty cache folder.
struct DescriptionFixture : ::testing::Test
{
    // Initialising cacheScope reads cache.path(), which works because cache is declared first;
    // members are torn down in reverse, so the variable is restored before the temporary folder
    // goes.
    DescriptionFixture() : cacheScope("GENICAM_CACHE_V2_4", cache.path().toStdString()) {}

    // The GenTL "description" setting picks how the camera serves its description, "xml" by
    // default or "zip"; the device counts its reads under "DescriptionReads", which the tests use
    // to tell fetches from cache hits.
    std::unique_ptr<CamSim::CxpDevice> makeDevice(const std::string& descriptionKind = "xml")
    {
        CamSim::CameraConfig config;
        config.interface = "coaxpress";
        config.gentl["description"] = descriptionKind;
        return std::make_unique<CamSim::CxpDevice>(CamSim::makeCamera(config), CamSim::cxpOptions(config));
    }

    // The cache always stores a base name with ".xml", even when the location named a zip.
    QString cacheFile(const QString& baseName) const { return cache.path() + "/" + baseName + ".xml"; }
    // Hidden files are listed too, so a leftover dot-named temporary would break the comparisons
    // that expect one single name.
    QStringList cached() const { return QDir(cache.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir cache;
    EnvScope cacheScope;
    TestSupport::LogScope log;
};

// Each row gives a location and every field parseUrl fills: urlType 0 for Local, 1 for http and 2
// otherwise; fileType 0 for xml, 1 for zip and 2 when the location is not understood; then host,
// path, base name, suffix, hex address and length, the schema version and the rebuilt web URL.
TEST(GenicamParseUrl, SplitsLocalAndWebLocations)
{
    struct Row
    {
        const char* location;
        int urlType, fileType;
        const char *host, *path, *base, *suffix;
        uint32_t address, length, major, minor, sub;
        const char* webUrl;
    };
    const Row rows[] = {
        {"Local:///desc.xml;60000000;1A2B?SchemaVersion=1.0.0", 0, 0, "", "", "desc", "xml", 0x60000000,
         0x1A2B, 1, 0, 0, ""},
        {"LOCAL:desc.xml;60000000;1A2B?SchemaVersion=1.0.0", 0, 0, "", "", "desc", "xml", 0x60000000, 0x1A2B,
         1, 0, 0, ""},
        {"lOcAl:desc.zip;10;zz", 0, 1, "", "", "desc", "zip", 0x10, 0, 0, 0, 0, ""},
        {"local:desc.xml;60000000", 0, 2, "", "", "", "", 0, 0, 0, 0, 0, ""},
        {"local:desc.xml;1;2;3", 0, 2, "", "", "", "", 0, 0, 0, 0, 0, ""},
        {"Local:d.xml;0;1?SchemaVersion=1.0", 0, 0, "", "", "d", "xml", 0, 1, 0, 0, 0, ""},
        {"Local:d.xml;0;1?AnyKey=2.3.4", 0, 0, "", "", "d", "xml", 0, 1, 2, 3, 4, ""},
        {"Local:d.xml;0;1?a=b=1.2.3", 0, 0, "", "", "d", "xml", 0, 1, 0, 0, 0, ""},
        {"Local:d.XML;0;1", 0, 2, "", "", "d", "XML", 0, 1, 0, 0, 0, ""},
        {"Local:a.b.Zip;0;1", 0, 2, "", "", "a.b", "Zip", 0, 1, 0, 0, 0, ""},
        // Folders in either style are dropped from the file name.
        {"Local:dir/sub/desc.xml;0;1", 0, 0, "", "", "desc", "xml", 0, 1, 0, 0, 0, ""},
        {"Local:..\\..\\evil.xml;0;1", 0, 0, "", "", "evil", "xml", 0, 1, 0, 0, 0, ""},
        {"http://host:81/a/b/desc.zip?x=1.2.3", 1, 1, "host:81", "a/b", "desc", "zip", 0, 0, 1, 2, 3,
         "http://host:81/a/b/desc.zip"},
        {"HTTP://host:81/a/b/desc.zip?x=1.2.3", 1, 1, "host:81", "a/b", "desc", "zip", 0, 0, 1, 2, 3,
         "http://host:81/a/b/desc.zip"},
        {"http://host/desc.xml", 1, 0, "host", "", "desc", "xml", 0, 0, 0, 0, 0, "http://host/desc.xml"},
        {"http://hostonly", 1, 2, "hostonly", "", "hostonly", "", 0, 0, 0, 0, 0, "http://hostonly/hostonly"},
        {"file:///tmp/desc.xml", 2, 2, "", "", "", "", 0, 0, 0, 0, 0, ""},
        {"", 2, 2, "", "", "", "", 0, 0, 0, 0, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.location);
        const UrlInfo::Handle url = parseUrl(QString::fromUtf8(row.location));
        ASSERT_TRUE(url);
        EXPECT_EQ(url->urlType, row.urlType);
        EXPECT_EQ(url->fileType, row.fileType);
        EXPECT_EQ(url->host.toStdString(), row.host);
        EXPECT_EQ(url->path.toStdString(), row.path);
        EXPECT_EQ(url->fileBaseName.toStdString(), row.base);
        EXPECT_EQ(url->fileSuffix.toStdString(), row.suffix);
        EXPECT_EQ(url->address, row.address);
        EXPECT_EQ(url->length, row.length);
        EXPECT_EQ(url->schemaMajor, row.major);
        EXPECT_EQ(url->schemaMinor, row.minor);
        EXPECT_EQ(url->schemaSubMinor, row.sub);
        EXPECT_EQ(url->webUrl().toStdString(), row.webUrl);
    }
}

TEST(GenicamCheckInstalled, NeedsTheRootVariableToNameAFolder)
{
    QTemporaryDir root;
    const std::string file = root.path().toStdString() + "/not_a_folder";
    // A plain file, so the row naming something other than a folder can be tried.
    QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly);
    struct Row
    {
        std::optional<std::string> value;
        const char* failure;
        const char* shortText;
    };
    // Unset and empty both count as "not installed"; a file or a missing path counts as "not
    // properly installed"; only an existing folder passes.
    const Row rows[] = {
        {std::nullopt, "GenICam 2.4 not installed", "not installed"},
        {std::string(), "GenICam 2.4 not installed", "not installed"},
        {file, "GenICam 2.4 not properly installed", "not properly installed"},
        {root.path().toStdString() + "/missing", "GenICam 2.4 not properly installed",
         "not properly installed"},
        {root.path().toStdString(), "(no failure)", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failure);
        EnvScope scope("GENICAM_ROOT_V2_4", row.value);
        TestSupport::LogScope log;
        EXPECT_EQ(failureOf([] { checkInstalled(2, 4); }), row.failure);
        const auto records = log.capture->taken();
        // A failing check leaves two records, the short text and then the full message at level 7;
        // the passing row's records are not checked.
        if (row.shortText) {
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[0].text, row.shortText);
            EXPECT_EQ(records[1].text, row.failure);
            EXPECT_EQ(records[1].level, 7);
        }
    }
}

TEST(GenicamPrepareXml, TerminatesTextOnceAndRefusesWhatItCannotRead)
{
    TestSupport::LogScope log;
    const auto xml = parseUrl("Local:d.xml;0;1");
    const auto terminated = bufferOf(std::string("<a/>\0", 5));
    // An already terminated text comes back as the identical handle, not a copy, and gains no
    // second NUL.
    EXPECT_EQ(prepareXml(xml, terminated), terminated); // the very same buffer
    // Only a final NUL counts as the terminator: "<a>\0</a>" (8 bytes) has its embedded NUL kept
    // and one appended, giving 9 bytes.
    EXPECT_EQ(bytesOf(prepareXml(xml, bufferOf(std::string("<a>\0</a>", 8)))), std::string("<a>\0</a>\0", 9));

    EXPECT_EQ(failureOf([&] { prepareXml(xml, bufferOf("")); }), "Empty Xml file");
    // "d.XML" parses as file type 2, so prepareXml refuses it even though the text itself is well
    // formed.
    EXPECT_EQ(failureOf([&] { prepareXml(parseUrl("Local:d.XML;0;1"), bufferOf("<a/>")); }),
              "Can't parse Xml file of unknown type");
    EXPECT_EQ(failureOf([&] { prepareXml(nullptr, bufferOf("<a/>")); }), "Invalid URL handle");
    EXPECT_EQ(failureOf([&] { prepareXml(xml, nullptr); }), "Invalid Xml file handle");
    EXPECT_EQ(failureOf([&] { unzipXml(nullptr); }), "Invalid zip file");
}

TEST(GenicamUnzipXml, TakesTheFirstEntryAndRefusesLiesAndBombs)
{
    TestSupport::LogScope log;
    const std::string first = "<RegisterDescription/>";
    // Only the first entry's text is taken, whatever folder its name carries; the second entry is
    // ignored.
    EXPECT_EQ(bytesOf(unzipXml(
                  bufferOf(CamSim::makeZip({{"x\\first.xml", first, true}, {"second.xml", "other", true}})))),
              withNul(first));

    const std::string stored = CamSim::makeZip({{"desc.xml", first, false}});
    // 32u << 20 is 33554432 bytes, twice the 16777216 cap reported in the bomb row's message.
    const std::string zeros(32u << 20, '\0');
    const std::string bomb = CamSim::makeZip({{"bomb.xml", zeros, true}});
    struct Row
    {
        const char* what;
        std::string archive;
        std::string failure;
    };
    // A non-archive and an empty archive fail with different messages; a declared size off by 3
    // either way and a bad CRC all end as "Failed to unzip file", and a bomb that declares 4096
    // bytes is caught by that mismatch rather than by the size cap.
    const Row rows[] = {
        {"not a ZIP archive", "plain text, no archive", "Couldn't find names in ZIP from camera"},
        {"no entries", CamSim::makeZip({}), "Couldn't find any names in ZIP from camera"},
        {"size too large", TestSupport::withDeclaredSize(stored, static_cast<uint32_t>(first.size() + 3)),
         "Failed to unzip file"},
        {"size too small", TestSupport::withDeclaredSize(stored, static_cast<uint32_t>(first.size() - 3)),
         "Failed to unzip file"},
        {"bad CRC", TestSupport::withCorruptedData(stored), "Failed to unzip file"},
        {"empty entry", CamSim::makeZip({{"desc.xml", "", false}}), "Empty Xml file"},
        {"bomb past the cap", bomb, "The XML file is too big. Maximum size: 16777216. File size: 33554432"},
        {"bomb declaring a small size", TestSupport::withDeclaredSize(bomb, 4096), "Failed to unzip file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(failureOf([&] { unzipXml(bufferOf(row.archive)); }), row.failure);
    }

    // The archive is read, but the heap has no room for the entry's bytes.
    const auto archive = bufferOf(stored);
    // Counting records first lets the test require exactly one new record, the out-of-memory one,
    // after the block.
    const std::size_t recordsBefore = log.capture->taken().size();
    {
        // While noRoom lives, every allocation through Common's hook returns null; the archive
        // buffer is made before the block so only unzipXml's own allocation meets it, and the
        // destructor clears the hook for later tests.
        struct HeapWithoutRoom
        {
            HeapWithoutRoom()
            {
                Common::setAllocateHook([](std::size_t) -> void* { return nullptr; });
            }
            ~HeapWithoutRoom() { Common::setAllocateHook(nullptr); }
        } noRoom;
        EXPECT_EQ(failureOf([&] { unzipXml(archive); }), "Out of memory");
    }
    const auto records = log.capture->taken();
    ASSERT_EQ(records.size(), recordsBefore + 1);
    EXPECT_EQ(records.back().text, "Out of memory");
}

TEST_F(DescriptionFixture, ReadsFromTheDeviceOnceThenFromTheCache)
{
    // One round with a camera serving plain XML and one serving a zip; both must give the same
    // prepared text and the same cache file.
    for (const std::string kind : {"xml", "zip"}) {
        SCOPED_TRACE(kind);
        // Emptying and remaking the folder makes the zip round start with a miss instead of
        // finding the xml round's file.
        QDir(cache.path()).removeRecursively();
        QDir().mkpath(cache.path());
        auto device = makeDevice(kind);
        SimPort port(*device);
        // The device's first URL is the location whose base name gives the cache file
        // Norvale_CXP_Sim.xml.
        const auto url = parseUrl(QString::fromStdString(device->urls().front()));

        bool fetched = false;
        const auto text = getXml(url, &port, &fetched);
        EXPECT_EQ(bytesOf(text), withNul(description()));
        EXPECT_TRUE(fetched);
        EXPECT_EQ(device->counter("DescriptionReads"), 1);
        // Fetching caches nothing: that is the caller's, once the text served.
        EXPECT_TRUE(cached().isEmpty());
        ASSERT_TRUE(cacheXml(url, text));
        // The cache holds the prepared text with its NUL, under ".xml".
        EXPECT_EQ(fileBytes(cacheFile("Norvale_CXP_Sim")), withNul(description()));
        EXPECT_EQ(cached(), QStringList{"Norvale_CXP_Sim.xml"});

        // The second call is a hit: fetched stays false and the read counter stays at 1.
        EXPECT_EQ(bytesOf(getXml(url, &port, &fetched)), withNul(description()));
        EXPECT_FALSE(fetched);
        EXPECT_EQ(device->counter("DescriptionReads"), 1);
    }

    // A plain miss left its record before the fetch.
    bool missLogged = false;
    // The miss record is looked for across both rounds' logs.
    for (const auto& record : log.capture->taken())
        missLogged = missLogged || record.text == "Can't open cached XML file";
    EXPECT_TRUE(missLogged);
}

TEST_F(DescriptionFixture, SharesOneCacheFileByBaseName)
{
    auto device = makeDevice();
    SimPort port(*device);
    // Local locations give the length in hex, so this is the description's byte count in that form
    // and the whole text is read.
    const std::string length = QString::number(description().size(), 16).toStdString();
    takeAndCache(parseUrl(QString::fromStdString("Local:shared.xml;60000000;" + length)), &port);
    // Another address, another host: the cache answers for the base name.
    EXPECT_EQ(bytesOf(getXml(parseUrl("Local:shared.xml;12345678;10"), &port)), withNul(description()));
    // The lookup by base name comes before any fetch, so this http location needs no port and
    // reaches no server.
    EXPECT_EQ(bytesOf(getXml(parseUrl("http://192.0.2.1/x/shared.xml"), nullptr)), withNul(description()));
    EXPECT_EQ(device->counter("DescriptionReads"), 1);
    // A location of type 2 is refused outright, even though its path ends in shared.xml.
    EXPECT_EQ(failureOf([&] { getXml(parseUrl("file:///x/shared.xml"), &port); }), "Unsupported Url type");
    EXPECT_EQ(failureOf([&] { getXml(nullptr, &port); }), "Invalid URL handle");
}

TEST_F(DescriptionFixture, RefusesBadLengthsAndMissingPortsBeforeReading)
{
    auto device = makeDevice();
    SimPort port(*device);
    struct Row
    {
        const char* location;
        bool withPort;
        const char* failure;
    };
    // 1000001 hex is 16777217, one past the 16777216 cap; FFFFFFFF is reported whole as 4294967295
    // with no wrap; length 0 is empty; a null port is refused even with a valid location.
    const Row rows[] = {
        {"Local:big.xml;60000000;1000001", true,
         "The XML file is too big. Maximum size: 16777216. File size: 16777217"},
        {"Local:big.xml;60000000;FFFFFFFF", true,
         "The XML file is too big. Maximum size: 16777216. File size: 4294967295"},
        {"Local:empty.xml;60000000;0", true, "Empty Xml file"},
        {"Local:desc.xml;60000000;10", false, "Invalid port handle"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.location);
        GenApi::IPort* target = nullptr;
        if (row.withPort)
            target = &port;
        EXPECT_EQ(failureOf([&] { getXml(parseUrl(row.location), target); }), row.failure);
    }
    // Every row fails before any register read, and nothing reaches the cache.
    EXPECT_EQ(device->counter("DescriptionReads"), 0);
    EXPECT_TRUE(cached().isEmpty());
}

TEST_F(DescriptionFixture, ADescriptionNobodyCachedIsFetchedAgain)
{
    auto device = makeDevice();
    SimPort port(*device);
    // A cut-off description is handed back for the caller to fail on; as
    // the caller never caches it, the next call reads the camera again.
    const std::string half = QString::number(description().size() / 2, 16).toStdString();
    const auto cut = parseUrl(QString::fromStdString("Local:desc.xml;60000000;" + half));
    // The text is cut at half the description's size and still gets its NUL.
    EXPECT_EQ(bytesOf(getXml(cut, &port)), withNul(description().substr(0, description().size() / 2)));
    EXPECT_TRUE(cached().isEmpty());
    getXml(cut, &port);
    // Nothing was cached, so the second call read the camera again, bringing the counter to 2.
    EXPECT_EQ(device->counter("DescriptionReads"), 2);
}

TEST_F(DescriptionFixture, NeverCachesUnderHostileNames)
{
    auto device = makeDevice();
    SimPort port(*device);
    const std::string length = QString::number(description().size(), 16).toStdString();
    // Dots only, an empty base name, a space, a percent escape, non-ASCII letters, a colon and an
    // asterisk: each is refused as a cache name, yet the description itself is still returned.
    for (const char* name :
         {"...xml", ".xml", "a b.xml", "%2e%2e.xml", "caf\xC3\xA9.xml", "a:b.xml", "x*.xml"}) {
        SCOPED_TRACE(name);
        const auto url = parseUrl(QString::fromUtf8("Local:") + QString::fromUtf8(name) +
                                  QString::fromStdString(";60000000;" + length));
        EXPECT_EQ(bytesOf(takeAndCache(url, &port)), withNul(description()));
    }
    EXPECT_TRUE(cached().isEmpty());
    // A name with folders in it is cut to its last part and stays inside.
    takeAndCache(parseUrl(QString::fromStdString("Local:..\\../up.xml;60000000;" + length)), &port);
    EXPECT_EQ(cached(), QStringList{"up.xml"});
}

TEST_F(DescriptionFixture, ReplacesACacheFileWholeUnderItsReaders)
{
    // The length is never used here, as cacheXml only writes the given text and reads no device.
    const auto url = parseUrl("Local:swap.xml;60000000;10");
    const std::string before = withNul("<RegisterDescription>before</RegisterDescription>");
    const std::string after = withNul("<RegisterDescription>after, and longer</RegisterDescription>");
    ASSERT_TRUE(cacheXml(url, bufferOf(before)));
    QFile reader(cacheFile("swap"));
    // Opening the reader between the two writes is what tests the replacement: a rewrite in place
    // would show it the longer new text or a mix of both.
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(cacheXml(url, bufferOf(after)));
    // A reader that opened the file before keeps the whole old text; the
    // next reader finds the whole new one, and no temporary file is left.
    EXPECT_EQ(reader.readAll().toStdString(), before);
    EXPECT_EQ(fileBytes(cacheFile("swap")), after);
    EXPECT_EQ(cached(), QStringList{"swap.xml"});
}

TEST_F(DescriptionFixture, ALongestNameIsCachedAndAReplacedFileKeepsItsMode)
{
    // Before, a cache name of the folder's full length could not be written
    // (its temporary's name was longer), and a replaced file lost its mode.
    auto device = makeDevice();
    SimPort port(*device);
    // NAME_MAX - 4 letters plus ".xml" make a name exactly NAME_MAX bytes long, the longest one
    // path component may be.
    const QString baseName(NAME_MAX - 4, QChar('N'));
    const auto url =
        parseUrl("Local:" + baseName + ".xml;60000000;" + QString::number(description().size(), 16));
    EXPECT_EQ(bytesOf(takeAndCache(url, &port)), withNul(description()));
    ASSERT_EQ(cached(), QStringList{baseName + ".xml"});
    const QByteArray name = QFile::encodeName(cacheFile(baseName));
    // A mode the test can recognise once cacheXml has replaced the file.
    ASSERT_EQ(::chmod(name.constData(), 0600), 0);
    ASSERT_TRUE(cacheXml(url, bufferOf(withNul(description()))));
    struct stat status = {};
    ASSERT_EQ(::stat(name.constData(), &status), 0);
    // Only the permission and special bits are compared, not the file-type bits.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(bytesOf(takeAndCache(url, &port)), withNul(description()));
    // The last call was a hit, so the camera was read only once.
    EXPECT_EQ(device->counter("DescriptionReads"), 1);
    EXPECT_EQ(cached(), QStringList{baseName + ".xml"});
}

// What a name in a folder is, without following it: "file", "folder",
// "fifo", "link to <target>" or "nothing".
std::string kindOf(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    // lstat does not follow links, so a link reports itself and a dangling one still counts as
    // present.
    if (::lstat(name.constData(), &status) != 0)
        return "nothing";
    if (S_ISLNK(status.st_mode)) {
        char target[4096] = {};
        // readlink writes no terminator and returns -1 on failure; the string is built from the
        // returned length, empty when it is not positive.
        const ssize_t n = ::readlink(name.constData(), target, sizeof target - 1);
        return "link to " + std::string(target, n > 0 ? std::size_t(n) : 0);
    }
    if (S_ISFIFO(status.st_mode))
        return "fifo";
    return S_ISDIR(status.st_mode) ? "folder" : "file";
}

// Gives a FIFO a reader and a writer when `release` has not come within ten
// seconds, so that an open blocked on it returns and the test can fail.
class FifoWatchdog
{
public:
    explicit FifoWatchdog(const QString& path)
        : watcher([this, name = QFile::encodeName(path)] {
              std::unique_lock<std::mutex> lock(mutex);
              if (released.wait_for(lock, std::chrono::seconds(10), [this] { return done; }))
                  return;
              fired = true;
              const int both = ::open(name.constData(), O_RDWR | O_NONBLOCK);
              released.wait(lock, [this] { return done; });
              if (both >= 0)
                  ::close(both);
          })
    {
    }
    // Releasing in the destructor joins the thread even when an ASSERT left the test early.
    ~FifoWatchdog() { release(); }
    // True when an open had to be set free.
    bool release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex so the watcher's predicate can't miss the notification between
            // its check and its wait.
            done = true;
        }
        released.notify_all();
        if (watcher.joinable())
            watcher.join();
        // Read after the join, so the watcher's last write to it is seen.
        return fired;
    }

private:
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    bool fired = false;
    std::thread watcher;
};

TEST_F(DescriptionFixture, CacheNamesThatAreNoRegularFilesAreMissesAndLeftAlone)
{
    // Before, the description was written where a dangling link with the
    // cache file's name pointed, and a FIFO with that name blocked for ever.
    QTemporaryDir outside;
    const QString landed = outside.path() + "/landed.xml";
    const QString elsewhere = outside.path() + "/elsewhere.xml";
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(withNul(description()).c_str(), qint64(description().size() + 1));
    }
    const QString name = cacheFile("Norvale_CXP_Sim");
    const QByteArray encoded = QFile::encodeName(name);
    // Four things are put at the cache file's name before a fetch; each must count as a miss and
    // be left as it was.
    const std::pair<const char*, std::function<bool()>> entries[] = {
        {"a dangling link", [&] { return QFile::link(landed, name); }},
        {"a link to a description", [&] { return QFile::link(elsewhere, name); }},
        {"a FIFO", [&] { return ::mkfifo(encoded.constData(), 0600) == 0; }},
        {"a folder", [&] { return QDir().mkdir(name); }},
    };
    for (const auto& [what, make] : entries) {
        SCOPED_TRACE(what);
        QDir(cache.path()).removeRecursively();
        QDir().mkpath(cache.path());
        ASSERT_TRUE(make());
        // Recorded before the fetch so the entry can be required unchanged afterwards.
        const std::string kind = kindOf(name);
        auto device = makeDevice();
        SimPort port(*device);
        const auto url = parseUrl(QString::fromStdString(device->urls().front()));
        // Made before the fetch: if getXml blocked opening the FIFO, the watchdog frees it after
        // ten seconds and release returns true, so the test fails instead of hanging.
        FifoWatchdog watchdog(name);
        EXPECT_EQ(bytesOf(takeAndCache(url, &port)), withNul(description()));
        EXPECT_FALSE(watchdog.release());
        // Even the link to a valid description is not read through, so the camera is still read
        // once.
        EXPECT_EQ(device->counter("DescriptionReads"), 1);
        EXPECT_EQ(kindOf(name), kind);
        // Nothing was written through the dangling link to its target.
        EXPECT_EQ(kindOf(landed), "nothing");
        // System entries are listed too, so the FIFO and the links count; only the original name
        // may remain, with no temporary beside it.
        EXPECT_EQ(QDir(cache.path())
                      .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"Norvale_CXP_Sim.xml"});
    }
}

TEST_F(DescriptionFixture, AMissingCacheFolderCachesNothingAndFailsNothing)
{
    // This inner scope overrides the fixture's value with a folder that does not exist.
    EnvScope missing("GENICAM_CACHE_V2_4", cache.path().toStdString() + "/missing");
    auto device = makeDevice();
    SimPort port(*device);
    const auto url = parseUrl(QString::fromStdString(device->urls().front()));
    EXPECT_EQ(bytesOf(takeAndCache(url, &port)), withNul(description()));
    EXPECT_EQ(bytesOf(takeAndCache(url, &port)), withNul(description()));
    // With nothing cached, each call reads the camera, so two calls give 2.
    EXPECT_EQ(device->counter("DescriptionReads"), 2);
    // cacheXml does not create the missing folder.
    EXPECT_FALSE(QFileInfo::exists(cache.path() + "/missing"));
}

struct WebFixture : DescriptionFixture
{
    UrlInfo::Handle url(const std::string& file) const
    {
        // Every location names a file under /cams/ on the fixture's test server.
        return parseUrl(QString::fromStdString("http://" + server.host() + "/cams/" + file));
    }
    std::string failure() const
    {
        // getXml gives this one message for any failed web fetch, quoting the host as the URL gave
        // it.
        return "Failed to retrieve Xml file from web host \"" + server.host() + "\"";
    }

    HttpTestServer server;
};

TEST_F(WebFixture, FetchesOnceThenServesTheCache)
{
    // A route gives the status line, extra header lines each ending in CRLF, and the body.
    server.route("/cams/web.xml", {"200 OK", "Content-Type: text/xml\r\n", description()});
    server.route("/cams/webzip.zip", {"200 OK", "", CamSim::makeZip({{"inner.xml", description(), true}})});
    EXPECT_EQ(bytesOf(takeAndCache(url("web.xml"), nullptr)), withNul(description()));
    EXPECT_EQ(bytesOf(takeAndCache(url("web.xml"), nullptr)), withNul(description()));
    // Two calls made one request; the second was served from the cache.
    EXPECT_EQ(server.requests("/cams/web.xml"), 1);
    EXPECT_EQ(fileBytes(cacheFile("web")), withNul(description()));

    EXPECT_EQ(bytesOf(takeAndCache(url("webzip.zip"), nullptr)), withNul(description()));
    EXPECT_EQ(bytesOf(takeAndCache(url("webzip.zip"), nullptr)), withNul(description()));
    EXPECT_EQ(server.requests("/cams/webzip.zip"), 1);
}

TEST_F(WebFixture, OnlyASuccessfulReplyCounts)
{
    // The status, not the body, decides: an XML body under 404 still fails.
    server.route("/cams/missing.xml", {"404 Not Found", "", description()}); // an XML body all the same
    server.route("/cams/moved.xml", {"302 Found", "Location: /cams/web.xml\r\n", description()});
    server.route("/cams/web.xml", {"200 OK", "", description()});
    server.route("/cams/error.xml", {"500 Internal Server Error", "", "<html>oops</html>"});
    for (const char* file : {"missing.xml", "moved.xml", "error.xml"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(failureOf([&] { getXml(url(file), nullptr); }), failure());
    }
    // The redirection was not followed, and nothing was cached.
    EXPECT_EQ(server.requests("/cams/web.xml"), 0);
    EXPECT_TRUE(cached().isEmpty());
    bool statusLogged = false;
    for (const auto& record : log.capture->taken())
        statusLogged = statusLogged || record.text.find("HTTP status 404") != std::string::npos;
    EXPECT_TRUE(statusLogged);
    // An error page that is fetched successfully is handed back for the
    // caller to fail on.
    server.route("/cams/page.xml", {"200 OK", "", "<html>not a description</html>"});
    EXPECT_EQ(bytesOf(getXml(url("page.xml"), nullptr)), withNul("<html>not a description</html>"));
    EXPECT_TRUE(cached().isEmpty());
}

TEST_F(WebFixture, RefusesOversizeRepliesAndGivesUpAfterFiveSeconds)
{
    // The declared Content-Length alone is refused, as the message names 16777217 though the body
    // is tiny.
    server.route("/cams/huge.xml", {"200 OK", "Content-Length: 16777217\r\n", "<RegisterDescription/>",
                                    std::chrono::milliseconds(0), false});
    EXPECT_EQ(failureOf([&] { getXml(url("huge.xml"), nullptr); }),
              "The XML file is too big. Maximum size: 16777216. File size: 16777217");

    // The reply is held back ten seconds, past the fetch's five-second limit, so the wait must
    // land between 4.9 and 9 seconds.
    server.route("/cams/slow.xml", {"200 OK", "", description(), std::chrono::milliseconds(10000)});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf([&] { getXml(url("slow.xml"), nullptr); }), failure());
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 4.9);
    EXPECT_LT(waited, 9.0); // well before the reply would come
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

// The most heap the process held while this object lived, above what it held
// at its start. Under the address sanitizer the resident size counts freed
// memory held back in quarantine and shadow memory, so the live heap is
// sampled instead.
class PeakMemory
{
public:
    // peak starts at the heap in use at construction, so growth measures only what came after.
    PeakMemory() : start(__sanitizer_get_current_allocated_bytes()), peak(start)
    {
        sampler = std::thread([this] {
            // Sampling every 200 microseconds can miss a briefer spike.
            while (!done) {
                peak = std::max<std::size_t>(peak, __sanitizer_get_current_allocated_bytes());
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~PeakMemory()
    {
        // The atomic flag ends the loop, and the join finishes before the members it reads are
        // destroyed.
        done = true;
        sampler.join();
    }
    std::uint64_t growth() const { return peak > start ? peak - start : 0; }

private:
    std::size_t start;
    std::atomic<std::size_t> peak;
    std::atomic<bool> done{false};
    std::thread sampler;
};
#else
// The process's peak resident memory since this object was made, above what
// it held then.
class PeakMemory
{
public:
    PeakMemory()
    {
        // Writing "5" to clear_refs resets the peak resident size, so VmHWM counts from this
        // point.
        std::ofstream("/proc/self/clear_refs") << "5";
        start = status("VmRSS:");
    }
    std::uint64_t growth() const
    {
        const std::uint64_t peak = status("VmHWM:");
        return peak > start ? peak - start : 0;
    }

private:
    static std::uint64_t status(const std::string& key)
    {
        std::ifstream file("/proc/self/status");
        for (std::string line; std::getline(file, line);)
            if (line.rfind(key, 0) == 0)
                return std::stoull(line.substr(key.size())) * 1024;
        return 0;
    }
    std::uint64_t start = 0;
};
#endif

TEST_F(WebFixture, AChunkedFloodIsRefusedAtTheLimitWithoutFillingMemory)
{
    // Without a length the body was buffered as fast as it came: 2 GB ran
    // 10 s and took 607 MB before failing.
    for (const std::uint64_t bytes : {std::uint64_t(100) << 20, std::uint64_t(2) << 30}) {
        SCOPED_TRACE(bytes);
        // The last field sets a body of that many bytes sent with no length declared.
        server.route("/cams/flood.xml", {"200 OK", "", "", std::chrono::milliseconds(0), false, bytes});
        const PeakMemory memory;
        const auto start = std::chrono::steady_clock::now();
        const std::string failure = failureOf([&] { getXml(url("flood.xml"), nullptr); });
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A machine too loaded to take 16 MiB within the fetch's 5 s ends it
        // at its time limit instead: refused all the same, memory as low.
        // Near that limit either may come, as the time seen here also holds
        // the cache lookup and the unwinding.
        const std::string tooBig = "The XML file is too big. Maximum size: 16777216. File size: 16777217";
        if (took < 5.0)
            EXPECT_EQ(failure, tooBig);
        else
            EXPECT_TRUE(failure == tooBig || failure == this->failure()) << failure;
        EXPECT_LT(took, 9.0); // the time limit of a fetch, and the time to end it
        // 64 MiB is four times the cap, so a body buffered well past the limit would fail this.
        EXPECT_LT(memory.growth(), std::uint64_t(64) << 20);
    }
    EXPECT_TRUE(cached().isEmpty());
}

TEST_F(WebFixture, TwoThreadsFetchingOneBaseNameBothGetTheWholeText)
{
    // The 50 ms delay makes the two threads' fetches overlap.
    server.route("/cams/web.xml", {"200 OK", "", description(), std::chrono::milliseconds(50)});
    for (int round = 0; round < 3; ++round) {
        // Removing the cache file each round makes both threads miss and fetch.
        QFile::remove(cacheFile("web"));
        std::string results[2];
        std::thread threads[2];
        for (int i = 0; i < 2; ++i)
            threads[i] = std::thread([&, i] { results[i] = bytesOf(takeAndCache(url("web.xml"), nullptr)); });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(results[0], withNul(description()));
        EXPECT_EQ(results[1], withNul(description()));
        EXPECT_EQ(fileBytes(cacheFile("web")), withNul(description()));
        EXPECT_EQ(cached(), QStringList{"web.xml"}); // no temporary file left behind
    }
}

} // namespace
