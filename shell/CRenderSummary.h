#pragma once

#include "render/CRayCounts.h"

#include <QString>

#include <chrono>

/** \brief What a finished render cost, as the status bar says it: the wall time and the
 * threads, as vemblo-render --stats gives them, and the rays traced per second. */
class CRenderSummary {
public:
    /// "0.412 s on 8 threads, 3456789 rays/s": short, for a narrow window.
    static QString Describe(const CRayCounts& rays, unsigned nThreads,
                            std::chrono::nanoseconds wallTime);
};
