// The renderer program, run as a user runs it: its options, its files and its failures.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/CCommandRunner.h"
#include "tests/support/CImageReader.h"
#include "tests/support/CScratchDirectory.h"
#include "tests/support/CTerminal.h"
#include "tests/support/ImagePixels.h"

namespace {

using Names = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so every test starts with empty directories and a
// runner without limits or redirections. Captured output goes to a directory of its own, so a test
// can compare the working directory's names with an exact list.
class VembloRender : public ::testing::Test {
protected:
    // The runner is declared last because members are initialised in declaration order and it
    // takes the paths of both directories. Declared above them, it would ask for paths from
    // objects not yet constructed.
    VembloRender() : m_runner(VEMBLO_RENDER_PATH, m_work.GetPath(), m_output.GetPath()) {}

    // Limits and redirections set on m_runner beforehand apply to this run and stay in force for
    // later runs in the same test.
    CCommandRunner::SResult Run(const std::vector<std::string>& arguments) const {
        return m_runner.Run(arguments);
    }

    // The program is given names relative to its working directory. The test process runs
    // elsewhere, so its own file calls need the full path.
    std::string InWork(const std::string& name) const { return m_work.PathOf(name); }
    // Vector comparison depends on order, so the expected lists in the tests are written in
    // alphabetical order.
    Names WorkNames() const { return m_work.ListNames(); }

    CScratchDirectory m_work;    // the program's working directory: only what it writes
    CScratchDirectory m_output;  // its captured standard output and error
    CCommandRunner m_runner;
};

// The picture's pixels as one thread draws them, through standard output.
const std::string& ReferencePpm() {
    // The lambda runs on the first call only, and later calls return the same string, so the
    // reference is rendered once per test process. It uses its own runner, so limits or
    // redirections that a test has set on m_runner can't affect it.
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
        // Both spellings must give the same result: exit code 0, the text on standard output and
        // nothing on standard error.
        const auto result = Run({help});
        EXPECT_EQ(result.m_exitCode, 0);
        EXPECT_NE(result.m_stdout.find("Usage: vemblo-render [OPTIONS]"), std::string::npos);
        for (const char* option : {"-o,--output FILE", "-j,--threads N", "--scale K", "--samples S",
                                   "--stats", "-q,--quiet", "--version"}) {
            EXPECT_NE(result.m_stdout.find(option), std::string::npos) << option;
        }
        EXPECT_EQ(result.m_stderr, "");
    }
    const auto version = Run({"--version"});
    EXPECT_EQ(version.m_exitCode, 0);
    // The three literals are joined by the compiler, so VEMBLO_VERSION has to be defined as a
    // string literal. The comparison is exact, including the single newline.
    EXPECT_EQ(version.m_stdout, "vemblo-render " VEMBLO_VERSION "\n");
    EXPECT_EQ(version.m_stderr, "");
    // Checked once after all three runs: neither option may go on to render and leave a picture
    // behind.
    EXPECT_EQ(WorkNames(), Names{});
}

TEST_F(VembloRender, HelpAndVersionFailWhenStandardOutputCannotTakeThem) {
    for (const char* option : {"--help", "--version"}) {
        for (const bool closed : {false, true}) {
            // A new runner for each case keeps the closed or redirected output of one case from
            // carrying over into the next.
            CCommandRunner runner(VEMBLO_RENDER_PATH, m_work.GetPath(), m_output.GetPath());
            if (closed) {
                runner.SetStdoutClosed();
            } else {
                // On Linux every write to /dev/full fails with ENOSPC, while opening it succeeds.
                // The error therefore appears only when the text is written or flushed, so a
                // program that ignores the result of its output would exit with 0 here.
                runner.SetStdoutPath("/dev/full");
            }
            const auto result = runner.Run({option});
            EXPECT_EQ(result.m_exitCode, 1) << option << (closed ? " closed" : " full");
            EXPECT_EQ(result.m_stderr,
                      std::string("vemblo-render: write error: ") +
                          (closed ? "Bad file descriptor\n" : "No space left on device\n"))
                << option;
        }
    }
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
    // 200 by 320 is the size at scale 1. The row, pixel and ray counts expected in the other tests
    // are derived from it.
    EXPECT_EQ(image->GetWidth(), 200);
    EXPECT_EQ(image->GetHeight(), 320);
    // Nothing is hit toward the top-left corner: the sky shows the background colour.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(image->GetPixel(x, y), RGB(175, 200, 255)) << x << ", " << y;
        }
    }
    // The reference was drawn with one thread and this picture with the default count, so the
    // comparison covers the threading as well as the two formats.
    const auto ppm = CImageReader::ParsePpm(ReferencePpm());
    ASSERT_NE(ppm, nullptr);
    EXPECT_EQ(Pixels(*image), Pixels(*ppm)) << "PNG and PPM hold the same picture";
}

TEST_F(VembloRender, WritesPpmFilesAndStandardOutput) {
    const auto file = Run({"--output", "out.ppm"});
    ASSERT_EQ(file.m_exitCode, 0) << file.m_stderr;
    EXPECT_EQ(WorkNames(), Names{"out.ppm"});
    // Kept as raw bytes, so that the piped output below can be compared in full, header included,
    // and not just by its pixels.
    const std::string bytes = CScratchDirectory::ReadFile(InWork("out.ppm"));
    const auto image = CImageReader::ParsePpm(bytes);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 200);
    EXPECT_EQ(image->GetHeight(), 320);

    const auto piped = Run({"-o", "-"});
    ASSERT_EQ(piped.m_exitCode, 0) << piped.m_stderr;
    EXPECT_EQ(piped.m_stdout, bytes);
    EXPECT_EQ(piped.m_stderr, "");
    // The list is unchanged from the first run: "-" means standard output and must not create a
    // file of that name.
    EXPECT_EQ(WorkNames(), Names{"out.ppm"});
}

TEST_F(VembloRender, ReplacesAnExistingFile) {
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("picture.ppm"), "old"));
    const auto result = Run({"-o", "picture.ppm"});
    ASSERT_EQ(result.m_exitCode, 0) << result.m_stderr;
    // The whole content is compared, so neither remains of the old text nor a partly written
    // picture would pass.
    EXPECT_EQ(CScratchDirectory::ReadFile(InWork("picture.ppm")), ReferencePpm());
    EXPECT_EQ(WorkNames(), Names{"picture.ppm"});
}

TEST_F(VembloRender, StatsGoToStandardError) {
    const auto result = Run({"--stats", "-j", "3", "-o", "-"});
    ASSERT_EQ(result.m_exitCode, 0) << result.m_stderr;
    EXPECT_EQ(result.m_stdout, ReferencePpm()) << "the statistics stay out of the picture";
    // Counts and times vary between runs, so only the fixed pieces around them are searched for,
    // each on its own. The primary count is fixed: 200 × 320 pixels with one ray each give 64000.
    for (const char* line :
         {"rays traced: ", "(64000 primary, ", " shadow, ", " reflection)\n",
          "wall time: ", " s on 3 threads\n", "pixels per second: ", "write time: "}) {
        EXPECT_NE(result.m_stderr.find(line), std::string::npos) << line << result.m_stderr;
    }
}

TEST_F(VembloRender, StatsTellTheSceneFilesReadTime) {
    // With its rate; the built-in scene is read from no file.
    const std::string scene = "light { position 0 0 0  colour 255 255 255 }\n";
    // A scene with one light and no objects is enough, since the test looks at the reading figures
    // and not at the picture.
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("scene.vsc"), scene));
    const auto file = Run({"--stats", "-o", "-", "scene.vsc"});
    ASSERT_EQ(file.m_exitCode, 0) << file.m_stderr;
    EXPECT_NE(file.m_stderr.find("read time: "), std::string::npos) << file.m_stderr;
    EXPECT_NE(file.m_stderr.find(" MB/s\n"), std::string::npos) << file.m_stderr;
    const auto builtIn = Run({"--stats", "-o", "-"});
    ASSERT_EQ(builtIn.m_exitCode, 0) << builtIn.m_stderr;
    // Here npos is the expected result: the line must be absent altogether, not shown with a zero
    // time.
    EXPECT_EQ(builtIn.m_stderr.find("read time: "), std::string::npos) << builtIn.m_stderr;
}

// TEST_P needs a fixture with a parameter. Deriving one keeps the plain TEST_F tests on
// VembloRender from needing a value.
class VembloRenderThreads : public VembloRender, public ::testing::WithParamInterface<int> {};

TEST_P(VembloRenderThreads, PictureIsTheSameForAnyThreadCount) {
    const auto result = Run({"-j", std::to_string(GetParam()), "-o", "-"});
    ASSERT_EQ(result.m_exitCode, 0) << result.m_stderr;
    // Compares whole byte strings against the one-thread reference, so a row drawn twice, left out
    // or put in the wrong place fails for that thread count.
    EXPECT_EQ(result.m_stdout, ReferencePpm());
}

// 320 threads give every row its own; 1000 ask for more bands than there are rows.
INSTANTIATE_TEST_SUITE_P(Counts, VembloRenderThreads, ::testing::Values(2, 3, 7, 16, 320, 1000));

TEST_F(VembloRender, UsageErrorsWriteNothingAndExitWithTwo) {
    struct Case {
        std::vector<std::string> arguments;
        // A part of the expected message, looked up anywhere in standard error, so the program may
        // print more around it.
        const char* message;
    };
    // Numeric cases sit just outside the accepted range where they can: scale 0 and 33 around 1 to
    // 32, and sample counts 0 and 17. Negative values are joined with "=", as in --scale=-2, so
    // that "-2" isn't taken for an option. The scene files named here don't exist, so the
    // complaint about the output name has to come before any attempt to read them.
    const Case cases[] = {
        {{"--colour"}, "The following argument was not expected: --colour"},
        {{"-o", "kept.png", "scene.vsc", "stray"}, "the output name 'kept.png' needs a %d"},
        {{"-o", "kept.png", "--part", "0/2"}, "the output's name must end in .vpart"},
        {{"-o", "kept.png", "--join"}, "--join needs the part files to join"},
        {{"-o", "kept.png", "-j"}, "--threads: 1 required N missing"},
        {{"-o", "kept.png", "-j", "four"}, "--threads: 'four' is not a whole number"},
        {{"-o", "kept.png", "-j", "0"}, "--threads: thread count 0 is out of range"},
        {{"-o", "kept.png", "--threads=1025"}, "--threads: thread count 1025 is out of range"},
        {{"-o", "kept.gif"}, "--output: unsupported output file type 'kept.gif'"},
        {{"-o"}, "--output: 1 required FILE missing"},
        {{"-o", "kept.png", "--scale", "0"},
         "--scale: scale 0 is out of range: it must be 1 to 32"},
        {{"-o", "kept.png", "--scale=-2"}, "--scale: scale -2 is out of range"},
        {{"-o", "kept.png", "--scale", "33"}, "--scale: scale 33 is out of range"},
        {{"-o", "kept.png", "--scale", "big"}, "--scale: 'big' is not a whole number"},
        {{"-o", "kept.png", "--samples", "0"}, "--samples: sample count 0 is out of range"},
        {{"-o", "kept.png", "--samples", "17"}, "--samples: sample count 17 is out of range"},
        {{"-o", "kept.png", "--samples", "2.0"}, "--samples: '2.0' is not a whole number"},
    };
    // The old file shows whether the output is touched too early: opening it for writing before
    // the arguments are checked would empty it or change its content.
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("kept.png"), "old"));
    for (const Case& c : cases) {
        const auto result = Run(c.arguments);
        EXPECT_EQ(result.m_exitCode, 2) << c.message;
        EXPECT_NE(result.m_stderr.find(c.message), std::string::npos) << result.m_stderr;
        EXPECT_NE(result.m_stderr.find("Try 'vemblo-render --help' for more information."),
                  std::string::npos)
            << result.m_stderr;
        EXPECT_EQ(result.m_stdout, "");
        // Also catches stray outputs under other names, such as kept.gif from the unsupported
        // type.
        EXPECT_EQ(WorkNames(), Names{"kept.png"}) << c.message;
        EXPECT_EQ(CScratchDirectory::ReadFile(InWork("kept.png")), "old") << c.message;
    }
}

TEST_F(VembloRender, UnwritableOutputsNameTheFileAndTheReason) {
    // An ordinary file that one case uses as if it were a directory, which gives ENOTDIR.
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("plain"), ""));
    // A directory that already has the name of the output, which gives EISDIR.
    ASSERT_EQ(::mkdir(InWork("taken.png").c_str(), 0755), 0);
    // Each is found before the render: no figures of one are given.
    struct Case {
        std::string output;
        std::string message;
    };
    // 304 characters, over the 255-byte limit that common file systems set for one name, so
    // creating it gives ENAMETOOLONG.
    const std::string longName = std::string(300, 'n') + ".png";
    const Case cases[] = {
        {"missing/picture.png", "cannot create 'missing/picture.png': No such file or directory"},
        {"plain/picture.ppm", "cannot create 'plain/picture.ppm': Not a directory"},
        {"taken.png", "cannot replace 'taken.png': Is a directory"},
        {longName, "cannot create '" + longName + "': File name too long"},
    };
    for (const Case& c : cases) {
        const auto result = Run({"--stats", "-o", c.output});
        EXPECT_EQ(result.m_exitCode, 1) << c.output;
        // Standard error must equal this one line. As --stats is given, figures printed by a
        // finished render would break the match, which is how an early failure is told from a late
        // one.
        EXPECT_EQ(result.m_stderr, "vemblo-render: " + c.message + "\n");
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(WorkNames(), (Names{"plain", "taken.png"})) << c.output;
    }
}

TEST_F(VembloRender, RefusesToReplaceWhatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo(InWork("pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("pipe.png", InWork("link.ppm").c_str()), 0);
    for (const char* output : {"pipe.png", "link.ppm"}) {
        // Opening a FIFO for writing normally blocks until a reader appears, and there is none
        // here. The program therefore has to look at the file's type before opening it, or the
        // test would hang.
        const auto result = Run({"-o", output});
        EXPECT_EQ(result.m_exitCode, 1) << output;
        // The message carries the name as the user gave it: for link.ppm it names the link, not
        // the pipe it leads to.
        EXPECT_EQ(result.m_stderr, std::string("vemblo-render: cannot replace '") + output +
                                       "': not a regular file\n");
    }
    struct stat status {};
    // lstat looks at the directory entry itself, so a regular file renamed over the pipe would be
    // noticed.
    ASSERT_EQ(::lstat(InWork("pipe.png").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe is still there";
    EXPECT_EQ(WorkNames(), (Names{"link.ppm", "pipe.png"}));
}

TEST_F(VembloRender, WritesThroughSymbolicLinksKeepingTheTargetsMode) {
    ASSERT_EQ(::mkdir(InWork("real").c_str(), 0755), 0);
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("real/picture.ppm"), "old"));
    // Set explicitly so that the mode is known and narrower than the usual default for new files.
    // If the replacement were simply created anew, the mode check at the end would notice.
    ASSERT_EQ(::chmod(InWork("real/picture.ppm").c_str(), 0600), 0);
    // A chain: a relative link to an absolute one, to the file; and a dangling link.
    ASSERT_EQ(::symlink(InWork("real/picture.ppm").c_str(), InWork("absolute.ppm").c_str()), 0);
    // The target is relative to the link's own directory. Writing to relative.ppm thus leads to
    // absolute.ppm and from there to real/picture.ppm.
    ASSERT_EQ(::symlink("absolute.ppm", InWork("relative.ppm").c_str()), 0);
    // The target doesn't exist but its directory does, so the picture has to be created at
    // real/new.ppm and not in place of the link.
    ASSERT_EQ(::symlink("real/new.ppm", InWork("dangling.ppm").c_str()), 0);

    for (const char* output : {"relative.ppm", "dangling.ppm"}) {
        const auto result = Run({"-j", "1", "-o", output});
        ASSERT_EQ(result.m_exitCode, 0) << result.m_stderr;
    }
    for (const char* link : {"absolute.ppm", "relative.ppm", "dangling.ppm"}) {
        struct stat status {};
        // lstat doesn't follow links. With stat, a link replaced by a regular file would look the
        // same as one left alone.
        ASSERT_EQ(::lstat(InWork(link).c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << link << " is still a link";
    }
    EXPECT_EQ(CScratchDirectory::ReadFile(InWork("real/picture.ppm")), ReferencePpm());
    EXPECT_EQ(CScratchDirectory::ReadFile(InWork("real/new.ppm")), ReferencePpm());
    struct stat status {};
    ASSERT_EQ(::stat(InWork("real/picture.ppm").c_str(), &status), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits, so the
    // comparison is with the mode alone.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(m_work.ListNames(), (Names{"absolute.ppm", "dangling.ppm", "real", "relative.ppm"}));
}

// Interrupts the renderer with `signalNumber` once it has reported the render's figures, which
// it does after tracing and before writing: the signal comes while the picture is written.
int InterruptWhileWriting(const std::string& directory, int signalNumber) {
    // The child's standard error goes into channel[1], and the parent reads it from channel[0].
    int channel[2];
    if (::pipe(channel) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    // Between fork and exec the child makes only plain system calls. It leaves with _exit, so that
    // the parent's exit handlers don't run and its buffered output isn't written a second time.
    if (child == 0) {
        ::dup2(channel[1], 2);
        ::close(channel[0]);
        ::close(channel[1]);
        // An exit with 127 is not a death by signal, so the caller's WIFSIGNALED check reports a
        // failed chdir or exec.
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(127);
        }
        // Large enough that writing the picture takes a good fraction of a second; PPM, since a
        // PNG is mostly compressed while it is drawn, and its writing is short.
        ::execl(VEMBLO_RENDER_PATH, VEMBLO_RENDER_PATH, "--scale", "16", "--stats", "-q", "-o",
                "picture.ppm", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(channel[1]);
    // The parent has closed its copy of the write end. Without that, read would never see the end
    // of the data if the child stopped early, and the loop below would wait for ever.
    std::string said;
    char buffer[256];
    ssize_t n = 0;
    // Text is gathered across reads because the phrase can be split between two of them. The loop
    // also ends when read returns 0 or an error, so a child that never prints the phrase doesn't
    // block the test.
    while (said.find("pixels per second") == std::string::npos &&
           (n = ::read(channel[0], buffer, sizeof buffer)) > 0) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::kill(child, signalNumber);
    ::close(channel[0]);
    // The signal goes out before the read end is closed. The other way round, a write by the child
    // to its standard error could raise SIGPIPE and end it with a different signal from the one
    // under test.
    int status = 0;
    ::waitpid(child, &status, 0);
    // This is the raw status from waitpid, to be taken apart with WIFSIGNALED and WTERMSIG.
    return status;
}

TEST_F(VembloRender, InterruptedWriteLeavesNoTemporaryFile) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        // Written afresh for each signal, so that one pass doesn't depend on what the previous one
        // left.
        ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("picture.ppm"), "old"));
        const int status = InterruptWhileWriting(m_work.GetPath(), signalNumber);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the write finished before signal " << signalNumber;
        // The program has to die of the signal itself after cleaning up. Catching it and exiting
        // with a code would hide the interruption from a calling shell.
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        EXPECT_EQ(WorkNames(), Names{"picture.ppm"}) << signalNumber;
        EXPECT_EQ(CScratchDirectory::ReadFile(InWork("picture.ppm")), "old");
    }
}

// The file is made before the render: an interruption while tracing leaves nothing of it, and
// so does SIGKILL, which no handler sees, as the file has no name until it is complete.
TEST_F(VembloRender, InterruptedRenderLeavesNoTemporaryFile) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGKILL}) {
        ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("picture.png"), "old"));
        // No message marks the tracing phase, so the test waits a fixed 0.3 seconds before it
        // sends the signal. The render has 6400 × 10240 pixels with 4 × 4 rays each, about a
        // thousand million primary rays, and can't be done by then.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(m_work.GetPath().c_str()) != 0) {
                ::_exit(127);
            }
            // Far longer than the wait below.
            ::execl(VEMBLO_RENDER_PATH, VEMBLO_RENDER_PATH, "--scale", "32", "--samples", "4", "-j",
                    "2", "-q", "-o", "picture.png", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::usleep(300000);
        ::kill(child, signalNumber);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the render finished before signal " << signalNumber;
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        EXPECT_EQ(WorkNames(), Names{"picture.png"}) << signalNumber;
        // The old content must survive even SIGKILL, so the picture can't be written into the
        // existing file directly.
        EXPECT_EQ(CScratchDirectory::ReadFile(InWork("picture.png")), "old");
    }
}

TEST_F(VembloRender, FullDiskKeepsTheOldFile) {
    // A file size limit makes writes fail as a full disk does, but for this program only.
    m_runner.SetFileSizeLimit(128);
    for (const char* name : {"kept.png", "kept.ppm"}) {
        ASSERT_TRUE(CScratchDirectory::WriteFile(InWork(name), "old"));
        const auto result = Run({"-o", name});
        // A process that exceeds its file size limit is sent SIGXFSZ, which ends it by default. An
        // exit code of 1 shows that the write returned an error instead and that the program
        // reported it.
        EXPECT_EQ(result.m_exitCode, 1) << name;
        EXPECT_EQ(result.m_stderr,
                  std::string("vemblo-render: cannot write '") + name + "': File too large\n");
        EXPECT_EQ(CScratchDirectory::ReadFile(InWork(name)), "old");
    }
    // Both names and nothing more: the unfinished output of either run must be gone.
    EXPECT_EQ(WorkNames(), (Names{"kept.png", "kept.ppm"}));
}

TEST_F(VembloRender, FullStandardOutputFails) {
    m_runner.SetStdoutPath("/dev/full");
    const auto result = Run({"-o", "-"});
    EXPECT_EQ(result.m_exitCode, 1);
    // The picture has its own wording for a failed standard output, different from the "write
    // error" of --help and --version, though both exit with 1.
    EXPECT_EQ(result.m_stderr,
              "vemblo-render: cannot write to standard output: No space left on device\n");
}

TEST_F(VembloRender, PermissionDenied) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    // Without write permission no new entry can be made in the directory, though it can still be
    // searched.
    ASSERT_EQ(::mkdir(InWork("locked").c_str(), 0555), 0);
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("read-only.png"), "old"));
    ASSERT_EQ(::chmod(InWork("read-only.png").c_str(), 0444), 0);

    const auto directory = Run({"-o", "locked/picture.png"});
    EXPECT_EQ(directory.m_exitCode, 1);
    EXPECT_EQ(directory.m_stderr,
              "vemblo-render: cannot create 'locked/picture.png': Permission denied\n");
    // The directory is writable here, so renaming a new file over this one would succeed. The
    // program has to respect the mode of the file itself and refuse.
    const auto file = Run({"-o", "read-only.png"});
    EXPECT_EQ(file.m_exitCode, 1);
    EXPECT_EQ(file.m_stderr, "vemblo-render: cannot write 'read-only.png': Permission denied\n");
    EXPECT_EQ(CScratchDirectory::ReadFile(InWork("read-only.png")), "old");
    ::chmod(InWork("locked").c_str(), 0755);
}

TEST_F(VembloRender, ScaleOneWithOneSampleIsTheDefaultPicture) {
    // Giving the defaults explicitly must not lead to a different result, such as another sampling
    // position within the pixel.
    const auto result = Run({"--scale", "1", "--samples", "1", "-j", "4", "-o", "-"});
    ASSERT_EQ(result.m_exitCode, 0) << result.m_stderr;
    EXPECT_EQ(result.m_stdout, ReferencePpm());
    EXPECT_EQ(result.m_stderr, "");
}

TEST_F(VembloRender, OddScaleKeepsThePlainPixelAtTheMiddleOfEachBlock) {
    const auto result = Run({"--scale", "3", "-o", "large.png"});
    ASSERT_EQ(result.m_exitCode, 0) << result.m_stderr;
    EXPECT_EQ(result.m_stderr, "") << "no progress when standard error is not a terminal";
    std::string error;
    const auto image = CImageReader::ReadPng(InWork("large.png"), &error);
    ASSERT_NE(image, nullptr) << error;
    ASSERT_EQ(image->GetWidth(), 600);
    ASSERT_EQ(image->GetHeight(), 960);
    const auto plain = CImageReader::ParsePpm(ReferencePpm());
    ASSERT_NE(plain, nullptr);
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 200; ++x) {
            // Plain pixel (x, y) becomes the block from 3x to 3x + 2 and from 3y to 3y + 2, whose
            // middle is (3x + 1, 3y + 1): pixel (10, 20) is found at (31, 61). An even scale has
            // no such middle pixel. ASSERT stops at the first difference instead of reporting up
            // to 64000.
            ASSERT_EQ(image->GetPixel(3 * x + 1, 3 * y + 1), plain->GetPixel(x, y))
                << x << ", " << y;
        }
    }
}

TEST_F(VembloRender, LargePngIsTheSameFileOnAnyThreadsAndHoldsThePpmPixels) {
    // 960 rows make several compressed bands.
    for (const char* threads : {"1", "5"}) {
        const auto result =
            Run({"--scale", "3", "-j", threads, "-o", std::string("threads-") + threads + ".png"});
        ASSERT_EQ(result.m_exitCode, 0) << result.m_stderr;
    }
    const auto ppm = Run({"--scale", "3", "-o", "large.ppm"});
    ASSERT_EQ(ppm.m_exitCode, 0) << ppm.m_stderr;

    // The files are compared, not just the pixels, so the division into compressed bands must not
    // depend on the number of threads.
    EXPECT_EQ(CScratchDirectory::ReadFile(InWork("threads-1.png")),
              CScratchDirectory::ReadFile(InWork("threads-5.png")));
    std::string error;
    const auto decoded = CImageReader::ReadPng(InWork("threads-5.png"), &error);
    ASSERT_NE(decoded, nullptr) << error;
    const auto expected = CImageReader::ParsePpm(CScratchDirectory::ReadFile(InWork("large.ppm")));
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(decoded->GetWidth(), 600);
    EXPECT_EQ(decoded->GetHeight(), 960);
    // EXPECT_TRUE is used so that a mismatch among 576000 pixels is reported without printing both
    // sides.
    EXPECT_TRUE(Pixels(*decoded) == Pixels(*expected));
}

TEST_F(VembloRender, SmoothScaledPictureIsTheSameOnAnyThreadsAndCountsEveryRay) {
    const auto first = Run({"--scale", "2", "--samples", "3", "--stats", "-j", "8", "-o", "-"});
    ASSERT_EQ(first.m_exitCode, 0) << first.m_stderr;
    const auto image = CImageReader::ParsePpm(first.m_stdout);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 400);
    EXPECT_EQ(image->GetHeight(), 640);
    // 400 × 640 pixels of 3 × 3 rays each.
    for (const char* line : {"(2304000 primary, ", " s on 8 threads\n", "pixels per second: "}) {
        EXPECT_NE(first.m_stderr.find(line), std::string::npos) << line << first.m_stderr;
    }
    // The progress meter redraws its line with carriage returns. Standard error is captured and
    // not a terminal here, so none may appear among the statistics.
    EXPECT_EQ(first.m_stderr.find('\r'), std::string::npos) << first.m_stderr;

    const auto again = Run({"--scale", "2", "--samples", "3", "-j", "3", "-o", "-"});
    ASSERT_EQ(again.m_exitCode, 0) << again.m_stderr;
    // Eight threads against three: with several rays per pixel, the averaged colours must still
    // agree byte for byte.
    EXPECT_EQ(again.m_stdout, first.m_stdout);
    EXPECT_EQ(again.m_stderr, "");
}

TEST_F(VembloRender, PictureTooLargeForMemoryWritesNothingAndExitsWithTwo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // Room for the program, but not for 6400 × 10240 pixels (197 MB).
    m_runner.SetAddressSpaceLimit(160L << 20);
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("kept.png"), "old"));
    // One thread keeps the program's own use of address space small, as each further thread
    // reserves a stack. The pixels take 6400 × 10240 × 3 = 196608000 bytes, more than the limit of
    // 160 × 1048576 = 167772160.
    const auto large = Run({"--scale", "32", "-j", "1", "-o", "kept.png"});
    EXPECT_EQ(large.m_exitCode, 2);
    // Refused before the pixels are asked for, with what the limit leaves.
    EXPECT_EQ(large.m_stderr.rfind("vemblo-render: the picture is too large to hold in memory "
                                   "(6400 by 10240 pixels, 196.6 MB; the address-space limit "
                                   "leaves ",
                                   0),
              0u)
        << large.m_stderr;
    // How much the limit leaves varies between systems, so the message is checked by its beginning
    // and its end, with that figure left open.
    const std::string end = " MB): choose a smaller --scale\n";
    EXPECT_EQ(large.m_stderr.substr(large.m_stderr.size() - end.size()), end);
    EXPECT_EQ(large.m_stdout, "");
    EXPECT_EQ(WorkNames(), Names{"kept.png"});
    EXPECT_EQ(CScratchDirectory::ReadFile(InWork("kept.png")), "old");

    // The same limit leaves room for the plain picture.
    const auto plain = Run({"-j", "1", "-o", "-"});
    // The limit is still set on m_runner, so this shows that the refusal depends on the picture's
    // size and not on the limit alone.
    EXPECT_EQ(plain.m_exitCode, 0) << plain.m_stderr;
    EXPECT_EQ(plain.m_stdout, ReferencePpm());
#endif
}

// The meter waits half a second before it draws, and then redraws ten times a second, so how
// long a render runs decides what a terminal must show: renders of growing size are tried until
// one is clearly long enough.
TEST_F(VembloRender, ProgressOnATerminalOnlyForLongRendersAndNotWhenQuiet) {
    CTerminal terminal;
    ASSERT_TRUE(terminal.IsOpen());
    // Only standard error is connected to the terminal, so what the meter draws is read with
    // terminal.Take() and not from the run's result.
    m_runner.SetStderrPath(terminal.GetPath());
    // Primary rays grow from 256000 through 4096000 and 9216000 to 36864000, all on one thread.
    // The scale must stay the second argument, because the expected row count is worked out from
    // it.
    const std::vector<std::vector<std::string>> renders = {
        {"--scale", "2", "-j", "1", "-o", "out.ppm"},
        {"--scale", "4", "--samples", "2", "-j", "1", "-o", "out.ppm"},
        {"--scale", "6", "--samples", "2", "-j", "1", "-o", "out.ppm"},
        {"--scale", "8", "--samples", "3", "-j", "1", "-o", "out.ppm"},
    };
    bool sawLongRender = false;
    for (const auto& arguments : renders) {
        if (sawLongRender) {
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const auto result = Run(arguments);
        // Measured around the whole run, so it includes starting the program and writing the file,
        // and is somewhat longer than the render itself.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(result.m_exitCode, 0);
        const std::string shown = terminal.Take();
        // Times from 0.4 to 0.8 seconds are too close to the delay to say whether a line was
        // drawn. Nothing is checked for them and the next larger render is tried.
        if (seconds < 0.4) {
            EXPECT_EQ(shown, "") << "a short render leaves no trace";
        } else if (seconds >= 0.8) {
            // Past the delay by more than the redraw interval: at least one line was drawn.
            sawLongRender = true;
            // At scale 4, for example, this gives 320 × 4 = 1280 rows.
            const std::string rows = std::to_string(320 * std::stoi(arguments[1]));
            EXPECT_EQ(shown.rfind("\rvemblo-render: ", 0), 0u) << shown;
            EXPECT_NE(shown.find(" of " + rows + " rows ("), std::string::npos) << shown;
            EXPECT_NE(shown.find("\rvemblo-render: rendered " + rows + " rows in "),
                      std::string::npos)
                << shown;
            // The terminal turns the final newline into a carriage return and a line feed.
            EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n") << shown;
            // The only line feed is the last character, so each redraw went back with a carriage
            // return and did not start a new line.
            EXPECT_EQ(shown.find('\n'), shown.size() - 1) << "one line, redrawn in place";
            const std::string picture = CScratchDirectory::ReadFile(InWork("out.ppm"));

            // The same arguments are used again, so the quiet run is about as long as one that is
            // known to show progress. Its silence then comes from --quiet and not from a short
            // render.
            std::vector<std::string> quiet = arguments;
            quiet.push_back("--quiet");
            const auto silenced = Run(quiet);
            ASSERT_EQ(silenced.m_exitCode, 0);
            EXPECT_EQ(terminal.Take(), "");
            EXPECT_EQ(CScratchDirectory::ReadFile(InWork("out.ppm")), picture)
                << "the progress line stays out of the picture";
        }
    }
    // If even the largest render stays under 0.8 seconds, the progress checks never ran. The test
    // then fails instead of passing without having checked them.
    EXPECT_TRUE(sawLongRender) << "no render ran long enough to show its progress";
}
