/*
 * Keeps a one-line progress report up to date on a stream, redrawn in place. Update stays silent
 * until the delay since the start has passed, then hands the text built by Describe to Draw, which
 * goes back to the line's start and writes over it. Finish replaces that line with a summary and
 * ends it. The length of the last text is the only state that changes, and it tells both how much
 * to wipe and whether a line stands at all.
 */
#include "cli/CProgressMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr const char* kPrefix = "vemblo-render: ";

}  // namespace

CProgressMeter::CProgressMeter(std::ostream& stream, unsigned nRows, Clock::time_point start,
                               Clock::duration delay)
    : m_stream(stream), m_nRows(nRows), m_start(start), m_delay(delay) {}

void CProgressMeter::Update(unsigned nRowsDone, Clock::time_point now, double shareDone) {
    if (now - m_start < m_delay) {
        return;
    }
    Draw(Describe(nRowsDone, m_nRows, now - m_start, shareDone));
}

void CProgressMeter::Finish(Clock::time_point now) {
    if (!HasDrawn()) {
        return;
    }
    Draw(std::string(kPrefix) + "rendered " + std::to_string(m_nRows) + " rows in " +
         FormatDuration(now - m_start));
    m_stream << '\n' << std::flush;
    // With the length back at zero HasDrawn is false again, so a second Finish prints nothing and
    // a later line is not padded for one already ended.
    m_nLastLength = 0;
}

std::string CProgressMeter::Describe(unsigned nRowsDone, unsigned nRows, Clock::duration elapsed,
                                     double shareDone) {
    std::string text =
        std::string(kPrefix) + std::to_string(nRowsDone) + " of " + std::to_string(nRows) + " rows";
    // Rounded down, so that 100% means done.
    const std::uint64_t percent =
        nRows == 0 ? 100 : static_cast<std::uint64_t>(nRowsDone) * 100 / nRows;
    text += " (" + std::to_string(percent) + "%)";
    // Without a finished row there is no pace, and the estimate below would divide by zero; at or
    // past the last row nothing is left to estimate.
    if (nRowsDone == 0 || nRowsDone >= nRows) {
        return text;
    }
    // The work so far sets the pace for the rest: measured in what it costs where that is
    // known, in rows where it is not.
    const double elapsedSeconds = std::chrono::duration<double>(elapsed).count();
    // After 20 s with 25 of 100 rows done, this gives 20 * 75 / 25 = 60 s; a shareDone of 0.5
    // replaces it below with 20 * 0.5 / 0.5 = 20 s.
    double seconds =
        elapsedSeconds * static_cast<double>(nRows - nRowsDone) / static_cast<double>(nRowsDone);
    if (shareDone >= 0.0) {
        if (shareDone <= 0.0 || shareDone >= 1.0) {
            // Nothing of what costs is done yet, or all of it but for rows that cost nothing.
            return text;
        }
        seconds = elapsedSeconds * (1.0 - shareDone) / shareDone;
    }
    text += ", about " +
            FormatDuration(std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(seconds))) +
            " left";
    return text;
}

std::string CProgressMeter::FormatDuration(Clock::duration duration) {
    const double seconds = std::chrono::duration<double>(duration).count();
    // Rounding up shows 0.2 s as "1 s"; zero and negative durations become 0 before the cast to an
    // unsigned type.
    const auto whole = seconds > 0.0 ? static_cast<std::uint64_t>(std::ceil(seconds)) : 0;
    char text[64];
    if (whole < 60) {
        std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(whole));
    } else if (whole < 3600) {
        std::snprintf(text, sizeof text, "%llu min %02llu s",
                      static_cast<unsigned long long>(whole / 60),
                      static_cast<unsigned long long>(whole % 60));
    } else {
        // For 7265 s this prints 7265 / 3600 = 2 hours and 121 % 60 = 1 minute, "2 h 01 min",
        // dropping the 5 s.
        std::snprintf(text, sizeof text, "%llu h %02llu min",
                      static_cast<unsigned long long>(whole / 3600),
                      static_cast<unsigned long long>(whole / 60 % 60));
    }
    return text;
}

void CProgressMeter::Draw(const std::string& text) {
    // Blanks wipe what is left of a longer line before.
    const std::size_t padding = m_nLastLength > text.size() ? m_nLastLength - text.size() : 0;
    m_stream << '\r' << text << std::string(padding, ' ') << std::flush;
    m_nLastLength = text.size();
}
