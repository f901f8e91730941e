/*
 * Opens a pseudo-terminal pair, keeps both ends until destruction, and lets Take drain the master
 * end without blocking.
 */
#include "tests/support/CTerminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

CTerminal::CTerminal() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // If a step fails, m_slave stays -1 and IsOpen reports false.
    if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0) {
        m_path = ::ptsname(m_master);
        // Held open here too, so the terminal does not hang up when the program ends.
        m_slave = ::open(m_path.c_str(), O_RDWR | O_NOCTTY);
        ::fcntl(m_master, F_SETFL, O_NONBLOCK);
    }
}

CTerminal::~CTerminal() {
    if (m_slave >= 0) {
        ::close(m_slave);
    }
    if (m_master >= 0) {
        ::close(m_master);
    }
}

std::string CTerminal::Take() {
    std::string text;
    char buffer[4096];
    for (;;) {
        // The master is non-blocking, so once it is drained read fails with EAGAIN and the text so
        // far is returned.
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return text;
        }
    }
}
