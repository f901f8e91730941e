#include "cli/CProgressMeter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using Clock = CProgressMeter::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Lies away from the clock's epoch, so time measured from the epoch instead of the start would
// give wrong figures.
const Clock::time_point kStart = Clock::time_point() + seconds(1000);

}  // namespace

TEST(CProgressMeter, DescribesRowsShareAndTimeLeft) {
    struct Case {
        unsigned done;
        unsigned rows;
        Clock::duration elapsed;
        const char* text;
    };
    // Time left is the elapsed time scaled by rows left over rows done: 240 rows in 2 s leave 720
    // rows, so 6 s. The share is rounded down, so 959 of 960 is still 99%. No estimate is given
    // with no rows done, where the division has no answer, or with none left.
    const Case cases[] = {
        {0, 960, seconds(1), "vemblo-render: 0 of 960 rows (0%)"},
        {240, 960, seconds(2), "vemblo-render: 240 of 960 rows (25%), about 6 s left"},
        {959, 960, seconds(959), "vemblo-render: 959 of 960 rows (99%), about 1 s left"},
        {960, 960, seconds(3), "vemblo-render: 960 of 960 rows (100%)"},
        {1, 10240, milliseconds(700), "vemblo-render: 1 of 10240 rows (0%), about 1 h 59 min left"},
        {100, 400, seconds(30), "vemblo-render: 100 of 400 rows (25%), about 1 min 30 s left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CProgressMeter::Describe(c.done, c.rows, c.elapsed), c.text);
    }
}

// Where the renderer knows the share of the work done, rows that cost more count for more: half
// the rows in 10 s, but a tenth of the work, leaves 90 s, not 10 s.
TEST(CProgressMeter, TimeLeftFollowsTheShareOfTheWork) {
    struct Case {
        unsigned done;
        double share;
        Clock::duration elapsed;
        const char* text;
    };
    const Case cases[] = {
        {500, 0.1, seconds(10), "vemblo-render: 500 of 1000 rows (50%), about 1 min 30 s left"},
        {500, 0.9, seconds(9), "vemblo-render: 500 of 1000 rows (50%), about 1 s left"},
        {500, 0.5, seconds(10), "vemblo-render: 500 of 1000 rows (50%), about 10 s left"},
        // Rows done that cost nothing known yet, or all that costs done: no guess.
        {500, 0.0, seconds(10), "vemblo-render: 500 of 1000 rows (50%)"},
        {999, 1.0, seconds(10), "vemblo-render: 999 of 1000 rows (99%)"},
        // Nothing known of the cost: the rows set the pace.
        {250, -1.0, seconds(10), "vemblo-render: 250 of 1000 rows (25%), about 30 s left"},
        {0, 0.2, seconds(10), "vemblo-render: 0 of 1000 rows (0%)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CProgressMeter::Describe(c.done, 1000, c.elapsed, c.share), c.text);
    }
    // And on the line itself, with the clock the caller gives.
    std::ostringstream stream;
    CProgressMeter meter(stream, 1000, kStart, milliseconds(500));
    meter.Update(500, kStart + seconds(10), 0.1);
    EXPECT_EQ(stream.str(), "\rvemblo-render: 500 of 1000 rows (50%), about 1 min 30 s left");
}

TEST(CProgressMeter, DurationsAreWholeSecondsRoundedUp) {
    struct Case {
        Clock::duration duration;
        const char* text;
    };
    // Rounding comes before the split into units: 59001 ms becomes 60 s and so "1 min 00 s". From
    // an hour up the seconds are dropped, as in 7 h 1 min 5 s, and a negative duration counts as
    // zero.
    const Case cases[] = {
        {Clock::duration::zero(), "0 s"},
        {milliseconds(1), "1 s"},
        {seconds(59), "59 s"},
        {milliseconds(59001), "1 min 00 s"},
        {seconds(61), "1 min 01 s"},
        {seconds(3599), "59 min 59 s"},
        {seconds(3600), "1 h 00 min"},
        {seconds(7 * 3600 + 65), "7 h 01 min"},
        {-seconds(5), "0 s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CProgressMeter::FormatDuration(c.duration), c.text);
    }
}

// The last constructor argument is the delay before the first drawing. Both updates fall short of
// 500 ms, and Finish must then stay silent too.
TEST(CProgressMeter, ShortRendersLeaveNoTrace) {
    std::ostringstream stream;
    CProgressMeter meter(stream, 320, kStart, milliseconds(500));
    meter.Update(100, kStart + milliseconds(100));
    meter.Update(300, kStart + milliseconds(499));
    meter.Finish(kStart + milliseconds(499));
    EXPECT_FALSE(meter.HasDrawn());
    EXPECT_EQ(stream.str(), "");
}

TEST(CProgressMeter, RedrawsInPlaceAndEndsTheLine) {
    std::ostringstream stream;
    CProgressMeter meter(stream, 1000, kStart, milliseconds(500));
    // Exactly 500 ms after the start is already late enough to draw.
    meter.Update(0, kStart + milliseconds(500));
    meter.Update(100, kStart + seconds(1));
    meter.Update(999, kStart + seconds(10));
    ASSERT_TRUE(meter.HasDrawn());
    // The total time is rounded up as well, so 10.2 s is reported as 11 s. The row count is the
    // full 1000, though the last update said 999.
    meter.Finish(kStart + milliseconds(10200));
    EXPECT_FALSE(meter.HasDrawn());

    const std::string first = "vemblo-render: 0 of 1000 rows (0%)";
    const std::string second = "vemblo-render: 100 of 1000 rows (10%), about 9 s left";
    const std::string third = "vemblo-render: 999 of 1000 rows (99%), about 1 s left";
    const std::string last = "vemblo-render: rendered 1000 rows in 11 s";
    // Each line starts over at the left, and blanks wipe what a longer line left behind.
    EXPECT_EQ(stream.str(), "\r" + first + "\r" + second + "\r" + third + "\r" + last +
                                std::string(third.size() - last.size(), ' ') + "\n");
}
