/*
 * Turns sampled ray counts into the share of a render's cost that lies before a given number of
 * finished bands. The constructor settles how the bands fall into runs. GetProbe maps a running
 * step number to a pixel to trace, AddSample books what that pixel cost against its run, and
 * GetShareDone weighs each run by its mean. BucketOf and FirstBandOf must remain inverses, or
 * samples are booked to one run and weighed over another's bands.
 */
#include "bands/CCostEstimate.h"

#include <algorithm>

namespace {

// `value`'s lowest `bits` bits in reverse order: 0, 4, 2, 6, 1, ... for three bits.
unsigned ReverseBits(unsigned value, unsigned bits) {
    unsigned reversed = 0;
    for (unsigned i = 0; i < bits; ++i) {
        reversed = (reversed << 1) | ((value >> i) & 1u);
    }
    return reversed;
}

}  // namespace

// m_nBuckets is computed from m_nBands, so m_nBands has to stay declared before it. The lower
// bound of 1 keeps the divisions by m_nBuckets valid for an empty range.
CCostEstimate::CCostEstimate(unsigned firstBand, unsigned endBand, unsigned nColumns)
    : m_nFirstBand(firstBand),
      m_nBands(endBand > firstBand ? endBand - firstBand : 0),
      m_nColumns(std::max(nColumns, 1u)),
      m_nBuckets(std::clamp(m_nBands, 1u, kBuckets)) {}

unsigned CCostEstimate::BucketOf(unsigned band) const {
    // The product is taken in 64 bits because a band offset times the run count can exceed 32.
    const std::uint64_t offset = band - m_nFirstBand;
    return static_cast<unsigned>(offset * m_nBuckets / std::max(m_nBands, 1u));
}

unsigned CCostEstimate::FirstBandOf(unsigned bucket) const {
    // The least band whose run is `bucket`: runs differ in length by at most one band.
    const std::uint64_t bands = std::max(m_nBands, 1u);
    // Rounding up undoes BucketOf's rounding down: with 1000 bands in 256 runs, run 1 starts at
    // band 4, as 4 * 256 / 1000 gives 1 and 3 * 256 / 1000 gives 0.
    return static_cast<unsigned>((std::uint64_t{bucket} * bands + m_nBuckets - 1) / m_nBuckets);
}

void CCostEstimate::GetProbe(std::uint64_t step, unsigned* band, unsigned* column) const {
    unsigned bits = 0;
    while ((1u << bits) < m_nBuckets) {
        ++bits;
    }
    // The runs in bit-reversed order, those past the last skipped: each pass visits every run.
    const std::uint64_t pass = step / m_nBuckets;
    const auto index = static_cast<unsigned>(step % m_nBuckets);
    unsigned bucket = 0;
    for (unsigned k = 0, seen = 0; k < (1u << bits); ++k) {
        const unsigned candidate = ReverseBits(k, bits);
        // Only candidates in range advance `seen`: five runs need three bits, and 0, 4, 2, 6, 1,
        // 5, 3, 7 leaves the order 0, 4, 2, 1, 3.
        if (candidate < m_nBuckets && seen++ == index) {
            bucket = candidate;
            break;
        }
    }
    // Each pass takes another band of the run, and another column, spread by the golden ratio
    // from the middle.
    const unsigned first = FirstBandOf(bucket);
    const unsigned length = std::max(FirstBandOf(bucket + 1) - first, 1u);
    // Pass 0 gives 0.5 and pass 1 about 0.118 once the whole part is dropped, so on 800 columns
    // the probes hit columns 400 and 94.
    const double spread = 0.5 + static_cast<double>(pass) * 0.6180339887498949;
    const double fraction = spread - static_cast<double>(static_cast<std::uint64_t>(spread));
    *band = m_nFirstBand + first + static_cast<unsigned>(pass % length);
    *column =
        std::min(static_cast<unsigned>(fraction * static_cast<double>(m_nColumns)), m_nColumns - 1);
}

void CCostEstimate::AddSample(unsigned band, std::uint64_t nRays) {
    // The first test must come first, since the subtraction wraps for a band below the range.
    if (band < m_nFirstBand || band - m_nFirstBand >= m_nBands) {
        return;
    }
    const unsigned bucket = BucketOf(band);
    m_rays[bucket] += nRays;
    ++m_samples[bucket];
    m_nRays += nRays;
    ++m_nSamples;
}

double CCostEstimate::GetShareDone(double nBandsDone) const {
    if (m_nSamples == 0) {
        return -1.0;
    }
    if (m_nBands == 0 || nBandsDone >= static_cast<double>(m_nBands)) {
        return 1.0;
    }
    const double done = std::max(nBandsDone, 0.0);
    const double meanRays = static_cast<double>(m_nRays) / static_cast<double>(m_nSamples);
    double total = 0.0;
    double before = 0.0;
    for (unsigned bucket = 0; bucket < m_nBuckets; ++bucket) {
        const double first = FirstBandOf(bucket);
        const double length = static_cast<double>(FirstBandOf(bucket + 1)) - first;
        const double perBand = m_samples[bucket] > 0 ? static_cast<double>(m_rays[bucket]) /
                                                           static_cast<double>(m_samples[bucket])
                                                     : meanRays;
        // If two bands cost 30 and 10 rays, 1.5 bands done make 30 + 5 of 40, a share of 0.875.
        total += perBand * length;
        before += perBand * std::clamp(done - first, 0.0, length);
    }
    // When the samples cost no rays at all, the share falls back to the plain count of bands.
    return total > 0.0 ? before / total : done / static_cast<double>(m_nBands);
}
