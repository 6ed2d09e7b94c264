/*
 * Checks that GeneralException keeps its own copy of the message and throw site, that COMMON_THROW
 * writes one error record to the process log while COMMON_THROW_UNLOGGED writes none, and that
 * structured-exception codes become SE_Exception texts. The SeTranslatorScope tests expect a scope
 * to install translateStructuredException for its own thread only, and to put back whatever
 * translator it replaced when it ends, nested scopes included. Tests that need a process log use
 * TestSupport::LogScope. The others rely on the process log being null, which each LogScope leaves
 * behind.
 */
#include "Common/common/general_exception.h"
#include "platform/structured_exception.h"
#include "test_support.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using Common::GeneralException;

TEST(GeneralException, CopyOutlivesOriginal)
{
    std::optional<GeneralException> original;
    original.emplace(TesselApi::String("camera lost"), "src/port.cpp", 42, 1, 0);
    GeneralException copy(*original);
    // Destroying the original before reading the copy shows that message() and file() point into
    // storage the copy owns.
    original.reset();
    EXPECT_STREQ(copy.message(), "camera lost");
    EXPECT_STREQ(copy.file().c_str(), "src/port.cpp");
    EXPECT_EQ(copy.line(), 42);
    EXPECT_EQ(copy.code(), 1);
    EXPECT_EQ(copy.subCode(), 0);
}

TEST(GeneralException, ThrowLogsErrorWithTheThrowSite)
{
    TestSupport::LogScope scope;
    int line = 0;
    try {
        // Taken one line above the throw so it equals the __LINE__ that COMMON_THROW records for
        // its own line.
        line = __LINE__ + 1;
        COMMON_THROW(QStringLiteral("Flash page %1 rejected").arg(7));
    } catch (const GeneralException& e) {
        EXPECT_STREQ(e.message(), "Flash page 7 rejected");
        EXPECT_STREQ(e.file().c_str(), __FILE__);
        // Named from the source tree's root, the same on every machine.
        EXPECT_STREQ(e.file().c_str(), "tests/common/test_general_exception.cpp");
        EXPECT_EQ(e.line(), line);
        // COMMON_THROW gives code 0; the unlogged form below gives code 1.
        EXPECT_EQ(e.code(), 0);
        const auto records = scope.capture->taken();
        ASSERT_EQ(records.size(), 1u);
        // Level 7 is the level Log::levelName calls error.
        EXPECT_EQ(records[0].level, 7);
        EXPECT_EQ(records[0].text, "Flash page 7 rejected");
        EXPECT_EQ(records[0].file, __FILE__);
        EXPECT_EQ(records[0].line, line);
        // Returning from the handler skips the FAIL below, which is reached only when nothing was
        // thrown.
        return;
    }
    FAIL() << "nothing thrown";
}

TEST(GeneralException, UnloggedThrowWritesNothingAndHasCodeOne)
{
    TestSupport::LogScope scope;
    try {
        COMMON_THROW_UNLOGGED(QStringLiteral("COM3 : time-out"));
    } catch (const GeneralException& e) {
        EXPECT_STREQ(e.message(), "COM3 : time-out");
        EXPECT_EQ(e.code(), 1);
    }
    // Checked after the handler so that no record from any part of the throw goes unnoticed.
    EXPECT_TRUE(scope.capture->taken().empty());
}

TEST(GeneralException, ThrowBeforeTheLogExistsStillThrows)
{
    // Needs the null process log left by earlier LogScopes; COMMON_THROW must still throw when
    // there is no log to write to.
    ASSERT_EQ(Common::Log::instance(), nullptr);
    EXPECT_THROW(COMMON_THROW(QStringLiteral("early")), GeneralException);
}

TEST(GeneralException, Utf8TextSurvives)
{
    try {
        COMMON_THROW_UNLOGGED(QString::fromUtf8("Caméra \xE2\x80\x93 erreur"));
    } catch (const GeneralException& e) {
        // Comparing as QString checks that message() holds the UTF-8 bytes of the text unchanged,
        // the en dash included.
        EXPECT_EQ(QString::fromUtf8(e.message()), QString::fromUtf8("Caméra \xE2\x80\x93 erreur"));
    }
}

TEST(SeException, MessageTexts)
{
    struct Case
    {
        unsigned int code;
        const char* text;
    };
    // Only the first code has its own wording; every other code is printed as upper-case hex
    // without leading zeros, as 0x1F shows.
    const Case cases[] = {
        {0xC06D007Eu, "Exception: Required module(s) not found."},
        {0xC06D007Fu, "Exception: 0xC06D007F."},
        {0x1Fu, "Exception: 0x1F."},
        {0xC0000005u, "Exception: 0xC0000005."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SE_Exception(c.code).message(), c.text);
}

namespace {
[[noreturn]] void otherTranslator(unsigned int code)
{
    throw static_cast<int>(code);
}
} // namespace

TEST(SeTranslatorScope, TranslatesAndRestoresThePreviousTranslator)
{
    // Installing a translator that throws int first lets the test tell restoring the previous
    // translator apart from clearing it.
    auto* before = Platform::setStructuredExceptionTranslator(&otherTranslator);
    {
        Common::SeTranslatorScope scope;
        try {
            Platform::raiseStructuredException(Platform::kModuleNotFoundCode);
            FAIL() << "nothing thrown";
        } catch (const SE_Exception& e) {
            EXPECT_EQ(e.code(), Platform::kModuleNotFoundCode);
            EXPECT_EQ(e.message(), "Exception: Required module(s) not found.");
        }
        {
            // An inner scope installs the same translator and, on leaving, puts back the outer
            // scope's, which the next check confirms.
            Common::SeTranslatorScope nested;
        }
        EXPECT_EQ(Platform::structuredExceptionTranslator(), &translateStructuredException);
    }
    EXPECT_EQ(Platform::structuredExceptionTranslator(), &otherTranslator);
    // With the outer scope gone, codes reach otherTranslator again and surface as int.
    EXPECT_THROW(Platform::raiseStructuredException(5), int);
    // Restores whatever translator the process had before the test.
    Platform::setStructuredExceptionTranslator(before);
}

TEST(SeTranslatorScope, BelongsToTheInstallingThread)
{
    Common::SeTranslatorScope scope;
    bool untranslated = false;
    // The SE_Exception handler keeps a translated exception from escaping the thread function,
    // which would end the process; it leaves untranslated false, so the check still fails.
    std::thread other([&] {
        try {
            Platform::raiseStructuredException(Platform::kProcedureNotFoundCode);
        } catch (const Platform::UntranslatedStructuredException& e) {
            untranslated = e.code() == Platform::kProcedureNotFoundCode;
        } catch (const SE_Exception&) {
        }
    });
    other.join();
    EXPECT_TRUE(untranslated);
}
