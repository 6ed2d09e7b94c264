#pragma once
// Debugger output and error reports. Linux has no debugger message channel, so
// both go to standard error; tests install a hook to capture what is sent.

#include <functional>
#include <string>

namespace Platform {

// One finished line (with its own line end) for whoever watches the program.
void debugOutput(const std::string& text);

// A problem the program cannot report anywhere else (a failing log output).
void errorOutput(const std::string& text);

// Captures the text instead of writing it to standard error; an empty hook
// restores standard error. Both are safe to call from any thread.
using OutputHook = std::function<void(const std::string&)>;
void setDebugOutputHook(OutputHook hook);
void setErrorOutputHook(OutputHook hook);

} // namespace Platform
