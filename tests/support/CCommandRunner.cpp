/*
 * Forks a child that redirects its streams, applies the limits and execs the program, while the
 * parent waits in wait4 until it has reaped it. Output passes through files that are read back
 * after the exit, so a talkative program cannot stall on a full pipe. The default files have fixed
 * names and are truncated by each run, so runs that share a scratch directory must not overlap.
 */
#include "tests/support/CCommandRunner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <utility>

#include "tests/support/CScratchDirectory.h"

CCommandRunner::CCommandRunner(std::string program, std::string workingDirectory,
                               std::string scratchDirectory)
    : m_program(std::move(program)),
      m_workingDirectory(std::move(workingDirectory)),
      m_scratchDirectory(std::move(scratchDirectory)) {}

CCommandRunner::SResult CCommandRunner::Run(const std::vector<std::string>& arguments) const {
    const std::string stdoutPath =
        m_stdoutPath.empty() ? m_scratchDirectory + "/stdout" : m_stdoutPath;
    const std::string stderrPath =
        m_stderrPath.empty() ? m_scratchDirectory + "/stderr" : m_stderrPath;

    // Everything the child needs is prepared before fork: after it only system calls are made.
    std::vector<std::string> words{m_program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into these strings, so words must stay unchanged until execv.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        // Opened before chdir, so a relative output path counts from the caller's directory; the
        // standard input and the program are resolved after it, from the working directory.
        const int out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A failed redirection, chdir or execv shows up as a normal exit with code 127, not as -1.
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(m_workingDirectory.c_str()) != 0) {
            ::_exit(127);
        }
        if (!m_stdinPath.empty()) {
            const int in = ::open(m_stdinPath.c_str(), O_RDONLY);
            if (in < 0 || ::dup2(in, 0) < 0) {
                ::_exit(127);
            }
        }
        if (m_stdoutClosed) {
            ::close(1);
        }
        if (m_fileSizeLimit >= 0) {
            // A write past the limit then fails with EFBIG instead of killing the program.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(m_fileSizeLimit),
                               static_cast<rlim_t>(m_fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (m_addressSpaceLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(m_addressSpaceLimit),
                               static_cast<rlim_t>(m_addressSpaceLimit)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execv(m_program.c_str(), argv.data());
        ::_exit(127);
    }

    SResult result;
    // A failed fork returns the defaults, with exit code -1.
    if (child < 0) {
        return result;
    }
    int status = 0;
    rusage usage{};
    const bool limited = m_timeLimit >= 0;
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(m_timeLimit));
    for (;;) {
        // With a time limit the call returns 0 at once while the child runs, and the loop polls;
        // without one it blocks.
        const pid_t waited = ::wait4(child, &status, limited ? WNOHANG : 0, &usage);
        if (waited == child) {
            break;
        }
        if (waited < 0 && errno != EINTR) {
            return result;
        }
        // After the kill the loop goes on, so the child is still reaped and its usage collected;
        // the flag keeps the signal from being sent twice.
        if (limited && !result.m_bTimedOut && std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            result.m_bTimedOut = true;
        }
        // Polling can add about 5 ms to the measured time.
        if (limited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    result.m_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // wait4's figure covers the children the program waited for too (a shell's pipeline).
    result.m_peakKilobytes = usage.ru_maxrss;
    // A program ended by a signal, the time limit's SIGKILL included, keeps -1.
    if (WIFEXITED(status)) {
        result.m_exitCode = WEXITSTATUS(status);
    }
    if (m_stdoutPath.empty()) {
        result.m_stdout = CScratchDirectory::ReadFile(stdoutPath);
    }
    if (m_stderrPath.empty()) {
        result.m_stderr = CScratchDirectory::ReadFile(stderrPath);
    }
    return result;
}
