#include "cli/CAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Longer names would push the temporary name past the file system's limit.
constexpr std::size_t kMaxStemLength = 200;

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a new file would get from open(): the target's own when it exists, so that
// replacing a file keeps its permissions.
mode_t ModeFor(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        return status.st_mode & 07777;
    }
    // The umask can only be read by setting it; the renderer's threads create no files.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

CAtomicFile::CAtomicFile(std::string path) : m_path(std::move(path)) {}

CAtomicFile::~CAtomicFile() {
    Discard();
}

bool CAtomicFile::Open() {
    Discard();
    // Renaming would replace a file even where writing to it is not allowed: keep that
    // protection as writing in place would.
    if (::access(m_path.c_str(), F_OK) == 0 && ::access(m_path.c_str(), W_OK) != 0) {
        return Fail("cannot write", errno);
    }
    std::string pattern = DirectoryOf(m_path);
    pattern += "/.";
    pattern += BaseNameOf(m_path).substr(0, kMaxStemLength);
    pattern += ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0) {
        return Fail("cannot create", errno);
    }
    m_temporaryPath = name.data();
    if (::fchmod(descriptor, ModeFor(m_path)) != 0) {
        const int error = errno;
        ::close(descriptor);
        return Fail("cannot create", error);
    }
    m_stream = ::fdopen(descriptor, "wb");
    if (m_stream == nullptr) {
        const int error = errno;
        ::close(descriptor);
        return Fail("cannot create", error);
    }
    return true;
}

bool CAtomicFile::Commit() {
    if (m_stream == nullptr) {
        return Fail("cannot write", EBADF);
    }
    if (std::ferror(m_stream) != 0) {
        return Fail("cannot write", EIO);
    }
    if (std::fflush(m_stream) != 0 || ::fsync(::fileno(m_stream)) != 0) {
        return Fail("cannot write", errno);
    }
    std::FILE* stream = std::exchange(m_stream, nullptr);
    if (std::fclose(stream) != 0) {
        return Fail("cannot write", errno);
    }
    if (std::rename(m_temporaryPath.c_str(), m_path.c_str()) != 0) {
        return Fail("cannot replace", errno);
    }
    m_temporaryPath.clear();
    return true;
}

void CAtomicFile::Discard() {
    if (m_stream != nullptr) {
        std::fclose(std::exchange(m_stream, nullptr));
    }
    if (!m_temporaryPath.empty()) {
        ::unlink(m_temporaryPath.c_str());
        m_temporaryPath.clear();
    }
}

bool CAtomicFile::Fail(const char* action, int errorNumber) {
    m_error = std::string(action) + " '" + m_path + "': " + std::strerror(errorNumber);
    Discard();
    return false;
}
