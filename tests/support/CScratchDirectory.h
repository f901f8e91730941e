#pragma once

#include <string>
#include <vector>

/** \brief A fresh directory for one test, removed with everything in it when destroyed. */
class CScratchDirectory {
public:
    CScratchDirectory();
    CScratchDirectory(const CScratchDirectory&) = delete;
    CScratchDirectory& operator=(const CScratchDirectory&) = delete;
    ~CScratchDirectory();

    /// The directory's absolute path.
    const std::string& GetPath() const { return m_path; }
    /// The path of `name` inside the directory.
    std::string PathOf(const std::string& name) const;
    /// The names in the directory, hidden ones included, sorted.
    std::vector<std::string> ListNames() const;

    /// The whole content of a file; empty when it cannot be read.
    static std::string ReadFile(const std::string& path);
    /// Replaces a file's content; false when it cannot be written.
    static bool WriteFile(const std::string& path, const std::string& content);

private:
    std::string m_path;
};
