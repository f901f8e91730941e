#include "cli/CSignalCleanup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/CAtomicFile.h"
#include "tests/support/CScratchDirectory.h"

namespace {

// Writes to a file that would replace `target` and is interrupted by `signalNumber` before it
// is committed.
void InterruptWrite(const std::string& target, int signalNumber) {
    CSignalCleanup cleanup;
    // Named, as where the file system has no unnamed files: that name must go.
    CAtomicFile file(target);
    file.SetUnnamedAllowed(false);
    const bool opened = file.Open();
    cleanup.Watch(file.GetTemporaryPath());
    if (opened) {
        std::fputs("partial", file.GetStream());
        std::fflush(file.GetStream());
    }
    std::raise(signalNumber);
}

}  // namespace

TEST(CSignalCleanupDeathTest, InterruptionRemovesTheTemporaryFileAndEndsByTheSignal) {
    // Forked, not run afresh: the child must write into this test's directory.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        CScratchDirectory directory;
        const std::string target = directory.PathOf("picture.png");
        ASSERT_TRUE(CScratchDirectory::WriteFile(target, "old"));
        EXPECT_EXIT(InterruptWrite(target, signalNumber), ::testing::KilledBySignal(signalNumber),
                    "");
        // The listing includes hidden names, so a leftover temporary file would show whatever it
        // is called.
        EXPECT_EQ(directory.ListNames(), std::vector<std::string>{"picture.png"}) << signalNumber;
        EXPECT_EQ(CScratchDirectory::ReadFile(target), "old");
    }
}

TEST(CSignalCleanup, RestoresTheHandlersItReplaced) {
    // Ignoring the signal first gives a setting that differs from the default, so a reset to the
    // default would not pass for a restore.
    const auto previous = std::signal(SIGHUP, SIG_IGN);
    {
        CSignalCleanup cleanup;
        cleanup.Watch("");
        struct sigaction during {};
        ::sigaction(SIGHUP, nullptr, &during);
        EXPECT_NE(during.sa_handler, SIG_IGN);
    }
    struct sigaction after {};
    ::sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    // Puts back what the test process had, for the tests that follow.
    std::signal(SIGHUP, previous);
}
