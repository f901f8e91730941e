#pragma once

#include <string>
#include <vector>

/** \brief Runs a program to completion and collects its exit status and output. */
class CCommandRunner {
public:
    /// What a finished run left behind.
    struct SResult {
        int m_exitCode = -1;  ///< -1 when the program did not exit normally
        std::string m_stdout;
        std::string m_stderr;
        double m_seconds = 0;      ///< the wall time from start to end
        long m_peakKilobytes = 0;  ///< the largest resident set of the program or its children
        bool m_bTimedOut = false;  ///< killed at the time limit
    };

    /// Runs `program` from `workingDirectory`; its output goes to files in `scratchDirectory`.
    CCommandRunner(std::string program, std::string workingDirectory, std::string scratchDirectory);

    /// Gives the program `path` as its standard input (it inherits the test's otherwise).
    void SetStdinPath(std::string path) { m_stdinPath = std::move(path); }
    /// Sends standard output to `path` instead of collecting it (for /dev/full, say).
    void SetStdoutPath(std::string path) { m_stdoutPath = std::move(path); }
    /// Runs the program with standard output closed.
    void SetStdoutClosed() { m_stdoutClosed = true; }
    /// Sends standard error to `path` instead of collecting it (a terminal, say).
    void SetStderrPath(std::string path) { m_stderrPath = std::move(path); }
    /// Limits the size of any file the program writes, as a full disk would.
    void SetFileSizeLimit(long bytes) { m_fileSizeLimit = bytes; }
    /// Limits the program's address space, so that a large enough allocation fails.
    void SetAddressSpaceLimit(long bytes) { m_addressSpaceLimit = bytes; }

    /// Kills the program (SIGKILL) once it has run for `seconds`; a test then fails in seconds
    /// instead of hanging.
    void SetTimeLimit(double seconds) { m_timeLimit = seconds; }

    /// Runs the program with `arguments` and waits for it.
    SResult Run(const std::vector<std::string>& arguments) const;

private:
    std::string m_program;
    std::string m_workingDirectory;
    std::string m_scratchDirectory;
    std::string m_stdinPath;
    std::string m_stdoutPath;
    std::string m_stderrPath;
    bool m_stdoutClosed = false;
    long m_fileSizeLimit = -1;
    long m_addressSpaceLimit = -1;
    double m_timeLimit = -1;
};
