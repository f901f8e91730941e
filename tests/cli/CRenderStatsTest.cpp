/*
 * Checks how printed render statistics word the thread count: 4 of 4 threads adds nothing after
 * it, while 1 of 8 says "thread" in the singular and names the number asked for.
 */
#include "cli/CRenderStats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "render/CRayCounts.h"

TEST(CRenderStats, SaysWhenFewerThreadsStartedThanWereAskedFor) {
    const CRayCounts counts;
    std::ostringstream all;
    CRenderStats(counts, 64000, 4, std::chrono::seconds(1), 4).Print(all);
    EXPECT_NE(all.str().find(" s on 4 threads\n"), std::string::npos) << all.str();
    std::ostringstream fewer;
    CRenderStats(counts, 64000, 1, std::chrono::seconds(1), 8).Print(fewer);
    EXPECT_NE(fewer.str().find(" s on 1 thread (8 asked for; no more could be started)\n"),
              std::string::npos)
        << fewer.str();
}
