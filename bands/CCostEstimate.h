#pragma once

#include <array>
#include <cstdint>

/** \brief What share of a render's work is done, from the rays that sample pixels of its bands
 * cost, where rows differ in cost (mirrors, many lights, a pattern that defeats reuse).
 *
 * The bands [first, end) are grouped into at most kBuckets runs of neighbouring bands, so what
 * it holds does not grow with the picture. Each sample is one camera ray through a pixel of a
 * band, traced on its own, with the rays it cost; a run's cost is the mean of its samples times
 * its bands, and a run without samples yet costs the mean of all samples. Bands are drawn in
 * order, so the work done is the cost of the runs before the bands done, and a part of the run
 * they end in. Used by one thread.
 */
class CCostEstimate {
public:
    static constexpr unsigned kBuckets = 256;

    /// An estimate for bands [first, end) of a picture `nColumns` pixels wide.
    CCostEstimate(unsigned firstBand, unsigned endBand, unsigned nColumns);

    /// The pixel the `step`th sample should trace, as band and column: every run once before
    /// any twice, the runs spread over the picture in an order that halves the gaps.
    void GetProbe(std::uint64_t step, unsigned* band, unsigned* column) const;
    /// Records that a ray through a pixel of `band` cost `nRays` rays.
    void AddSample(unsigned band, std::uint64_t nRays);
    /// The number of samples recorded.
    std::uint64_t GetSampleCount() const { return m_nSamples; }

    /// The share of the work done once `nBandsDone` bands from the first (a fraction for bands
    /// partly drawn) are done, from 0 to 1; negative while there is no sample.
    double GetShareDone(double nBandsDone) const;

private:
    // The run band `band` is in, and the first band of run `bucket`.
    unsigned BucketOf(unsigned band) const;
    unsigned FirstBandOf(unsigned bucket) const;

    unsigned m_nFirstBand;
    unsigned m_nBands;
    unsigned m_nColumns;
    unsigned m_nBuckets;
    std::array<std::uint64_t, kBuckets> m_rays{};
    std::array<std::uint32_t, kBuckets> m_samples{};
    std::uint64_t m_nRays = 0;
    std::uint64_t m_nSamples = 0;
};
