#pragma once
// Lazily bound shared libraries: a library is opened on the first call of one
// of its entry points, trying the library search folder before the normal
// search, and each entry point is resolved on its first use. A library or
// entry point that cannot be found raises a structured exception
// (kModuleNotFoundCode / kProcedureNotFoundCode) on the calling thread, which
// its translator turns into an exception; nothing is cached after a failure,
// so the next call tries again.

#include "platform/structured_exception.h"

#include <memory>
#include <string>

namespace Platform {

// The folder searched first for lazily bound libraries; empty for none.
void setLibrarySearchFolder(const std::string& folder);
std::string librarySearchFolder();

class LazyLibrary
{
public:
    // `fileName` is a plain file name ("libclallserial.so") or a path.
    explicit LazyLibrary(std::string fileName);
    ~LazyLibrary();
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    const std::string& fileName() const;

    // Opens the library unless it is open; raises kModuleNotFoundCode.
    void load();
    // As load, but answers false instead of raising.
    bool tryLoad();
    bool isLoaded() const;
    // Closes the library; entry points resolved before must not be used again.
    void unload();

    // The entry point's address, opening the library first; raises
    // kModuleNotFoundCode or kProcedureNotFoundCode.
    void* resolve(const char* name);

    // The loader's text for the last failure of this library (diagnostics).
    std::string lastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One entry point of a lazily bound library, callable like the function.
template <typename Signature> class LazyFunction;

template <typename R, typename... Args> class LazyFunction<R(Args...)>
{
public:
    LazyFunction(LazyLibrary& library, const char* name) : m_library(library), m_name(name) {}

    R operator()(Args... args) const
    {
        auto function = reinterpret_cast<R (*)(Args...)>(m_library.resolve(m_name));
        return function(args...);
    }

private:
    LazyLibrary& m_library;
    const char* m_name;
};

} // namespace Platform
