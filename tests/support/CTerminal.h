#pragma once

#include <string>

/** \brief A pseudo-terminal whose far end a program can take as its standard error. */
class CTerminal {
public:
    CTerminal();
    CTerminal(const CTerminal&) = delete;
    CTerminal& operator=(const CTerminal&) = delete;
    ~CTerminal();

    bool IsOpen() const { return m_slave >= 0; }
    /// The far end's name, for a program to open.
    const std::string& GetPath() const { return m_path; }

    /// Everything written to the terminal since the last call.
    std::string Take();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};
