#include "bands/CCostEstimate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

TEST(CCostEstimate, NothingIsKnownBeforeTheFirstSample) {
    const CCostEstimate estimate(0, 100, 40);
    EXPECT_LT(estimate.GetShareDone(50), 0.0);
}

// Bands that cost more weigh more in the share done; bands without samples cost the mean.
TEST(CCostEstimate, WeighsTheBandsByWhatTheirSamplesCost) {
    struct Case {
        const char* m_name;
        unsigned m_nBands;
        std::vector<std::pair<unsigned, std::uint64_t>> m_samples;  // band, rays
        double m_nBandsDone;
        double m_share;
    };
    const Case cases[] = {
        {"even", 8, {{0, 3}, {4, 3}}, 2, 0.25},
        {"cheap sky, costly floor",
         8,
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 9}, {5, 9}, {6, 9}, {7, 9}},
         4,
         0.1},
        {"costly top", 4, {{0, 7}, {1, 1}, {2, 1}, {3, 1}}, 1, 0.7},
        {"a band partly done", 4, {{0, 1}, {1, 3}, {2, 3}, {3, 1}}, 1.5, 2.5 / 8},
        // Unsampled bands cost the mean of the samples, (1 + 5) / 2.
        {"unsampled bands", 4, {{0, 1}, {3, 5}}, 2, 4.0 / 12},
        {"nothing left", 4, {{0, 1}}, 4, 1.0},
        {"more bands than runs", 1000000, {{0, 1}, {999999, 3}}, 500000, 255.0 / 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        CCostEstimate estimate(0, c.m_nBands, 40);
        for (const auto& [band, rays] : c.m_samples) {
            estimate.AddSample(band, rays);
        }
        EXPECT_NEAR(estimate.GetShareDone(c.m_nBandsDone), c.m_share, 1e-3);
    }
}

// For a part of the picture, band numbers are the picture's; others are not counted.
TEST(CCostEstimate, CountsOnlyItsOwnBands) {
    CCostEstimate estimate(10, 14, 40);
    estimate.AddSample(9, 100);
    estimate.AddSample(14, 100);
    EXPECT_EQ(estimate.GetSampleCount(), 0u);
    estimate.AddSample(10, 3);
    estimate.AddSample(13, 1);
    EXPECT_EQ(estimate.GetSampleCount(), 2u);
    EXPECT_NEAR(estimate.GetShareDone(1), 3.0 / 8, 1e-9);
}

// Each pass of the probes visits every run of bands once, inside the bands and the columns,
// with its first probes spread over the whole picture.
TEST(CCostEstimate, ProbesCoverEveryRunInEachPass) {
    for (const auto& [first, end] :
         {std::pair{0u, 5u}, std::pair{3u, 300u}, std::pair{0u, 70000u}}) {
        SCOPED_TRACE(end);
        const CCostEstimate estimate(first, end, 37);
        const unsigned nRuns = std::min(end - first, CCostEstimate::kBuckets);
        for (std::uint64_t pass = 0; pass < 3; ++pass) {
            std::set<unsigned> runs;
            for (std::uint64_t k = pass * nRuns; k < (pass + 1) * nRuns; ++k) {
                unsigned band = 0;
                unsigned column = 0;
                estimate.GetProbe(k, &band, &column);
                ASSERT_GE(band, first);
                ASSERT_LT(band, end);
                ASSERT_LT(column, 37u);
                runs.insert(
                    static_cast<unsigned>(std::uint64_t{band - first} * nRuns / (end - first)));
            }
            EXPECT_EQ(runs.size(), nRuns);
        }
        unsigned top = 0;
        unsigned bottom = 0;
        unsigned column = 0;
        estimate.GetProbe(0, &top, &column);
        estimate.GetProbe(1, &bottom, &column);
        EXPECT_GE(bottom - top, (end - first) / 2 - 1) << "the second probe halves the gap";
    }
}
