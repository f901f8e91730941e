// The renderer's pictures do not depend on the C library's maths: with a preloaded library
// that answers one unit in the last place off in every pow, sin and atan2, every picture is the
// same to the byte, because the renderer calls none of them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/CCommandRunner.h"
#include "tests/support/CScratchDirectory.h"

namespace {

/** \brief The one-ulp-off library preloaded into the programs run while it lives, with the
 * calls they made to it counted into a log. */
class COffMathsPreload {
public:
    explicit COffMathsPreload(std::string log) : m_log(std::move(log)) {
        ::setenv("LD_PRELOAD", VEMBLO_OFF_MATHS_PATH, 1);
        ::setenv("VEMBLO_OFF_MATHS_LOG", m_log.c_str(), 1);
    }
    ~COffMathsPreload() {
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("VEMBLO_OFF_MATHS_LOG");
    }
    COffMathsPreload(const COffMathsPreload&) = delete;
    COffMathsPreload& operator=(const COffMathsPreload&) = delete;

    // The calls counted since the last look, one line a program; the log is emptied.
    std::string TakeCounts() const {
        std::string counts = CScratchDirectory::ReadFile(m_log);
        CScratchDirectory::WriteFile(m_log, "");
        return counts;
    }

private:
    std::string m_log;
};

class VembloRenderPreload : public ::testing::Test {
protected:
    void SetUp() override {
        if (VEMBLO_PRELOAD_RUNS == 0) {
            GTEST_SKIP() << "the sanitizers' run-times do not allow a preload";
        }
    }

    std::string Output(const std::string& program, const std::vector<std::string>& arguments) {
        const CCommandRunner runner(program, m_work.GetPath(), m_output.GetPath());
        const auto result = runner.Run(arguments);
        EXPECT_EQ(result.m_exitCode, 0) << result.m_stderr;
        return result.m_stdout;
    }

    CScratchDirectory m_work;
    CScratchDirectory m_output;
};

}  // namespace

TEST_F(VembloRenderPreload, ReachesAProgramLinkedAsTheRendererIs) {
    const std::string plain = Output(VEMBLO_LIBM_PROBE_PATH, {});
    const COffMathsPreload preload(m_work.PathOf("calls.log"));
    const std::string off = Output(VEMBLO_LIBM_PROBE_PATH, {});
    EXPECT_NE(off, plain) << plain;
    EXPECT_EQ(preload.TakeCounts(), "3\n");
}

TEST_F(VembloRenderPreload, NoPictureChangesAndTheRendererCallsNoneOfItsFunctions) {
    std::vector<std::vector<std::string>> runs = {{}, {"--scale", "3", "-j", "4"}};
    for (const char* name : {"builtin.vsc", "field.vsc", "mirrors.vsc", "noise.vsc", "wood.vsc"}) {
        runs.push_back({VEMBLO_SCENES_DIR "/" + std::string(name)});
    }
    runs.push_back({"--scale", "2", "--samples", "2", VEMBLO_SCENES_DIR "/wood.vsc"});
    for (std::vector<std::string> arguments : runs) {
        arguments.insert(arguments.begin(), {"-q", "-o", "-"});
        const std::string expected = Output(VEMBLO_RENDER_PATH, arguments);
        ASSERT_FALSE(expected.empty());
        const COffMathsPreload preload(m_work.PathOf("calls.log"));
        EXPECT_TRUE(Output(VEMBLO_RENDER_PATH, arguments) == expected)
            << ::testing::PrintToString(arguments);
        // Loaded, and not called once.
        EXPECT_EQ(preload.TakeCounts(), "0\n") << ::testing::PrintToString(arguments);
    }
}
