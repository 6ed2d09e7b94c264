/*
 * Keeps each thread's translator in a thread_local pointer. raiseStructuredException() calls it,
 * and when there is none or it returns, throws UntranslatedStructuredException, so the call never
 * returns normally.
 */
#include "platform/structured_exception.h"

#include <cstdio>

namespace Platform {

namespace {

thread_local StructuredExceptionTranslator t_translator = nullptr;

std::string describe(unsigned int code)
{
    char text[64];
    // The code is printed in upper-case hexadecimal; the finished text fits well within 64 bytes.
    std::snprintf(text, sizeof text, "Untranslated structured exception 0x%X", code);
    return text;
}

} // namespace

UntranslatedStructuredException::UntranslatedStructuredException(unsigned int code)
    : std::runtime_error(describe(code)), m_code(code)
{
}

StructuredExceptionTranslator setStructuredExceptionTranslator(StructuredExceptionTranslator translator)
{
    StructuredExceptionTranslator previous = t_translator;
    t_translator = translator;
    return previous;
}

StructuredExceptionTranslator structuredExceptionTranslator()
{
    return t_translator;
}

void raiseStructuredException(unsigned int code)
{
    // The translator is copied to a local before the call and is called only when it is not null.
    if (StructuredExceptionTranslator translator = t_translator)
        translator(code);
    throw UntranslatedStructuredException(code);
}

} // namespace Platform
