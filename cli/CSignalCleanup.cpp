#include "cli/CSignalCleanup.h"

#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler may touch: a fixed buffer and a flag, as nothing else is safe in it.
char s_path[PATH_MAX];
volatile std::sig_atomic_t s_armed = 0;
volatile std::sig_atomic_t s_lineOpen = 0;

sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : kSignals) {
        sigaddset(&set, signalNumber);
    }
    return set;
}

}  // namespace

CSignalCleanup::CSignalCleanup() {
    const sigset_t handled = HandledSignals();
    ::pthread_sigmask(SIG_BLOCK, &handled, &m_previousMask);
    struct sigaction action {};
    action.sa_handler = &CSignalCleanup::OnSignal;
    action.sa_mask = handled;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &action, &m_previous[i]);
    }
}

CSignalCleanup::~CSignalCleanup() {
    const sigset_t handled = HandledSignals();
    ::pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    s_armed = 0;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &m_previous[i], nullptr);
    }
    // A signal that came meanwhile now meets the handler from before.
    ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

bool CSignalCleanup::Watch(const std::string& path) {
    const bool kept = path.size() < sizeof s_path;
    s_armed = 0;
    if (kept && !path.empty()) {
        std::memcpy(s_path, path.c_str(), path.size() + 1);
        s_armed = 1;
    }
    ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
    return kept;
}

void CSignalCleanup::SetLineOpen(bool open) {
    s_lineOpen = open ? 1 : 0;
}

void CSignalCleanup::OnSignal(int signalNumber) {
    if (s_lineOpen != 0) {
        // Nothing to do if it fails: the program ends either way.
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, "\n", 1);
    }
    if (s_armed != 0) {
        ::unlink(s_path);
    }
    // Die by the signal itself, so that the parent sees what happened (a shell says 128 + it).
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(signalNumber, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
}
