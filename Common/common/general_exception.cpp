/*
 * Implements the exception with its fields behind a private Impl, the two throw helpers that
 * differ only in logging first and in code 0 or 1, the scope that swaps the structured-exception
 * translator in and out, and the readable text of a structured exception.
 */
#include "Common/common/general_exception.h"

#include "Common/common/log.h"
#include "platform/structured_exception.h"

#include <QString>

#include <cstdio>

namespace Common {

struct GeneralException::Impl
{
    TesselApi::String message;
    TesselApi::String file;
    int line = 0;
    int code = 0;
    int subCode = 0;
};

GeneralException::GeneralException(const TesselApi::String& message, const char* file, int line, int code,
                                   int subCode)
    : d(new Impl{message, TesselApi::String(file), line, code, subCode})
{
}

// Copying allocates a new Impl from the other's, so the copy owns its own message and file and
// stays valid after the original is destroyed.
GeneralException::GeneralException(const GeneralException& other)
    : TesselApi::Object(other), d(new Impl(*other.d))
{
}

GeneralException& GeneralException::operator=(const GeneralException& other)
{
    if (this != &other)
        d.reset(new Impl(*other.d));
    return *this;
}

GeneralException::~GeneralException() = default;

const char* GeneralException::message() const
{
    return d->message.c_str();
}

TesselApi::String GeneralException::file() const
{
    return d->file;
}

int GeneralException::line() const
{
    return d->line;
}

int GeneralException::code() const
{
    return d->code;
}

int GeneralException::subCode() const
{
    return d->subCode;
}

void throwError(const QString& text, const char* file, int line)
{
    // The UTF-8 bytes are held in a local so that constData stays valid while the message string
    // is built from it.
    const QByteArray bytes = text.toUtf8();
    logText(7, text, file, line);
    throw GeneralException(TesselApi::String(bytes.constData()), file, line, 0, 0);
}

void throwUnlogged(const QString& text, const char* file, int line)
{
    const QByteArray bytes = text.toUtf8();
    throw GeneralException(TesselApi::String(bytes.constData()), file, line, 1, 0);
}

// The translator installed before is kept in m_previous and reinstalled by the destructor, so
// nested scopes unwind in order.
SeTranslatorScope::SeTranslatorScope()
    : m_previous(Platform::setStructuredExceptionTranslator(&translateStructuredException))
{
}

SeTranslatorScope::~SeTranslatorScope()
{
    Platform::setStructuredExceptionTranslator(m_previous);
}

} // namespace Common

std::string SE_Exception::message() const
{
    if (m_code == Platform::kModuleNotFoundCode)
        return "Exception: Required module(s) not found.";
    // Other codes print in upper-case hex, e.g. 0x1F gives "Exception: 0x1F."; 32 bytes hold the
    // text with eight digits.
    char text[32];
    std::snprintf(text, sizeof text, "Exception: 0x%X.", m_code);
    return text;
}

void translateStructuredException(unsigned int code)
{
    throw SE_Exception(code);
}
