// The renderer program with scene files: the built-in scene as a file, standard input,
// --print-scene, the scene's own size, scene errors that write nothing, and a scene of many
// triangles drawn quickly.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/CCommandRunner.h"
#include "tests/support/CImageReader.h"
#include "tests/support/CScratchDirectory.h"

namespace {

using Names = std::vector<std::string>;

// Runs the renderer as a child process on scenes from files, from standard input or on the
// built-in one, and compares its output to the byte with that of another run or with a shipped
// file. The fixture's Output expects success and returns standard output, while tests of failures
// use Run and check the status and the message. Redirected streams and the address-space limit are
// settings of the runner and have to be made before the run they are meant for.
const std::string kBuiltInFile = VEMBLO_SCENES_DIR "/builtin.vsc";

class VembloRenderScene : public ::testing::Test {
protected:
    VembloRenderScene() : m_runner(VEMBLO_RENDER_PATH, m_work.GetPath(), m_output.GetPath()) {}

    CCommandRunner::SResult Run(const std::vector<std::string>& arguments) const {
        return m_runner.Run(arguments);
    }
    // Standard output of a run that must succeed.
    std::string Output(const std::vector<std::string>& arguments) const {
        const auto result = Run(arguments);
        // EXPECT, since ASSERT cannot be used in a function that returns a value. A failed run
        // therefore still hands back what it printed, perhaps nothing.
        EXPECT_EQ(result.m_exitCode, 0) << result.m_stderr;
        return result.m_stdout;
    }
    std::string InWork(const std::string& name) const { return m_work.PathOf(name); }

    CScratchDirectory m_work;
    CScratchDirectory m_output;
    // Last, because it is built from the paths of the two directories above it.
    CCommandRunner m_runner;
};

}  // namespace

TEST_F(VembloRenderScene, BuiltInFileGivesTheBuiltInPictureOnEveryThreadsScaleAndSamples) {
    struct SCase {
        std::vector<std::string> m_options;
    };
    for (const SCase& c : {SCase{{"-j", "1"}}, SCase{{"-j", "3"}}, SCase{{"-j", "16"}},
                           SCase{{"--scale", "2", "-j", "5"}}, SCase{{"--samples", "3", "-j", "2"}},
                           SCase{{"--scale", "3", "--samples", "2", "-j", "7"}}}) {
        std::vector<std::string> builtIn = c.m_options;
        builtIn.insert(builtIn.end(), {"-o", "-"});
        std::vector<std::string> fromFile = builtIn;
        fromFile.push_back(kBuiltInFile);
        const std::string expected = Output(builtIn);
        // Two runs that both print nothing would compare equal.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Output(fromFile), expected) << ::testing::PrintToString(c.m_options);
    }
}

TEST_F(VembloRenderScene, StandardInputIsAScene) {
    m_runner.SetStdinPath(kBuiltInFile);
    // The '-' after -o is standard output; the one standing alone is the scene on standard input.
    EXPECT_EQ(Output({"-o", "-", "-"}), Output({"-o", "-"}));
    EXPECT_EQ(Output({"--print-scene", "-"}), CScratchDirectory::ReadFile(kBuiltInFile));
}

// Through a pipe, the text is read as it arrives: the same scenes and the same mistakes as
// from the file.
TEST_F(VembloRenderScene, StandardInputThroughAPipeIsTheSameScene) {
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("bad.vsc"),
                                             "light {}\n// comment\nsphere { radius 1 radius 2 }"));
    CCommandRunner shell("/bin/sh", m_work.GetPath(), m_output.GetPath());
    for (const std::string& path :
         {kBuiltInFile, std::string(VEMBLO_SCENES_DIR "/field.vsc"), InWork("bad.vsc")}) {
        const auto fromFile = Run({"--print-scene", path});
        // With sh -c the words after the script become $0 and $1, here the renderer and the scene,
        // so the paths need no quoting of their own. The status of a pipeline is that of its last
        // command, the renderer and not cat.
        const auto fromPipe =
            shell.Run({"-c", "cat \"$1\" | \"$0\" --print-scene -", VEMBLO_RENDER_PATH, path});
        EXPECT_EQ(fromPipe.m_exitCode, fromFile.m_exitCode) << path;
        EXPECT_EQ(fromPipe.m_stdout, fromFile.m_stdout) << path;
        // The messages differ only in the name.
        std::string said = fromFile.m_stderr;
        if (!said.empty()) {
            // The message starts with the path, so its first path.size() characters are the ones
            // to replace.
            said.replace(0, path.size(), "<stdin>");
        }
        EXPECT_EQ(fromPipe.m_stderr, said) << path;
    }
}

TEST_F(VembloRenderScene, PrintSceneIsCanonicalAndAFixedPoint) {
    EXPECT_EQ(Output({"--print-scene"}), CScratchDirectory::ReadFile(kBuiltInFile));
    for (const char* name :
         {"field.vsc", "mirrors.vsc", "noise.vsc", "triangles.vsc", "wood.vsc"}) {
        // A shipped scene need not be in the printed form itself: the first print brings it there,
        // and printing that again must change nothing.
        const std::string printed =
            Output({"--print-scene", VEMBLO_SCENES_DIR "/" + std::string(name)});
        ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("printed.vsc"), printed));
        EXPECT_EQ(Output({"--print-scene", "printed.vsc"}), printed) << name;
    }
    // Nothing is rendered.
    EXPECT_EQ(m_work.ListNames(), Names{"printed.vsc"});
}

TEST_F(VembloRenderScene, ScaleMultipliesTheScenesOwnSize) {
    ASSERT_TRUE(CScratchDirectory::WriteFile(
        InWork("small.vsc"), "picture { width 30 height 20 } light { position 0 0 0 }"));
    // At scale 3 the 30 by 20 picture comes out 90 by 60.
    for (const unsigned scale : {1u, 3u}) {
        const auto image = CImageReader::ParsePpm(
            Output({"--scale", std::to_string(scale), "-o", "-", "small.vsc"}));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), static_cast<int>(30 * scale));
        EXPECT_EQ(image->GetHeight(), static_cast<int>(20 * scale));
    }
}

TEST_F(VembloRenderScene, SceneErrorsExitWithOneAndLeaveTheOutputAlone) {
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("bad.vsc"), "light {}\nsphere { radius -2 }"));
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("kept.png"), "old bytes"));
    struct SCase {
        std::vector<std::string> m_arguments;
        std::string m_message;
    };
    // On the second line of bad.vsc the value -2 starts at column 17, hence 2:17. The first case
    // names no output, so a picture under a default name would show up in the list of files. The
    // last two carry the system's message instead of a position.
    for (const SCase& c :
         {SCase{{"bad.vsc"},
                "bad.vsc:2:17: value '-2' for 'radius' is out of range: it must "
                "not be negative\n"},
          SCase{{"-o", "kept.png", "bad.vsc"},
                "bad.vsc:2:17: value '-2' for 'radius' is out of "
                "range: it must not be negative\n"},
          SCase{{"--print-scene", "bad.vsc"},
                "bad.vsc:2:17: value '-2' for 'radius' is out of "
                "range: it must not be negative\n"},
          SCase{{"-o", "kept.png", "missing.vsc"}, "missing.vsc: No such file or directory\n"},
          SCase{{"-o", "kept.png", "."}, ".: Is a directory\n"}}) {
        SCOPED_TRACE(::testing::PrintToString(c.m_arguments));
        const auto result = Run(c.m_arguments);
        EXPECT_EQ(result.m_exitCode, 1);
        EXPECT_EQ(result.m_stdout, "");
        EXPECT_EQ(result.m_stderr, c.m_message);
        EXPECT_EQ(m_work.ListNames(), (Names{"bad.vsc", "kept.png"}));
        EXPECT_EQ(CScratchDirectory::ReadFile(InWork("kept.png")), "old bytes");
    }
}

TEST_F(VembloRenderScene, MeshScenesDrawTheSameOnAnyThreadsAndBadModelsWriteNothing) {
    // A model beside the scene, named relative to the scene's folder, not the current one.
    ASSERT_TRUE(CScratchDirectory::WriteFile(
        InWork("tetra.obj"),
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n"));
    ASSERT_TRUE(CScratchDirectory::WriteFile(
        InWork("mesh.vsc"),
        "picture { width 40 height 64 }\nlight { position -65 -100 -50 colour 255 255 255 }\n"
        "mesh { file \"tetra.obj\" scale 30 rotate 20 30 0 translate 0 -10 0 smooth "
        "colour 200 100 50 ambient 0.3 diffuse 0.7 reflectance 0.3 }\n"
        "triangle { vertices -80 50 -80  80 50 -80  0 50 200 colour 90 90 90 reflectance 0.5 }\n"));
    const std::string one = Output({"-j", "1", "-o", "-", InWork("mesh.vsc")});
    EXPECT_EQ(Output({"-j", "7", "-o", "-", InWork("mesh.vsc")}), one);
    // A PPM is its header and three bytes a pixel: the header's lines P6, 40 64 and 255 take 3 + 6
    // + 4 = 13 bytes with their line ends, and the whole 7693.
    EXPECT_EQ(one.size(), 13u + 40u * 64u * 3u);

    // The face asks for vertices 2 and 3 of a model that has only one.
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("broken.obj"), "v 0 0 0\nf 1 2 3\n"));
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("bad-mesh.vsc"),
                                             "light {}\nmesh { file \"broken.obj\" }\n"));
    const auto result = Run({"-o", "out.png", InWork("bad-mesh.vsc")});
    EXPECT_EQ(result.m_exitCode, 1);
    // rfind with position 0 can match only at the start, so this checks how the message begins.
    // Column 13 is the opening quote of the file name; the reason after it is left open.
    EXPECT_EQ(result.m_stderr.rfind(
                  InWork("bad-mesh.vsc") + ":2:13: cannot use model \"broken.obj\": ", 0),
              0u)
        << result.m_stderr;
    EXPECT_FALSE(std::filesystem::exists(m_output.PathOf("out.png")));
    EXPECT_FALSE(std::filesystem::exists(InWork("out.png")));
}

namespace {

// The processor time, user and system, of the children waited for so far, in seconds.
double ChildrenSeconds() {
    rusage usage{};
    // RUSAGE_CHILDREN counts a child once it has ended and been waited for, so a run's cost is the
    // difference between a call before it and one after it. User time of 1 s and 500000 µs with
    // 250000 µs of system time gives 1.75.
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A rolling landscape of 50 × 100 squares, two triangle blocks each, over a tiled floor.
std::string TriangleLandscape() {
    std::string text =
        "picture { width 400 height 300 background 175 200 255 }\n"
        "camera { direction 0 -0.3 1 eye 0 -60 -120 horizontal 1 0 0 vertical 0 0.75 0 }\n"
        "light { position -65 -100 -50 colour 255 255 255 }\n"
        "plane { equation 0 1 0 -50 tiles colour 150 175 150 }\n";
    // The height depends on the grid point alone, so neighbouring squares agree on the corners
    // they share and the surface has no gaps.
    const auto height = [](int i, int j) { return 20.0 * std::sin(0.3 * i) * std::cos(0.2 * j); };
    char line[300];
    for (int i = 0; i < 50; ++i) {
        for (int j = 0; j < 100; ++j) {
            const double x0 = -100.0 + 4.0 * i;
            const double z0 = 20.0 + 2.0 * j;
            const double corners[4][3] = {{x0, height(i, j), z0},
                                          {x0 + 4.0, height(i + 1, j), z0},
                                          {x0 + 4.0, height(i + 1, j + 1), z0 + 2.0},
                                          {x0, height(i, j + 1), z0 + 2.0}};
            // Cuts the square along the diagonal from corner 0 to corner 2: the triangles are
            // corners 0, 1, 2 and then 0, 2, 3. With 50 by 100 squares this makes 10,000 blocks.
            for (const int second : {1, 2}) {
                const double* a = corners[0];
                const double* b = corners[second];
                const double* c = corners[second + 1];
                // A number printed with %.9g takes at most 16 characters, so a block stays below
                // 240 and fits into `line`.
                std::snprintf(line, sizeof line,
                              "triangle { vertices %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g "
                              "colour 200 140 60 ambient 0.3 diffuse 0.7 reflectance 0.2 }\n",
                              a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
                text += line;
            }
        }
    }
    return text;
}

}  // namespace

TEST_F(VembloRenderScene, TenThousandTriangleBlocksDrawQuicklyAndTheSameOnAnyThreads) {
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("landscape.vsc"), TriangleLandscape()));
    // Processor time, which a busy machine does not stretch as it does the wall clock. Testing
    // every triangle on every ray takes about 15 s here; the hierarchy a few hundredths.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' checks slow every step, the scan's as much as the hierarchy's.
    constexpr double kBoundSeconds = 30.0;
#else
    // Far above the hierarchy's time and well below the scan's, so a slower machine still passes
    // while testing every triangle does not.
    constexpr double kBoundSeconds = 5.0;
#endif
    const double before = ChildrenSeconds();
    const std::string one = Output({"-j", "1", "-o", "-", InWork("landscape.vsc")});
    const double seconds = ChildrenSeconds() - before;
    EXPECT_LT(seconds, kBoundSeconds);
    EXPECT_EQ(one.size(), 15u + 400u * 300u * 3u);
    for (const char* threads : {"2", "5", "16"}) {
        EXPECT_EQ(Output({"-j", threads, "-o", "-", InWork("landscape.vsc")}), one) << threads;
    }
}

TEST_F(VembloRenderScene, PrintSceneToAFullDiskFails) {
    // Every write to /dev/full fails for want of space, so the renderer can exit with 1 only if it
    // checks that its text was really written.
    m_runner.SetStdoutPath("/dev/full");
    const auto result = Run({"--print-scene"});
    EXPECT_EQ(result.m_exitCode, 1);
    EXPECT_EQ(result.m_stderr,
              "vemblo-render: cannot write to standard output: No space left on device\n");
}

TEST_F(VembloRenderScene, PictureSizeTooLargeForMemoryExitsWithTwo) {
    ASSERT_TRUE(CScratchDirectory::WriteFile(
        InWork("huge.vsc"), "picture { width 2147483647 height 2147483647 } light {}"));
    // At three bytes a pixel the picture would take 2147483647 × 2147483647 × 3 =
    // 13835058042397261827 bytes, shown in units of a million. That is beyond a signed 64-bit
    // number but within an unsigned one.
    const auto result = Run({"huge.vsc"});
    EXPECT_EQ(result.m_exitCode, 2);
    // With the memory there is, when the machine says how much that is.
    EXPECT_EQ(result.m_stderr.rfind("vemblo-render: the picture is too large to hold in memory "
                                    "(2147483647 by 2147483647 pixels, 13835058042397.3 MB",
                                    0),
              0u)
        << result.m_stderr;
    // The start and the end are checked separately, because the text between them varies with the
    // machine's memory.
    const std::string end = "): choose a smaller picture size\n";
    EXPECT_EQ(result.m_stderr.substr(result.m_stderr.size() - end.size()), end);
    EXPECT_EQ(m_work.ListNames(), Names{"huge.vsc"});
}

TEST_F(VembloRenderScene, SceneTooLargeToAccelerateExitsWithTwoAndWritesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // 800,000 small spheres in a picture of one pixel: the scene fits in 120 MB (it is held
    // from about 90 on), the hierarchy over it (wanting about 160 in all) does not.
    std::string text = "picture { width 1 height 1 } light {}\n";
    // Puts the spheres on a grid of 100 by 100 by 80 with a spacing of 1: i = 123456 gives the
    // centre 56 34 12. With a radius of 0.25 no two of them touch.
    for (int i = 0; i < 800000; ++i) {
        text += "sphere { centre " + std::to_string(i % 100) + " " + std::to_string(i / 100 % 100) +
                " " + std::to_string(i / 10000) + " radius 0.25 }\n";
    }
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("field.vsc"), text));
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("kept.png"), "old"));
    // 120 << 20 is 125,829,120 bytes. The run uses one thread, as further threads would take
    // address space for their stacks and blur which step runs out.
    m_runner.SetAddressSpaceLimit(120L << 20);
    const auto result = Run({"-j", "1", "-o", "kept.png", "field.vsc"});
    EXPECT_EQ(result.m_exitCode, 2);
    EXPECT_EQ(result.m_stderr,
              "vemblo-render: not enough memory to render the scene 'field.vsc'\n");
    EXPECT_EQ(m_work.ListNames(), (Names{"field.vsc", "kept.png"}));
    EXPECT_EQ(CScratchDirectory::ReadFile(InWork("kept.png")), "old");
#endif
}
