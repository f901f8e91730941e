/*
 * Makes a uniquely named directory on construction and deletes its whole tree on destruction. The
 * static read and write helpers take full paths, so names inside the directory go through PathOf
 * first.
 */
#include "tests/support/CScratchDirectory.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

CScratchDirectory::CScratchDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vemblo-cli-test.XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch directory from " + pattern);
    }
    m_path = pattern;
}

CScratchDirectory::~CScratchDirectory() {
    // Taking an error code keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string CScratchDirectory::PathOf(const std::string& name) const {
    return m_path + "/" + name;
}

std::vector<std::string> CScratchDirectory::ListNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string CScratchDirectory::ReadFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

bool CScratchDirectory::WriteFile(const std::string& path, const std::string& content) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << content;
    // Closing flushes the buffer, so a late write error still reaches the returned state.
    stream.close();
    return static_cast<bool>(stream);
}
