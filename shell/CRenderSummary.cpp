/*
 * Builds one status line from the ray count, thread count and wall time, leaving out the rate when
 * the time is zero.
 */
#include "shell/CRenderSummary.h"

#include <cmath>

QString CRenderSummary::Describe(const CRayCounts& rays, unsigned nThreads,
                                 std::chrono::nanoseconds wallTime) {
    const double seconds = std::chrono::duration<double>(wallTime).count();
    QString text = QStringLiteral("%1 s on %2 %3")
                       .arg(seconds, 0, 'f', 3)
                       .arg(nThreads)
                       .arg(nThreads == 1 ? QStringLiteral("thread") : QStringLiteral("threads"));
    // A render too quick for the clock has no rate worth giving.
    if (seconds > 0.0) {
        // 1000 rays in 0.3 s give 3333; the 'f' format keeps large rates out of exponent notation.
        const double rate = std::round(static_cast<double>(rays.GetTotal()) / seconds);
        text += QStringLiteral(", %1 rays/s").arg(rate, 0, 'f', 0);
    }
    return text;
}
