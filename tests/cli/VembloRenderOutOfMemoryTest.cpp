// Memory running out ends vemblo-render with status 2 on every path, whatever step it strikes,
// and leaves no file behind. Where an address-space limit cannot single out a step (the
// picture's encoding, its writing, the join, a compressed model), a preloaded library makes
// that step's allocation fail.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/CCommandRunner.h"
#include "tests/support/CScratchDirectory.h"

namespace {

using Names = std::vector<std::string>;

class VembloRenderOutOfMemory : public ::testing::Test {
protected:
    VembloRenderOutOfMemory()
        : m_runner(VEMBLO_RENDER_PATH, m_work.GetPath(), m_output.GetPath()) {}

    void SetUp() override {
        if (VEMBLO_PRELOAD_RUNS == 0) {
            GTEST_SKIP() << "the sanitizers' run-times do not allow a preload";
        }
    }

    // Runs the program with `kind` of call failing for want of memory (none when empty).
    CCommandRunner::SResult RunWithout(const std::string& kind, const Names& arguments) {
        if (!kind.empty()) {
            ::setenv("LD_PRELOAD", VEMBLO_NO_MEMORY_FOR_PATH, 1);
            ::setenv("VEMBLO_NO_MEMORY_FOR", kind.c_str(), 1);
        }
        auto result = m_runner.Run(arguments);
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("VEMBLO_NO_MEMORY_FOR");
        return result;
    }

    std::string InWork(const std::string& name) const { return m_work.PathOf(name); }

    CScratchDirectory m_work;
    CScratchDirectory m_output;
    CCommandRunner m_runner;
};

// `text` gzip-compressed into the file at `path`.
bool WriteGzip(const std::string& path, const std::string& text) {
    gzFile file = gzopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = gzwrite(file, text.data(), static_cast<unsigned>(text.size())) ==
                         static_cast<int>(text.size());
    return gzclose(file) == Z_OK && written;
}

}  // namespace

TEST_F(VembloRenderOutOfMemory, EveryStepExitsWithTwoAndLeavesNothing) {
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("small.vsc"),
                                             "picture { width 16 height 8 }\nlight {}\n"
                                             "sphere { radius 40 }\n"));
    ASSERT_TRUE(WriteGzip(InWork("tetra.obj.gz"),
                          "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\n"));
    ASSERT_TRUE(CScratchDirectory::WriteFile(InWork("mesh.vsc"),
                                             "picture { width 16 height 8 }\nlight {}\n"
                                             "mesh { file \"tetra.obj.gz\" scale 30 }\n"));
    for (const char* part : {"0/2", "1/2"}) {
        const std::string name = std::string("p") + part[0] + ".vpart";
        ASSERT_EQ(RunWithout("", {"-q", "--part", part, "-o", name, "small.vsc"}).m_exitCode, 0);
    }
    const Names inputs{"mesh.vsc", "p0.vpart", "p1.vpart", "small.vsc", "tetra.obj.gz"};

    struct Case {
        const char* m_kind;
        Names m_arguments;
        const char* m_said;
    };
    const Case cases[] = {
        // Reading a compressed model.
        {"inflate", {"-o", "out.png", "mesh.vsc"}, "not enough memory"},
        // Encoding the picture.
        {"deflate", {"-o", "out.png", "small.vsc"}, "cannot write 'out.png': Cannot allocate"},
        {"png", {"-o", "out.png", "small.vsc"}, "cannot write 'out.png': Cannot allocate"},
        // Writing it out.
        {"sync", {"-o", "out.png", "small.vsc"}, "cannot write"},
        {"sync", {"-o", "out.ppm", "small.vsc"}, "cannot write"},
        {"sync", {"--part", "0/2", "-o", "p.vpart", "small.vsc"}, "cannot write"},
        // Joining parts: as a PPM the bands are inflated, as a PNG they are written as they are.
        {"inflate", {"--join", "-o", "out.ppm", "p0.vpart", "p1.vpart"}, "Cannot allocate"},
        {"inflate", {"--join", "-o", "-", "p0.vpart", "p1.vpart"}, "Cannot allocate"},
        {"png", {"--join", "-o", "out.png", "p0.vpart", "p1.vpart"}, "Cannot allocate"},
        {"sync", {"--join", "-o", "out.png", "p0.vpart", "p1.vpart"}, "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_kind) + " " + c.m_arguments.front() + " " +
                     c.m_arguments.back());
        const auto result = RunWithout(c.m_kind, c.m_arguments);
        EXPECT_EQ(result.m_exitCode, 2) << result.m_stderr;
        EXPECT_NE(result.m_stderr.find(c.m_said), std::string::npos) << result.m_stderr;
        EXPECT_EQ(m_work.ListNames(), inputs);
    }
}
