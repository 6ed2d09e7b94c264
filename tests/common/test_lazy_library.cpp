/*
 * Checks that lazily bound functions report load failures as SE_Exception while a
 * SeTranslatorScope is active. Constructing the library and the function raises nothing; the first
 * call does. A missing library and a missing entry point give different message texts.
 */
#include "Common/common/general_exception.h"
#include "platform/lazy_library.h"

#include <gtest/gtest.h>

TEST(LazyLibrary, MissingLibraryGivesAReadableText)
{
    Common::SeTranslatorScope translator;
    Platform::LazyLibrary library("libclallserial_missing.so");
    Platform::LazyFunction<int(unsigned int*)> getNumPorts(library, "clGetNumPorts");
    try {
        unsigned int ports = 0;
        // This call, not the construction above, raises the failure.
        getNumPorts(&ports);
        FAIL() << "nothing thrown";
    } catch (const SE_Exception& e) {
        EXPECT_EQ(e.message(), "Exception: Required module(s) not found.");
    }
}

TEST(LazyLibrary, MissingEntryPointGivesItsCode)
{
    Common::SeTranslatorScope translator;
    Platform::LazyLibrary library(LAZY_FIXTURE_FOLDER "/" LAZY_FIXTURE_NAME);
    Platform::LazyFunction<int()> missing(library, "clSerialInit");
    try {
        missing();
        FAIL() << "nothing thrown";
    } catch (const SE_Exception& e) {
        EXPECT_EQ(e.message(), "Exception: 0xC06D007F.");
    }
}
