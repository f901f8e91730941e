/*
 * Checks how a file name pattern with one printf-like %d becomes the name of each frame. Parse
 * either returns a pattern to expand or fills in an error, and whatever it doesn't accept as a
 * number or a doubled percent sign is refused.
 */
#include "cli/CFramePattern.h"

#include <gtest/gtest.h>

#include <string>

TEST(CFramePattern, NamesEachFrame) {
    struct Case {
        const char* pattern;
        unsigned frame;
        const char* name;
        bool number;
    };
    // The width is a minimum, so 123456 keeps its six digits under %04d. In "%%d" the first two
    // characters make a percent sign and the d is plain text, so the pattern has no number.
    const Case cases[] = {
        {"frame-%d.png", 7, "frame-7.png", true},
        {"frame-%04d.png", 7, "frame-0007.png", true},
        {"frame-%04d.png", 123456, "frame-123456.png", true},
        {"%3d.ppm", 5, "  5.ppm", true},
        {"%d", 0, "0", true},
        {"100%%-%02d%%.png", 3, "100%-03%.png", true},
        {"plain.png", 9, "plain.png", false},
        {"%%d.png", 9, "%d.png", false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto pattern = CFramePattern::Parse(c.pattern, &error);
        ASSERT_TRUE(pattern.has_value()) << c.pattern << ": " << error;
        EXPECT_EQ(pattern->Expand(c.frame), c.name) << c.pattern;
        EXPECT_EQ(pattern->HasNumber(), c.number) << c.pattern;
    }
}

TEST(CFramePattern, RefusesWhatIsNotANumberOrAPercentSign) {
    for (const char* bad : {"%", "a%", "%s.png", "%x", "%-4d", "%+d", "%.2d", "%0d", "%4", "%d%d",
                            "%02d-%d", "%017d", "%99999999999d"}) {
        std::string error;
        EXPECT_FALSE(CFramePattern::Parse(bad, &error).has_value()) << bad;
        // The message must quote the whole pattern, not just the part refused.
        EXPECT_NE(error.find(std::string("'") + bad + "'"), std::string::npos) << error;
    }
}
