#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>

#include "render/CRayCounts.h"

/** \brief What one render cost: the rays it traced, its wall time and its throughput. */
class CRenderStats {
public:
    /// `nThreadsWanted` is how many threads the render asked for, when fewer could be started
    /// than that; 0 means as many as it traced on.
    CRenderStats(const CRayCounts& rayCounts, std::uint64_t nPixels, unsigned nThreads,
                 std::chrono::nanoseconds wallTime, unsigned nThreadsWanted = 0);

    /// Pixels per second of wall time; 0 when no time was measured.
    double GetPixelsPerSecond() const;

    /// Writes the figures as a few lines of text.
    void Print(std::ostream& stream) const;

private:
    CRayCounts m_rayCounts;
    std::uint64_t m_nPixels;
    unsigned m_nThreads;
    unsigned m_nThreadsWanted;
    std::chrono::nanoseconds m_wallTime;
};
