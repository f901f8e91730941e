/*
 * Holds the figures of one finished render and prints them as short lines of text. The constructor
 * only stores its arguments; the rate is worked out anew from the pixel count and the wall time
 * when asked for, and Print uses it for its last line.
 */
#include "cli/CRenderStats.h"

#include <iomanip>

CRenderStats::CRenderStats(const CRayCounts& rayCounts, std::uint64_t nPixels, unsigned nThreads,
                           std::chrono::nanoseconds wallTime, unsigned nThreadsWanted)
    : m_rayCounts(rayCounts),
      m_nPixels(nPixels),
      m_nThreads(nThreads),
      m_nThreadsWanted(nThreadsWanted),
      m_wallTime(wallTime) {}

double CRenderStats::GetPixelsPerSecond() const {
    const double seconds = std::chrono::duration<double>(m_wallTime).count();
    // A zero or negative time gives 0 instead of a division by zero; 64000 pixels in 500 ms give
    // 128000.
    return seconds > 0.0 ? static_cast<double>(m_nPixels) / seconds : 0.0;
}

void CRenderStats::Print(std::ostream& stream) const {
    const double seconds = std::chrono::duration<double>(m_wallTime).count();
    // std::fixed and setprecision stay in force on a stream, so the caller's settings are kept
    // here and put back after the last line.
    const std::ios::fmtflags flags = stream.flags();
    const std::streamsize precision = stream.precision();
    stream << "rays traced: " << m_rayCounts.GetTotal() << " (" << m_rayCounts.m_nPrimary
           << " primary, " << m_rayCounts.m_nShadow << " shadow, " << m_rayCounts.m_nReflection
           << " reflection)\n";
    if (m_rayCounts.m_nReflectionReused > 0) {
        // Not traced, so not counted above: each light's pass at a point traces the same
        // mirror ray, and where nothing it reached changes, the first trace stands for the rest.
        stream << "reflection rays reused: " << m_rayCounts.m_nReflectionReused
               << " (the same as one traced from the same point)\n";
    }
    stream << std::fixed << std::setprecision(3) << "wall time: " << seconds << " s on "
           << m_nThreads << (m_nThreads == 1 ? " thread" : " threads");
    // The default of 0 is below any thread count, so it prints nothing here.
    if (m_nThreadsWanted > m_nThreads) {
        stream << " (" << m_nThreadsWanted << " asked for; no more could be started)";
    }
    stream << '\n';
    stream << std::setprecision(0) << "pixels per second: " << GetPixelsPerSecond() << '\n';
    stream.flags(flags);
    stream.precision(precision);
}
