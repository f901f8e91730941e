// The renderer program, run as a user runs it: its options, its files and its failures.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/cli/CCommandRunner.h"
#include "tests/cli/CImageReader.h"
#include "tests/cli/CScratchDirectory.h"

namespace {

using Names = std::vector<std::string>;

class VembloRender : public ::testing::Test {
protected:
    VembloRender() : m_runner(VEMBLO_RENDER_PATH, m_work.GetPath(), m_output.GetPath()) {}

    CCommandRunner::SResult Run(const std::vector<std::string>& arguments) const {
        return m_runner.Run(arguments);
    }

    std::string InWork(const std::string& name) const { return m_work.PathOf(name); }
    Names WorkNames() const { return m_work.ListNames(); }

    CScratchDirectory m_work;    // the program's working directory: only what it writes
    CScratchDirectory m_output;  // its captured standard output and error
    CCommandRunner m_runner;
};

// The picture's pixels as one thread draws them, through standard output.
const std::string& ReferencePpm() {
    static const std::string bytes = [] {
        CScratchDirectory scratch;
        CCommandRunner runner(VEMBLO_RENDER_PATH, scratch.GetPath(), scratch.GetPath());
        return runner.Run({"-j", "1", "-o", "-"}).m_stdout;
    }();
    return bytes;
}

}  // namespace

TEST_F(VembloRender, HelpAndVersion) {
    for (const char* help : {"-h", "--help"}) {
        const auto result = Run({help});
        EXPECT_EQ(result.m_exitCode, 0);
        EXPECT_NE(result.m_stdout.find("Usage: vemblo-render [OPTIONS]"), std::string::npos);
        for (const char* option : {"-o,--output FILE", "-j,--threads N", "--stats", "--version"}) {
            EXPECT_NE(result.m_stdout.find(option), std::string::npos) << option;
        }
        EXPECT_EQ(result.m_stderr, "");
    }
    const auto version = Run({"--version"});
    EXPECT_EQ(version.m_exitCode, 0);
    EXPECT_EQ(version.m_stdout, "vemblo-render " VEMBLO_VERSION "\n");
    EXPECT_EQ(version.m_stderr, "");
    EXPECT_EQ(WorkNames(), Names{});
}

TEST_F(VembloRender, WritesPictureDotPngByDefault) {
    const auto result = Run({});
    ASSERT_EQ(result.m_exitCode, 0) << result.m_stderr;
    EXPECT_EQ(result.m_stdout, "");
    EXPECT_EQ(result.m_stderr, "");
    EXPECT_EQ(WorkNames(), Names{"picture.png"});

    std::string error;
    const auto image = CImageReader::ReadPng(InWork("picture.png"), &error);
    ASSERT_NE(image, nullptr) << error;
    EXPECT_EQ(image->GetWidth(), 200);
    EXPECT_EQ(image->GetHeight(), 320);
    // Nothing is hit toward the top-left corner: the sky shows the background colour.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(image->GetPixel(x, y), RGB(175, 200, 255)) << x << ", " << y;
        }
    }
    const auto ppm = CImageReader::ParsePpm(ReferencePpm());
    ASSERT_NE(ppm, nullptr);
    EXPECT_EQ(image->GetRgb(), ppm->GetRgb()) << "PNG and PPM hold the same picture";
}

TEST_F(VembloRender, WritesPpmFilesAndStandardOutput) {
    const auto file = Run({"--output", "out.ppm"});
    ASSERT_EQ(file.m_exitCode, 0) << file.m_stderr;
    EXPECT_EQ(WorkNames(), Names{"out.ppm"});
    const std::string bytes = CScratchDirectory::ReadFile(InWork("out.ppm"));
    const auto image = CImageReader::ParsePpm(bytes);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 200);
    EXPECT_EQ(image->GetHeight(), 320);

    const auto piped = Run({"-o", "-"});
    ASSERT_EQ(piped.m_exitCode, 0) << piped.m_stderr;
    EXPECT_EQ(piped.m_stdout, bytes);
    EXPECT_EQ(piped.m_stderr, "");
    EXPECT_EQ(WorkNames(), Names{"out.ppm"});
}

TEST_F(VembloRender, ReplacesAnExistingFile) {
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("picture.ppm"), "old"));
    const auto result = Run({"-o", "picture.ppm"});
    ASSERT_EQ(result.m_exitCode, 0) << result.m_stderr;
    EXPECT_EQ(CScratchDirectory::ReadFile(InWork("picture.ppm")), ReferencePpm());
    EXPECT_EQ(WorkNames(), Names{"picture.ppm"});
}

TEST_F(VembloRender, StatsGoToStandardError) {
    const auto result = Run({"--stats", "-j", "3", "-o", "-"});
    ASSERT_EQ(result.m_exitCode, 0) << result.m_stderr;
    EXPECT_EQ(result.m_stdout, ReferencePpm()) << "the statistics stay out of the picture";
    for (const char* line : {"rays traced: ", "(64000 primary, ", " shadow, ", " reflection)\n",
                             "wall time: ", " s on 3 threads\n", "pixels per second: "}) {
        EXPECT_NE(result.m_stderr.find(line), std::string::npos) << line << result.m_stderr;
    }
}

class VembloRenderThreads : public VembloRender, public ::testing::WithParamInterface<int> {};

TEST_P(VembloRenderThreads, PictureIsTheSameForAnyThreadCount) {
    const auto result = Run({"-j", std::to_string(GetParam()), "-o", "-"});
    ASSERT_EQ(result.m_exitCode, 0) << result.m_stderr;
    EXPECT_EQ(result.m_stdout, ReferencePpm());
}

// 320 threads give every row its own; 1000 ask for more bands than there are rows.
INSTANTIATE_TEST_SUITE_P(Counts, VembloRenderThreads, ::testing::Values(2, 3, 7, 16, 320, 1000));

TEST_F(VembloRender, UsageErrorsWriteNothingAndExitWithTwo) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--colour"}, "The following argument was not expected: --colour"},
        {{"-o", "kept.png", "stray"}, "The following argument was not expected: stray"},
        {{"-o", "kept.png", "-j"}, "--threads: 1 required N missing"},
        {{"-o", "kept.png", "-j", "four"}, "--threads: 'four' is not a whole number"},
        {{"-o", "kept.png", "-j", "0"}, "--threads: thread count 0 is out of range"},
        {{"-o", "kept.png", "--threads=1025"}, "--threads: thread count 1025 is out of range"},
        {{"-o", "kept.gif"}, "--output: unsupported output file type 'kept.gif'"},
        {{"-o"}, "--output: 1 required FILE missing"},
    };
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("kept.png"), "old"));
    for (const Case& c : cases) {
        const auto result = Run(c.arguments);
        EXPECT_EQ(result.m_exitCode, 2) << c.message;
        EXPECT_NE(result.m_stderr.find(c.message), std::string::npos) << result.m_stderr;
        EXPECT_NE(result.m_stderr.find("Try 'vemblo-render --help' for more information."),
                  std::string::npos)
            << result.m_stderr;
        EXPECT_EQ(result.m_stdout, "");
        EXPECT_EQ(WorkNames(), Names{"kept.png"}) << c.message;
        EXPECT_EQ(CScratchDirectory::ReadFile(InWork("kept.png")), "old") << c.message;
    }
}

TEST_F(VembloRender, UnwritableOutputsNameTheFileAndTheReason) {
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("plain"), ""));
    ASSERT_EQ(::mkdir(InWork("taken.png").c_str(), 0755), 0);
    struct Case {
        const char* output;
        const char* message;
    };
    const Case cases[] = {
        {"missing/picture.png", "cannot create 'missing/picture.png': No such file or directory"},
        {"plain/picture.ppm", "cannot create 'plain/picture.ppm': Not a directory"},
        {"taken.png", "cannot replace 'taken.png': Is a directory"},
    };
    for (const Case& c : cases) {
        const auto result = Run({"-o", c.output});
        EXPECT_EQ(result.m_exitCode, 1) << c.output;
        EXPECT_EQ(result.m_stderr, std::string("vemblo-render: ") + c.message + "\n");
        EXPECT_EQ(WorkNames(), (Names{"plain", "taken.png"})) << c.output;
    }
}

TEST_F(VembloRender, FullDiskKeepsTheOldFile) {
    // A file size limit makes writes fail as a full disk does, but for this program only.
    m_runner.SetFileSizeLimit(128);
    for (const char* name : {"kept.png", "kept.ppm"}) {
        ASSERT_TRUE(CScratchDirectory::WriteFile(InWork(name), "old"));
        const auto result = Run({"-o", name});
        EXPECT_EQ(result.m_exitCode, 1) << name;
        EXPECT_EQ(result.m_stderr,
                  std::string("vemblo-render: cannot write '") + name + "': File too large\n");
        EXPECT_EQ(CScratchDirectory::ReadFile(InWork(name)), "old");
    }
    EXPECT_EQ(WorkNames(), (Names{"kept.png", "kept.ppm"}));
}

TEST_F(VembloRender, FullStandardOutputFails) {
    m_runner.SetStdoutPath("/dev/full");
    const auto result = Run({"-o", "-"});
    EXPECT_EQ(result.m_exitCode, 1);
    EXPECT_EQ(result.m_stderr,
              "vemblo-render: cannot write to standard output: No space left on device\n");
}

TEST_F(VembloRender, PermissionDenied) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    ASSERT_EQ(::mkdir(InWork("locked").c_str(), 0555), 0);
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("read-only.png"), "old"));
    ASSERT_EQ(::chmod(InWork("read-only.png").c_str(), 0444), 0);

    const auto directory = Run({"-o", "locked/picture.png"});
    EXPECT_EQ(directory.m_exitCode, 1);
    EXPECT_EQ(directory.m_stderr,
              "vemblo-render: cannot create 'locked/picture.png': Permission denied\n");
    const auto file = Run({"-o", "read-only.png"});
    EXPECT_EQ(file.m_exitCode, 1);
    EXPECT_EQ(file.m_stderr, "vemblo-render: cannot write 'read-only.png': Permission denied\n");
    EXPECT_EQ(CScratchDirectory::ReadFile(InWork("read-only.png")), "old");
    ::chmod(InWork("locked").c_str(), 0755);
}
