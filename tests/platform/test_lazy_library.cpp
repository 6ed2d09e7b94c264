/*
 * Tests a library that loads on the first call to one of its entry points, looked up first in a
 * settable search folder. LazyLibrary holds the name and LazyFunction binds an entry point to it,
 * loading or resolving when called. A load or lookup failure is raised as a numeric code through a
 * structured exception translator. The fixture swaps in a translator that throws Raised.
 */
#include "platform/lazy_library.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct Raised
{
    unsigned int code;
};
// Turns a failure code into a C++ exception that raisedBy can catch and read.
[[noreturn]] void translator(unsigned int code)
{
    throw Raised{code};
}

// quarn_isp sets the folder from a static initialiser, as this one does; it
// runs before the platform library's own statics are made (the library is
// linked after this file).
const bool folderSetAtStart = [] {
    Platform::setLibrarySearchFolder("/opt/tessel/Bin");
    return true;
}();

// Installs the test translator and clears the search folder afterwards.
class LazyLibraryTest : public testing::Test
{
protected:
    // The previous translator is kept so the destructor can restore it, and clearing the folder
    // there stops one test's folder reaching the next.
    LazyLibraryTest() { m_previous = Platform::setStructuredExceptionTranslator(&translator); }
    ~LazyLibraryTest() override
    {
        Platform::setStructuredExceptionTranslator(m_previous);
        Platform::setLibrarySearchFolder("");
    }

    // Returns the code raised by call, or 0 when call returns normally.
    unsigned int raisedBy(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Raised& r) {
            return r.code;
        }
        return 0;
    }

private:
    Platform::StructuredExceptionTranslator m_previous;
};

} // namespace

TEST(LibrarySearchFolder, SetBeforeMainIsKept)
{
    ASSERT_TRUE(folderSetAtStart);
    EXPECT_EQ(Platform::librarySearchFolder(), "/opt/tessel/Bin");
    // Clears the folder set at start, so later tests begin without one.
    Platform::setLibrarySearchFolder("");
}

TEST_F(LazyLibraryTest, LoadsOnFirstCallFromTheSearchFolder)
{
    Platform::LazyLibrary library(LAZY_FIXTURE_NAME);
    Platform::LazyFunction<int(int)> answer(library, "lazyFixtureAnswer");
    EXPECT_FALSE(library.isLoaded());

    // Not on the normal search path: missing until the folder is set, and the
    // failure is not remembered.
    EXPECT_EQ(raisedBy([&] { answer(1); }), Platform::kModuleNotFoundCode);
    EXPECT_FALSE(library.lastError().empty());
    Platform::setLibrarySearchFolder(LAZY_FIXTURE_FOLDER "/");
    // The trailing slash passed above is not kept when the folder is read back.
    EXPECT_EQ(Platform::librarySearchFolder(), LAZY_FIXTURE_FOLDER);
    // The values checked for 1, 2 and 3 are 44, 46 and 48, which fit 2n + 42.
    EXPECT_EQ(answer(1), 44);
    EXPECT_TRUE(library.isLoaded());

    Platform::LazyFunction<int()> missing(library, "noSuchEntryPoint");
    EXPECT_EQ(raisedBy([&] { missing(); }), Platform::kProcedureNotFoundCode);
    EXPECT_EQ(answer(2), 46) << "a missing entry point leaves the others usable";

    library.unload();
    EXPECT_FALSE(library.isLoaded());
    // After unload, the next call loads the library again.
    EXPECT_EQ(answer(3), 48);
}

TEST_F(LazyLibraryTest, FallsBackToTheNormalSearch)
{
    Platform::setLibrarySearchFolder(LAZY_FIXTURE_FOLDER);
    // libz lies outside the fixture folder, so it loads only if the normal search still runs while
    // a folder is set.
    Platform::LazyLibrary zlib("libz.so.1");
    Platform::LazyFunction<const char*()> version(zlib, "zlibVersion");
    EXPECT_NE(version(), nullptr);
    Platform::LazyLibrary byPath(LAZY_FIXTURE_FOLDER "/" LAZY_FIXTURE_NAME);
    Platform::setLibrarySearchFolder("");
    // A name that already has a folder in it loads with no search folder set.
    EXPECT_TRUE(byPath.tryLoad());
}

TEST_F(LazyLibraryTest, FailureGoesToTheCallingThreadsTranslator)
{
    Platform::LazyLibrary library("libquarn_no_such_library.so");
    EXPECT_EQ(raisedBy([&] { library.load(); }), Platform::kModuleNotFoundCode);
    bool untranslated = false;
    // The fixture's translator is not used on this new thread, so the failure comes back as
    // UntranslatedStructuredException carrying the same code.
    std::thread([&] {
        try {
            library.resolve("anything");
        } catch (const Platform::UntranslatedStructuredException& e) {
            untranslated = e.code() == Platform::kModuleNotFoundCode;
        }
    }).join();
    EXPECT_TRUE(untranslated);
}
