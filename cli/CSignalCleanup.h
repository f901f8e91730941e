#pragma once

#include <csignal>
#include <string>

/** \brief Removes a file when the program is interrupted (SIGINT, SIGTERM, SIGHUP) while it
 * exists, then ends the program by the same signal, as the signal alone would have.
 *
 * For the temporary file a write goes through: without this an interrupted write leaves it
 * behind. A progress line left open on standard error is ended first, so that the shell's
 * prompt starts on a line of its own. The signals are held from construction until Watch, so that
 * none can come between creating the file and naming it here. One instance at a time; the handlers
 * before it are restored when it is destroyed.
 */
class CSignalCleanup {
public:
    CSignalCleanup();
    CSignalCleanup(const CSignalCleanup&) = delete;
    CSignalCleanup& operator=(const CSignalCleanup&) = delete;
    ~CSignalCleanup();

    /// From now on an interruption removes `path` (none when empty); lets the signals through.
    /// False, and nothing is removed, when the path is too long to keep.
    bool Watch(const std::string& path);
    /// Whether a line without its newline stands on standard error, for an interruption to end.
    static void SetLineOpen(bool open);

private:
    static void OnSignal(int signalNumber);

    struct sigaction m_previous[3]{};
    sigset_t m_previousMask{};
};
