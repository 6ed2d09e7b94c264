#pragma once
// The one exception type of the system, the throw helpers that follow its
// convention (log the text at level 7 with the throw site, then throw), and
// the structured-exception translation that turns a failure of a lazily bound
// library into an ordinary exception on the thread that called it.

#include "Common/common/tessel_api.h"

#include <memory>
#include <string>

class QString;

namespace Common {

// Thrown by value, caught by reference. `code` is 1 for failures thrown
// without a log record (the camera ports' own failures), else 0; `subCode` is
// always 0. Copies are deep, so a copy outlives its original.
class GeneralException : public TesselApi::Object
{
public:
    GeneralException(const TesselApi::String& message, const char* file, int line, int code, int subCode);
    GeneralException(const GeneralException& other);
    GeneralException& operator=(const GeneralException& other);
    ~GeneralException() override;

    const char* message() const;
    TesselApi::String file() const;
    int line() const;
    int code() const;
    int subCode() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Logs `text` at level 7 with the throw site (when the log exists), then
// throws a GeneralException with code 0.
[[noreturn]] void throwError(const QString& text, const char* file, int line);
// Throws a GeneralException with code 1 without logging; the catcher logs.
[[noreturn]] void throwUnlogged(const QString& text, const char* file, int line);

// Installs the translator that throws SE_Exception on the calling thread for
// the life of the scope, then puts the previous translator back.
class SeTranslatorScope
{
public:
    SeTranslatorScope();
    ~SeTranslatorScope();
    SeTranslatorScope(const SeTranslatorScope&) = delete;
    SeTranslatorScope& operator=(const SeTranslatorScope&) = delete;

private:
    void (*m_previous)(unsigned int);
};

} // namespace Common

#define COMMON_THROW(text) ::Common::throwError((text), __FILE__, __LINE__)
#define COMMON_THROW_UNLOGGED(text) ::Common::throwUnlogged((text), __FILE__, __LINE__)

// A structured exception (see platform/structured_exception.h) as a C++
// exception, with a readable text for a library that could not be loaded.
class SE_Exception
{
public:
    explicit SE_Exception(unsigned int code) : m_code(code) {}
    unsigned int code() const { return m_code; }
    // "Exception: Required module(s) not found." or "Exception: 0x<CODE>.".
    std::string message() const;

private:
    unsigned int m_code;
};

// The translator SeTranslatorScope installs: throws SE_Exception(code).
[[noreturn]] void translateStructuredException(unsigned int code);
