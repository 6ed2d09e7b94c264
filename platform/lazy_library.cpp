#include "platform/lazy_library.h"

#include <dlfcn.h>

#include <mutex>
#include <unordered_map>

namespace Platform {

namespace {

// Made on first use: programs set the folder from a static initialiser (it
// must be in force before anything binds a library), which may run before
// this file's own statics are constructed and would see its value reset.
struct SearchFolder
{
    std::mutex mutex;
    std::string folder;
};

SearchFolder& searchFolder()
{
    static SearchFolder instance;
    return instance;
}

std::string dlErrorText()
{
    const char* text = dlerror();
    return text ? text : "unknown error";
}

} // namespace

void setLibrarySearchFolder(const std::string& folder)
{
    SearchFolder& search = searchFolder();
    std::lock_guard<std::mutex> lock(search.mutex);
    search.folder = folder;
    while (search.folder.size() > 1 && search.folder.back() == '/')
        search.folder.pop_back();
}

std::string librarySearchFolder()
{
    SearchFolder& search = searchFolder();
    std::lock_guard<std::mutex> lock(search.mutex);
    return search.folder;
}

// Guarded by `mutex`: the handle, the resolved entry points and the last error.
struct LazyLibrary::Impl
{
    std::string fileName;
    mutable std::mutex mutex;
    void* handle = nullptr;
    std::unordered_map<std::string, void*> symbols;
    std::string lastError;

    bool openLocked()
    {
        if (handle)
            return true;
        // dlerror is per thread and only meaningful right after a failure;
        // clear what an earlier call left behind.
        dlerror();
        const std::string folder = librarySearchFolder();
        std::string error;
        if (!folder.empty() && fileName.find('/') == std::string::npos) {
            handle = dlopen((folder + "/" + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                error = dlErrorText() + "; ";
        }
        if (!handle)
            handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            lastError = error + dlErrorText();
            return false;
        }
        return true;
    }
};

LazyLibrary::LazyLibrary(std::string fileName) : d(std::make_unique<Impl>())
{
    d->fileName = std::move(fileName);
}

LazyLibrary::~LazyLibrary()
{
    unload();
}

const std::string& LazyLibrary::fileName() const
{
    return d->fileName;
}

void LazyLibrary::load()
{
    if (!tryLoad())
        raiseStructuredException(kModuleNotFoundCode);
}

bool LazyLibrary::tryLoad()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->openLocked();
}

bool LazyLibrary::isLoaded() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->handle != nullptr;
}

void LazyLibrary::unload()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->symbols.clear();
    if (d->handle) {
        dlclose(d->handle);
        d->handle = nullptr;
    }
}

void* LazyLibrary::resolve(const char* name)
{
    unsigned int failure = 0;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        auto found = d->symbols.find(name);
        if (found != d->symbols.end())
            return found->second;
        if (!d->openLocked()) {
            failure = kModuleNotFoundCode;
        } else {
            dlerror();
            void* address = dlsym(d->handle, name);
            if (address) {
                d->symbols.emplace(name, address);
                return address;
            }
            d->lastError = dlErrorText();
            failure = kProcedureNotFoundCode;
        }
    }
    // Raised outside the lock: the translator throws through this frame.
    raiseStructuredException(failure);
}

std::string LazyLibrary::lastError() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->lastError;
}

} // namespace Platform
