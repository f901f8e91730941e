// The renderer's parts and frames, run as a user runs it: the checks a join makes before it
// writes anything, and several scenes rendered in one run.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image/CPartFile.h"
#include "tests/support/CCommandRunner.h"
#include "tests/support/CScratchDirectory.h"

namespace {

using Names = std::vector<std::string>;

// Runs the renderer as a child process in a scratch folder and judges it by exit status, messages
// and the files left there. A test typically renders parts with --part, may spoil or swap one, and
// hands them to --join. A good set must give the bytes of an undivided run; a bad one must fail
// with status 1 and leave no new picture. gtest builds the fixture anew for each test, so no files
// pass from one test to another.
class VembloRenderParts : public ::testing::Test {
protected:
    VembloRenderParts() : m_runner(VEMBLO_RENDER_PATH, m_work.GetPath(), m_output.GetPath()) {}

    CCommandRunner::SResult Run(const std::vector<std::string>& arguments) const {
        return m_runner.Run(arguments);
    }
    // Renders part `part` of `nParts` into `name`, with `extra` options.
    void RenderPart(unsigned part, unsigned nParts, const std::string& name,
                    const std::vector<std::string>& extra = {}) const {
        // Part 1 of 3 becomes "--part 1/3". `extra` goes last, so it can hold options or the path
        // of a scene; without a scene the built-in one is rendered.
        std::vector<std::string> arguments{
            "-q", "--part", std::to_string(part) + "/" + std::to_string(nParts), "-o", name};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const auto result = Run(arguments);
        // The assertion returns from this helper only, so the calling test goes on after a failed
        // render.
        ASSERT_EQ(result.m_exitCode, 0) << result.m_stderr;
    }

    std::string InWork(const std::string& name) const { return m_work.PathOf(name); }
    Names WorkNames() const { return m_work.ListNames(); }

    CScratchDirectory m_work;
    CScratchDirectory m_output;
    // Must stay below the two directories: members are initialised in the order they are declared,
    // and the constructor passes this one their paths.
    CCommandRunner m_runner;
};

std::string Scene(const char* name) {
    return std::string(VEMBLO_SCENES_DIR) + "/" + name;
}

}  // namespace

TEST_F(VembloRenderParts, JoinsTheSingleRunsBytesToAFileOrStandardOutput) {
    for (unsigned part = 0; part < 3; ++part) {
        RenderPart(part, 3, "p" + std::to_string(part) + ".vpart");
    }
    // Standard output carries a PPM and a .png name gives a PNG, so the join is compared with a
    // single run once in each format.
    const auto single = Run({"-o", "-"});
    ASSERT_EQ(single.m_exitCode, 0);
    // The parts in any order.
    const auto piped = Run({"--join", "-o", "-", "p2.vpart", "p0.vpart", "p1.vpart"});
    ASSERT_EQ(piped.m_exitCode, 0) << piped.m_stderr;
    EXPECT_EQ(piped.m_stdout, single.m_stdout);
    // No -q was given, so a successful join has to be silent by itself.
    EXPECT_EQ(piped.m_stderr, "");
    const auto file = Run({"--join", "-o", "all.png", "p0.vpart", "p1.vpart", "p2.vpart"});
    ASSERT_EQ(file.m_exitCode, 0) << file.m_stderr;
    ASSERT_EQ(Run({"-o", "single.png"}).m_exitCode, 0);
    EXPECT_EQ(CScratchDirectory::ReadFile(InWork("all.png")),
              CScratchDirectory::ReadFile(InWork("single.png")));
}

TEST_F(VembloRenderParts, RefusesPartsThatDoNotMakeOnePictureAndWritesNothing) {
    for (unsigned part = 0; part < 3; ++part) {
        RenderPart(part, 3, "p" + std::to_string(part) + ".vpart");
    }
    RenderPart(1, 3, "scaled.vpart", {"--scale", "2"});
    RenderPart(1, 3, "sampled.vpart", {"--samples", "2"});
    RenderPart(1, 3, "noise.vpart", {Scene("noise.vsc")});
    RenderPart(1, 4, "quarter.vpart");
    const std::string whole = CScratchDirectory::ReadFile(InWork("p1.vpart"));
    // Leaves a file that starts like a part and then ends; this needs p1.vpart to be longer than
    // 200 bytes, or the copy would be whole.
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("cut.vpart"), whole.substr(0, 200)));
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("kept.png"), "old"));
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("text.vpart"), "hello"));
    // Taken once the last input is written, so that any name a failed join adds, a temporary
    // file's included, shows as a difference.
    const Names before = WorkNames();
    struct Case {
        Names parts;
        const char* message;
    };
    // The other files are measured against the first one named, hence 'p0.vpart' in the messages.
    // A repeated part is refused even though parts 0, 1 and 2 are all there. In the last two cases
    // parts are missing as well, yet the message expected is about the file that cannot be read.
    const Case cases[] = {
        {{"p0.vpart", "p2.vpart"},
         "cannot join the parts: part 1 of 3 (numbered from 0) is missing"},
        {{"p1.vpart"}, "cannot join the parts: parts 0, 2 of 3 (numbered from 0) are missing"},
        {{"p0.vpart", "p1.vpart", "p1.vpart", "p2.vpart"},
         "cannot join the parts: 'p1.vpart' and 'p1.vpart' are both part 1/3"},
        {{"p0.vpart", "scaled.vpart", "p2.vpart"},
         "'scaled.vpart' does not belong with 'p0.vpart': it is a part at --scale 2, not 1"},
        {{"p0.vpart", "sampled.vpart", "p2.vpart"},
         "'sampled.vpart' does not belong with 'p0.vpart': it is a part with --samples 2, not 1"},
        {{"p0.vpart", "noise.vpart", "p2.vpart"},
         "'noise.vpart' does not belong with 'p0.vpart': it is a part of another scene"},
        {{"p0.vpart", "quarter.vpart", "p2.vpart"},
         "'quarter.vpart' does not belong with 'p0.vpart': it is one of 4 parts, not 3"},
        {{"p0.vpart", "cut.vpart", "p2.vpart"}, "cannot join 'cut.vpart': cut short"},
        {{"p0.vpart", "text.vpart"}, "cannot join 'text.vpart': not a vemblo-render part file"},
        {{"p0.vpart", "absent.vpart"}, "cannot join 'absent.vpart': No such file or directory"},
    };
    for (const Case& c : cases) {
        Names arguments{"--join", "-o", "kept.png"};
        arguments.insert(arguments.end(), c.parts.begin(), c.parts.end());
        const auto result = Run(arguments);
        EXPECT_EQ(result.m_exitCode, 1) << c.message;
        EXPECT_NE(result.m_stderr.find(c.message), std::string::npos) << result.m_stderr;
        EXPECT_EQ(CScratchDirectory::ReadFile(InWork("kept.png")), "old") << c.message;
        EXPECT_EQ(WorkNames(), before) << c.message;
    }
}

// Parts that agree in every header field but hold a band twice or leave one out, as a part
// rewritten by hand might: the join looks at the bands themselves.
TEST_F(VembloRenderParts, RefusesPartsThatHoldABandTwiceOrNone) {
    for (unsigned part = 0; part < 3; ++part) {
        RenderPart(part, 3, "p" + std::to_string(part) + ".vpart");
    }
    // Part 1 made to hold part 0's bands, or its own but the last run's.
    const auto rewrite = [this](
                             const std::string& from, const std::string& to,
                             void (*change)(CPartFile::SHeader*, std::vector<CPartFile::SBand>*)) {
        CPartFile::SHeader header;
        std::vector<CPartFile::SBand> bands;
        std::string error;
        ASSERT_TRUE(CPartFile::Read(InWork(from), &header, &bands, &error)) << error;
        change(&header, &bands);
        std::FILE* stream = std::fopen(InWork(to).c_str(), "wb");
        ASSERT_NE(stream, nullptr);
        // EXPECT here, because an ASSERT would return before the stream is closed.
        EXPECT_TRUE(CPartFile::Write(header, bands, stream, &error)) << error;
        std::fclose(stream);
    };
    // Only the part number changes, from 0 to 1: the file claims to be part 1/3 while its runs and
    // bands are still part 0's, so band 0 turns up in two files.
    rewrite("p0.vpart", "twice.vpart",
            [](CPartFile::SHeader* h, std::vector<CPartFile::SBand>*) { h->m_nPart = 1; });
    rewrite("p1.vpart", "short.vpart",
            [](CPartFile::SHeader* h, std::vector<CPartFile::SBand>* bands) {
                // A run ends before m_nEnd, so one from 4 to 6 stands for two bands. Its bands are
                // the last in `bands`, and both lists are shortened together to keep the header in
                // step with the data. `last` is a copy, because a reference would dangle after
                // pop_back.
                const CPartFile::SRun last = h->m_runs.back();
                h->m_runs.pop_back();
                bands->resize(bands->size() - (last.m_nEnd - last.m_nFirst));
            });
    struct Case {
        Names parts;
        const char* message;
    };
    const Case cases[] = {
        {{"p0.vpart", "twice.vpart", "p2.vpart"},
         "cannot join the parts: 'p0.vpart' (part 0/3) and 'twice.vpart' (part 1/3) both hold "
         "band 0"},
        {{"p0.vpart", "short.vpart", "p2.vpart"}, "cannot join the parts: no part holds band "},
    };
    for (const Case& c : cases) {
        Names arguments{"--join", "-o", "joined.png"};
        arguments.insert(arguments.end(), c.parts.begin(), c.parts.end());
        const auto result = Run(arguments);
        EXPECT_EQ(result.m_exitCode, 1) << c.message;
        EXPECT_NE(result.m_stderr.find(c.message), std::string::npos) << result.m_stderr;
        EXPECT_FALSE(std::filesystem::exists(InWork("joined.png"))) << c.message;
    }
}

// Two folders' scenes, alike to the letter, naming a model file of the same name: their parts
// join only when the two files give the same faces.
TEST_F(VembloRenderParts, PartsOfModelFilesOfOneNameJoinOnlyWhenTheFacesAgree) {
    const std::string scene =
        "picture { width 12 height 12 }\n"
        "camera { direction 0 0 1 eye 0 0 -10 horizontal 1 0 0 vertical 0 1 0 }\n"
        "light { position 0 -10 -10 colour 255 255 255 }\n"
        "mesh { file \"model.obj\" colour 200 80 80 }\n";
    const std::string model = "v -3 -3 0\nv 3 -3 0\nv 0 3 0\nf 1 2 3\n";
    struct Case {
        const char* name;
        std::string otherModel;
        bool joins;
    };
    // -3.0 and 3e0 read as the same numbers as -3 and 3, so the second case joins. The last case
    // swaps the first two vertex lines and the indices with them: f 2 1 3 still visits (-3,-3,0),
    // (3,-3,0), (0,3,0), yet the parts must not join, so the numbering of the vertices counts too.
    const Case cases[] = {
        {"the same faces", model, true},
        {"the same faces written otherwise", "v -3.0 -3 0\nv 3 -3 0\nv 0 3e0 0\nf 1 2 3\n", true},
        {"a corner moved", "v -3 -3 0\nv 3 -3 0\nv 0 2 0\nf 1 2 3\n", false},
        {"the corners in another order", "v 3 -3 0\nv -3 -3 0\nv 0 3 0\nf 2 1 3\n", false},
    };
    for (const Case& c : cases) {
        for (const auto& [folder, content] :
             {std::pair{"a", model}, std::pair{"b", c.otherModel}}) {
            // Both folders are rebuilt for each case; remove_all does nothing when the folder is
            // not there yet, as in the first round.
            std::filesystem::remove_all(InWork(folder));
            std::filesystem::create_directory(InWork(folder));
            ASSERT_TRUE(CScratchDirectory::WriteFile(InWork(folder) + "/scene.vsc", scene));
            ASSERT_TRUE(CScratchDirectory::WriteFile(InWork(folder) + "/model.obj", content));
        }
        RenderPart(0, 2, "a.vpart", {"a/scene.vsc"});
        RenderPart(1, 2, "b.vpart", {"b/scene.vsc"});
        // A picture joined in an earlier round would make the check for no output fail.
        std::filesystem::remove(InWork("joined.png"));
        const auto result = Run({"--join", "-o", "joined.png", "a.vpart", "b.vpart"});
        if (c.joins) {
            EXPECT_EQ(result.m_exitCode, 0) << c.name << ": " << result.m_stderr;
        } else {
            EXPECT_EQ(result.m_exitCode, 1) << c.name;
            EXPECT_NE(result.m_stderr.find("'b.vpart' does not belong with 'a.vpart': it is a part "
                                           "of another scene"),
                      std::string::npos)
                << c.name << ": " << result.m_stderr;
            EXPECT_FALSE(std::filesystem::exists(InWork("joined.png"))) << c.name;
        }
    }
}

TEST_F(VembloRenderParts, APartOfASceneWithAnErrorIsNotWritten) {
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("bad.vsc"), "sphere { radius }\n"));
    const auto result = Run({"--part", "0/2", "-o", "p.vpart", "bad.vsc"});
    EXPECT_EQ(result.m_exitCode, 1);
    EXPECT_NE(result.m_stderr.find("bad.vsc:1:"), std::string::npos) << result.m_stderr;
    EXPECT_EQ(WorkNames(), Names{"bad.vsc"});
}

TEST_F(VembloRenderParts, RendersAFrameForEachScene) {
    ASSERT_EQ(Run({"-o", "mirrors.png", Scene("mirrors.vsc")}).m_exitCode, 0);
    ASSERT_EQ(Run({"-o", "wood.png", Scene("wood.vsc")}).m_exitCode, 0);
    // %03d takes the scene's place in the list, counted from 0, so the third scene goes to
    // frame-002.png. mirrors.vsc comes both first and last to show that a frame does not depend on
    // what was rendered before it.
    const auto result = Run({"-q", "-o", "frame-%03d.png", Scene("mirrors.vsc"), Scene("wood.vsc"),
                             Scene("mirrors.vsc")});
    ASSERT_EQ(result.m_exitCode, 0) << result.m_stderr;
    EXPECT_EQ(WorkNames(), (Names{"frame-000.png", "frame-001.png", "frame-002.png", "mirrors.png",
                                  "wood.png"}));
    const std::string mirrors = CScratchDirectory::ReadFile(InWork("mirrors.png"));
    EXPECT_EQ(CScratchDirectory::ReadFile(InWork("frame-000.png")), mirrors);
    EXPECT_EQ(CScratchDirectory::ReadFile(InWork("frame-001.png")),
              CScratchDirectory::ReadFile(InWork("wood.png")));
    EXPECT_EQ(CScratchDirectory::ReadFile(InWork("frame-002.png")), mirrors);
}

TEST_F(VembloRenderParts, AFrameWithASceneErrorRendersNoFrame) {
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("bad.vsc"), "sphere { radius }\n"));
    // The good scene comes first: if frames were written as the scenes are read, f0.png would be
    // there when bad.vsc fails.
    const auto result = Run({"-o", "f%d.png", Scene("wood.vsc"), "bad.vsc"});
    EXPECT_EQ(result.m_exitCode, 1);
    EXPECT_NE(result.m_stderr.find("bad.vsc:1:"), std::string::npos) << result.m_stderr;
    EXPECT_EQ(WorkNames(), Names{"bad.vsc"});
}
