#include "platform/debug_output.h"

#include <cstdio>
#include <mutex>

namespace Platform {

namespace {

// Guards both hooks; the hook is called under it, so a capture needs no lock.
std::mutex g_hookMutex;
OutputHook g_debugHook;
OutputHook g_errorHook;

void send(const OutputHook& hook, const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (hook) {
        hook(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

void debugOutput(const std::string& text)
{
    send(g_debugHook, text);
}

void errorOutput(const std::string& text)
{
    send(g_errorHook, text);
}

void setDebugOutputHook(OutputHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_debugHook = std::move(hook);
}

void setErrorOutputHook(OutputHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_errorHook = std::move(hook);
}

} // namespace Platform
