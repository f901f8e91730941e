#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

/** \brief A one-line report of a render's progress for a terminal: the rows done, the share of
 * the picture and the time left, redrawn in place. The time left comes from the share of the
 * work done, where the renderer can tell it apart from the share of the rows (rows that cost
 * more rays weigh more), and from the rows otherwise.
 *
 * Nothing is drawn until the render has run for a while, so short renders leave no trace; the
 * caller decides how often to redraw and whether the stream is a terminal at all.
 */
class CProgressMeter {
public:
    using Clock = std::chrono::steady_clock;

    /// A meter for a picture of `nRows` rows whose render began at `start`; it draws on
    /// `stream` once `delay` has passed since then.
    CProgressMeter(std::ostream& stream, unsigned nRows, Clock::time_point start,
                   Clock::duration delay);

    /// Redraws the line for `nRowsDone` rows at `now`, if the delay is over; `shareDone` is
    /// the share of the work done, 0 to 1, or negative where only the rows are known.
    void Update(unsigned nRowsDone, Clock::time_point now, double shareDone = -1.0);
    /// Draws the line of the finished picture and ends it, if a line was drawn before.
    void Finish(Clock::time_point now);
    /// True once something has been drawn.
    bool HasDrawn() const { return m_nLastLength > 0; }

    /// The line for `nRowsDone` of `nRows` rows done after `elapsed`, the time left from
    /// `shareDone` as for Update.
    static std::string Describe(unsigned nRowsDone, unsigned nRows, Clock::duration elapsed,
                                double shareDone = -1.0);
    /// A duration for people: "7 s", "3 min 05 s", "2 h 01 min"; whole seconds, rounded up.
    static std::string FormatDuration(Clock::duration duration);

private:
    void Draw(const std::string& text);

    std::ostream& m_stream;
    unsigned m_nRows;
    Clock::time_point m_start;
    Clock::duration m_delay;
    std::size_t m_nLastLength = 0;
};
