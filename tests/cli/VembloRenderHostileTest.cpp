// The renderer program against hostile input: small files and streams that must neither hang
// it, nor exhaust the machine, nor fail only after the render. Each case says how long and how
// much memory it may take, measured here with generous bounds (the machine may be shared).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "tests/support/CCommandRunner.h"
#include "tests/support/CScratchDirectory.h"
#include "tests/support/CTerminal.h"

namespace {

using Names = std::vector<std::string>;

// The sanitizers slow the program down several times and hold a few hundred megabytes of their
// own: the bounds allow for that, and the largest inputs are smaller there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSlowdown = 10;
constexpr long kOwnMegabytes = 600;
constexpr int kManyLights = 200000;
#else
constexpr double kSlowdown = 1;
constexpr long kOwnMegabytes = 0;
constexpr int kManyLights = 1000000;
#endif

// Scene text made of a head, then `count` copies of a block.
std::string Repeated(const std::string& head, const std::string& block, int count) {
    std::string text = head;
    text.reserve(head.size() + block.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        text += block;
    }
    return text;
}

class VembloRenderHostile : public ::testing::Test {
protected:
    VembloRenderHostile() : m_runner(VEMBLO_RENDER_PATH, m_work.GetPath(), m_output.GetPath()) {}

    std::string InWork(const std::string& name) const { return m_work.PathOf(name); }

    CScratchDirectory m_work;
    CScratchDirectory m_output;
    CCommandRunner m_runner;
};

}  // namespace

TEST_F(VembloRenderHostile, EachSceneEndsInTimeAndMemory) {
    struct SCase {
        const char* m_name;
        std::string m_text;
        std::vector<std::string> m_options;
        int m_exitCode;
        const char* m_said;  // a part of standard error
        double m_seconds;
        long m_megabytes;
    };
    const std::string oneLight = "light { position 0 0 0 }\n";
    const std::string white = "light { position 0 1 2 colour 255 255 255 }\n";
    // clang-format off
    const std::vector<SCase> cases = {
        // A million lights in 25 MB of text: reading, printing and tearing down stay linear.
        {"lights.vsc", Repeated("picture { width 1 height 1 }\n", oneLight, kManyLights),
         {"--print-scene"}, 0, "", 20, 1500},
        {"lights-error.vsc", Repeated("", oneLight, kManyLights) + "sphere { radius -1 }\n",
         {}, 1, "out of range", 20, 1500},
        // Lights between mirrors: each light's pass traced its mirror ray again, L^16 rays a
        // pixel; the same picture now costs what one light's does.
        {"mirrors.vsc", "picture { width 20 height 32 }\n"
                        "plane { equation 0 0 1 -10 reflectance 0.5 }\n"
                        "plane { equation 0 0 -1 -10 reflectance 0.5 }\n" +
                        white + white + white, {}, 0, "", 5, 100},
        {"many-lights.vsc", "sphere { centre 0 0 30 radius 10 reflectance 0.5 }\n"
                       "plane { equation 0 1 0 -10 reflectance 0.5 }\n" +
                       Repeated("", "light { position 50 -60 -70 colour 9 9 9 }\n", 64),
         {}, 0, "", 10, 100},
        // With the noise pattern the repeats are traced: the bound says so before the render.
        {"noise.vsc", "picture { width 20 height 32 }\n"
                      "plane { equation 0 0 1 -10 reflectance 0.5 noise }\n"
                      "plane { equation 0 0 -1 -10 reflectance 0.5 }\n" +
                      white + white + white, {"--max-rays", "1000000000"}, 2,
         "the render could trace up to 41324853760 rays, more than --max-rays 1000000000",
         2, 100},
        // Wider and taller than libpng takes by default, well within what PNG allows.
        {"wide.vsc", "picture { width 1100000 height 1 }\n" + oneLight, {}, 0, "", 10, 400},
        {"tall.vsc", "picture { width 1 height 1100000 }\n" + oneLight, {}, 0, "", 10, 400},
        // 30 MB of pixels in any shape: the render holds little more than them, in PNG and
        // in PPM.
        {"square.vsc", "picture { width 3163 height 3163 }\n" + oneLight, {}, 0, "", 10, 100},
        {"row.vsc", "picture { width 10000000 height 1 }\n" + oneLight, {}, 0, "", 10, 100},
        {"column.vsc", "picture { width 1 height 10000000 }\n" + oneLight, {}, 0, "", 15, 100},
        {"column.vsc", "picture { width 1 height 10000000 }\n" + oneLight, {"-o", "out.ppm"},
         0, "", 15, 100},
        {"samples.vsc", "picture { width 100000 height 2 }\n" + oneLight,
         {"--samples", "16", "-j", "2"}, 0, "", 30, 100},
    };
    // clang-format on
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        ASSERT_TRUE(CScratchDirectory::WriteFile(InWork(c.m_name), c.m_text));
        std::vector<std::string> arguments = c.m_options;
        if (std::find(arguments.begin(), arguments.end(), "-o") == arguments.end()) {
            arguments.insert(arguments.end(), {"-o", "out.png"});
        }
        arguments.insert(arguments.end(), {"-q", c.m_name});
        m_runner.SetTimeLimit(c.m_seconds * kSlowdown * 3);
        const auto result = m_runner.Run(arguments);
        ASSERT_FALSE(result.m_bTimedOut) << "still running after " << result.m_seconds << " s";
        EXPECT_EQ(result.m_exitCode, c.m_exitCode) << result.m_stderr;
        EXPECT_NE(result.m_stderr.find(c.m_said), std::string::npos) << result.m_stderr;
        EXPECT_LT(result.m_seconds, c.m_seconds * kSlowdown);
        EXPECT_LT(result.m_peakKilobytes, (c.m_megabytes + kOwnMegabytes) * 1024);
        ASSERT_EQ(::unlink(InWork(c.m_name).c_str()), 0);
        if (c.m_exitCode != 0) {
            EXPECT_EQ(m_work.ListNames(), Names{}) << "a failure writes nothing";
        }
        ::unlink(InWork("out.png").c_str());
        ::unlink(InWork("out.ppm").c_str());
    }
}

// Standard input and devices are read as their text arrives: the first mistake ends the
// reading, and what is held is the scene, not the input.
TEST_F(VembloRenderHostile, EachStreamEndsInTimeAndMemory) {
    struct SCase {
        const char* m_command;  // for sh, with the renderer as "$0"
        int m_exitCode;
        const char* m_said;
        double m_seconds;
        long m_megabytes;
    };
    const SCase cases[] = {
        // An endless stream whose first line is already a mistake.
        {"yes | \"$0\" -o out.png -", 1, "<stdin>:1:1: unknown block 'y'", 5, 100},
        {"\"$0\" -o out.png - < /dev/zero", 1, "<stdin>:1:1: ", 5, 100},
        {"\"$0\" --print-scene /dev/zero", 1, "/dev/zero:1:1: ", 5, 100},
        // 200 MB of comments, then a mistake: read through in little memory.
        {"(yes '// a comment' | head -c 200000000; echo; echo 'plane { x }') | \"$0\" -", 1,
         "unknown plane property 'x'", 30, 100},
        // An endless word: cut at a megabyte, which no block keyword is.
        {"tr '\\0' 'w' < /dev/zero | \"$0\" -o out.png -", 1, "unknown block 'www", 10, 100},
    };
    CCommandRunner shell("/bin/sh", m_work.GetPath(), m_output.GetPath());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_command);
        shell.SetTimeLimit(c.m_seconds * kSlowdown * 3);
        const auto result = shell.Run({"-c", c.m_command, VEMBLO_RENDER_PATH});
        ASSERT_FALSE(result.m_bTimedOut) << "still running after " << result.m_seconds << " s";
        EXPECT_EQ(result.m_exitCode, c.m_exitCode) << result.m_stderr;
        EXPECT_NE(result.m_stderr.find(c.m_said), std::string::npos) << result.m_stderr;
        EXPECT_LT(result.m_seconds, c.m_seconds * kSlowdown);
        EXPECT_LT(result.m_peakKilobytes, (c.m_megabytes + kOwnMegabytes) * 1024);
        EXPECT_EQ(m_work.ListNames(), Names{});
    }
}

TEST_F(VembloRenderHostile, RunningOutOfMemoryWhileReadingExitsWithTwo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // 200,000 spheres in 4 MB of text do not fit in 40 MB of address space with the program.
    ASSERT_TRUE(CScratchDirectory::WriteFile(
        InWork("many.vsc"), Repeated(std::string("light {}\n"), "sphere { radius 1 }\n", 200000)));
    m_runner.SetAddressSpaceLimit(40L << 20);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-o", "out.png", "many.vsc"},
          std::vector<std::string>{"--print-scene", "many.vsc"}}) {
        const auto result = m_runner.Run(arguments);
        EXPECT_EQ(result.m_exitCode, 2) << result.m_stderr;
        EXPECT_NE(result.m_stderr.find("not enough memory"), std::string::npos) << result.m_stderr;
    }
    EXPECT_EQ(m_work.ListNames(), Names{"many.vsc"});
#endif
}

TEST_F(VembloRenderHostile, PictureLargerThanTheMemoryLeftIsRefusedBeforeTheRender) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // 6.4 GB of pixels in a three-line file, with a gigabyte to hold them: refused at once,
    // whether or not the allocation itself would have succeeded (memory may be overcommitted).
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("thin.vsc"),
                                             "picture { width 2147483647 height 1 }\nlight {}\n"));
    m_runner.SetAddressSpaceLimit(1L << 30);
    m_runner.SetTimeLimit(30);
    const auto result = m_runner.Run({"-o", "out.png", "thin.vsc"});
    EXPECT_EQ(result.m_exitCode, 2) << result.m_stderr;
    EXPECT_EQ(result.m_stderr.rfind("vemblo-render: the picture is too large to hold in memory "
                                    "(2147483647 by 1 pixels, 6442.5 MB; the address-space "
                                    "limit leaves ",
                                    0),
              0u)
        << result.m_stderr;
    EXPECT_LT(result.m_seconds, 2.0);
    EXPECT_LT(result.m_peakKilobytes, 100L * 1024);
    EXPECT_EQ(m_work.ListNames(), Names{"thin.vsc"});
#endif
}

// An interruption while the progress line shows ends that line, so that the shell's prompt
// does not follow it on the same line.
TEST_F(VembloRenderHostile, InterruptionEndsTheProgressLine) {
    CTerminal terminal;
    ASSERT_TRUE(terminal.IsOpen());
    for (const bool toFile : {true, false}) {
        const pid_t child = ::fork();
        if (child == 0) {
            const int error = ::open(terminal.GetPath().c_str(), O_WRONLY);
            const int out = ::open("/dev/null", O_WRONLY);
            if (error < 0 || out < 0 || ::dup2(error, 2) < 0 || ::dup2(out, 1) < 0 ||
                ::chdir(m_work.GetPath().c_str()) != 0) {
                ::_exit(127);
            }
            ::execl(VEMBLO_RENDER_PATH, VEMBLO_RENDER_PATH, "--scale", "32", "--samples", "4", "-j",
                    "2", "-o", toFile ? "picture.png" : "-", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::string shown;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (shown.find(" rows (") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            ::usleep(10000);
            shown += terminal.Take();
        }
        ::kill(child, SIGINT);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::usleep(10000);
        shown += terminal.Take();
        ASSERT_TRUE(WIFSIGNALED(status)) << "the render finished before the signal";
        EXPECT_EQ(WTERMSIG(status), SIGINT);
        ASSERT_GE(shown.size(), 2u);
        // The terminal turns the newline into a carriage return and a line feed.
        EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n") << shown;
        EXPECT_EQ(m_work.ListNames(), Names{});
    }
}
