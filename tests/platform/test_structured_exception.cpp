/*
 * Checks that a structured exception translator is kept per thread and that it receives the code
 * given to raiseStructuredException and may throw its own exception. It also checks that with no
 * translator, or with one that returns, an UntranslatedStructuredException carrying the code is
 * thrown instead.
 */
#include "platform/structured_exception.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
struct Translated
{
    unsigned int code;
};
[[noreturn]] void translator(unsigned int code)
{
    throw Translated{code};
}
void returningTranslator(unsigned int) {}
} // namespace

TEST(StructuredException, TranslatorIsPerThreadAndRestorable)
{
    // The setter returns the translator it replaces, and none is set on this thread yet.
    EXPECT_EQ(Platform::setStructuredExceptionTranslator(&translator), nullptr);
    try {
        Platform::raiseStructuredException(0xC06D007E);
        FAIL();
    } catch (const Translated& t) {
        EXPECT_EQ(t.code, 0xC06D007Eu);
    }
    // A new thread starts with no translator, even though this thread has one set.
    std::thread([] { EXPECT_EQ(Platform::structuredExceptionTranslator(), nullptr); }).join();
    // Restoring null returns our translator, so later tests on this thread start with none.
    EXPECT_EQ(Platform::setStructuredExceptionTranslator(nullptr), &translator);
}

TEST(StructuredException, WithoutTranslatorItIsStillAnException)
{
    // A translator that returns without throwing must behave like no translator at all.
    for (auto* t : {static_cast<Platform::StructuredExceptionTranslator>(nullptr), &returningTranslator}) {
        Platform::setStructuredExceptionTranslator(t);
        try {
            Platform::raiseStructuredException(0x1F);
            FAIL();
        } catch (const Platform::UntranslatedStructuredException& e) {
            EXPECT_EQ(e.code(), 0x1Fu);
            EXPECT_STREQ(e.what(), "Untranslated structured exception 0x1F");
        }
    }
    Platform::setStructuredExceptionTranslator(nullptr);
}
