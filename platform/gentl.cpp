/*
 * Wraps dlopen, dlsym and dlclose for SharedLibrary. load binds every symbol at once and keeps
 * them local to the library, and each failure stores the loader's text for errorString.
 */
#include "platform/gentl.h"

#include <dlfcn.h>

namespace Platform {

namespace {

std::string loaderError()
{
    const char* text = dlerror();
    return text ? text : "unknown error";
}

} // namespace

SharedLibrary::SharedLibrary() = default;
SharedLibrary::~SharedLibrary() = default;

bool SharedLibrary::load(const std::string& path)
{
    // Clears stale loader text, so a failure reports this call's own error.
    dlerror();
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = loaderError();
        return false;
    }
    return true;
}

std::string SharedLibrary::errorString() const
{
    return error;
}

void* SharedLibrary::resolve(const char* name) const
{
    return handle ? dlsym(handle, name) : nullptr;
}

bool SharedLibrary::unload()
{
    if (!handle)
        return true;
    const bool closed = dlclose(handle) == 0;
    if (!closed)
        error = loaderError();
    handle = nullptr;
    return closed;
}

} // namespace Platform
