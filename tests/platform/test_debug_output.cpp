/*
 * Checks that each debugOutput or errorOutput call reaches its own hook as one whole string, even
 * when four threads write at once, and that without hooks both go to standard error in call order.
 */
#include "platform/debug_output.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(DebugOutput, HookCapturesWholeLinesFromEveryThread)
{
    std::vector<std::string> debug, errors;
    Platform::setDebugOutputHook([&](const std::string& text) { debug.push_back(text); });
    Platform::setErrorOutputHook([&](const std::string& text) { errors.push_back(text); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i)
                Platform::debugOutput("one whole line\n");
        });
    for (auto& thread : threads)
        thread.join();
    Platform::errorOutput("broken\n");
    // The hooks are cleared before checking, so later output cannot reach vectors that end with
    // this test.
    Platform::setDebugOutputHook(nullptr);
    Platform::setErrorOutputHook(nullptr);
    // 4 threads × 100 lines each.
    EXPECT_EQ(debug.size(), 400u);
    for (const auto& line : debug)
        EXPECT_EQ(line, "one whole line\n");
    EXPECT_EQ(errors, std::vector<std::string>{"broken\n"});
}

TEST(DebugOutput, WithoutHookGoesToStandardError)
{
    testing::internal::CaptureStderr();
    Platform::debugOutput("to stderr\n");
    Platform::errorOutput("error to stderr\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\nerror to stderr\n");
}
