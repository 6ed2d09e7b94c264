#pragma once
// Structured exceptions: a failure raised by low-level code (above all a lazily
// bound library that cannot be loaded) is handed to the calling thread's
// translator, which turns it into an ordinary C++ exception. The translator is
// per thread; whoever installs one puts the previous one back.

#include <stdexcept>

namespace Platform {

// The codes a lazily bound library raises when its module or one of its entry
// points cannot be found.
constexpr unsigned int kModuleNotFoundCode = 0xC06D007Eu;
constexpr unsigned int kProcedureNotFoundCode = 0xC06D007Fu;

// A translator throws; it must not return.
using StructuredExceptionTranslator = void (*)(unsigned int code);

// Installs a translator for the calling thread and answers the one it replaces
// (nullptr when none was installed).
StructuredExceptionTranslator setStructuredExceptionTranslator(StructuredExceptionTranslator translator);
StructuredExceptionTranslator structuredExceptionTranslator();

// Thrown when a structured exception is raised on a thread without a
// translator (or one that returned), so that it is caught at the thread's
// boundary instead of ending the process.
class UntranslatedStructuredException : public std::runtime_error
{
public:
    explicit UntranslatedStructuredException(unsigned int code);
    unsigned int code() const { return m_code; }

private:
    unsigned int m_code;
};

// Raises a structured exception with `code` on the calling thread.
[[noreturn]] void raiseStructuredException(unsigned int code);

} // namespace Platform
