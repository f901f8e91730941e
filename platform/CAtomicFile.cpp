#include "platform/CAtomicFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// Longer names would push the temporary name past the file system's limit.
constexpr std::size_t kMaxStemLength = 200;
// As many links as the kernel follows before it says ELOOP.
constexpr int kMaxLinks = 40;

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

// The file a chain of symbolic links at `path` ends at, which need not exist yet (a dangling
// link names the file to create); 0, or the reason the chain cannot be followed.
int FollowLinks(const std::string& path, std::string* target) {
    std::string current = path;
    for (int i = 0; i <= kMaxLinks; ++i) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            // Whatever else is wrong with it shows when it is opened or replaced.
            *target = current;
            return 0;
        }
        std::vector<char> link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) +
                               1);
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(length) >= link.size()) {
            // The link changed while it was read; read it again.
            continue;
        }
        std::string next(link.data(), static_cast<std::size_t>(length));
        if (next.empty()) {
            return ENOENT;
        }
        current = next.front() == '/' ? next : DirectoryOf(current) + "/" + next;
    }
    return ELOOP;
}

// 0 when the file system can hold a file named `path`, as far as the lengths go; otherwise
// ENAMETOOLONG. A directory that cannot be asked is left for creating the file to judge.
int CheckNameLength(const std::string& path) {
    if (path.size() >= PATH_MAX) {
        return ENAMETOOLONG;
    }
    const std::string name = BaseNameOf(path);
    errno = 0;
    const long limit = ::pathconf(DirectoryOf(path).c_str(), _PC_NAME_MAX);
    const std::size_t most = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    return name.size() > most ? ENAMETOOLONG : 0;
}

// The name of a temporary file beside `target`, for mkostemp.
std::vector<char> TemporaryPattern(const std::string& target) {
    std::string pattern = DirectoryOf(target);
    pattern += "/.";
    pattern += BaseNameOf(target).substr(0, kMaxStemLength);
    pattern += ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return name;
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

// Makes a rename in `directory` durable. File systems that cannot sync a directory say EINVAL;
// there is nothing more to do on those.
int SyncDirectory(const std::string& directory) {
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return errno;
    }
    int error = ::fsync(descriptor) == 0 || errno == EINVAL ? 0 : errno;
    if (::close(descriptor) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

}  // namespace

CAtomicFile::CAtomicFile(std::string path) : m_path(std::move(path)) {}

CAtomicFile::~CAtomicFile() {
    Discard();
}

bool CAtomicFile::Open() {
    Discard();
    if (const int error = FollowLinks(m_path, &m_targetPath); error != 0) {
        return Fail("cannot write", error);
    }
    // What the rename at the end would refuse is refused now, before any work is spent on the
    // file: a directory, and a name longer than the file system takes. Anything else that is
    // not a regular file (a device, a pipe, a socket) must not be replaced by one.
    struct stat status {};
    if (::stat(m_targetPath.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return S_ISDIR(status.st_mode) ? Fail("cannot replace", EISDIR)
                                       : Fail("cannot replace", "not a regular file");
    }
    if (const int error = CheckNameLength(m_targetPath); error != 0) {
        return Fail("cannot create", error);
    }
    // Renaming would replace a file even where writing to it is not allowed: keep that
    // protection as writing in place would.
    if (::access(m_targetPath.c_str(), F_OK) == 0 && ::access(m_targetPath.c_str(), W_OK) != 0) {
        return Fail("cannot write", errno);
    }
    // An unnamed file first, which a killed process or a power cut cannot leave behind; a
    // named one where the file system has no unnamed files.
    int descriptor = -1;
    if (m_bUnnamedAllowed) {
        descriptor =
            ::open(DirectoryOf(m_targetPath).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return Fail("cannot create", errno);
        }
    }
    m_bUnnamed = descriptor >= 0;
    if (!m_bUnnamed) {
        std::vector<char> name = TemporaryPattern(m_targetPath);
        descriptor = ::mkostemp(name.data(), O_CLOEXEC);
        if (descriptor < 0) {
            return Fail("cannot create", errno);
        }
        m_temporaryPath = name.data();
    }
    if (::fchmod(descriptor, ModeFor(m_targetPath)) != 0) {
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
    // A picture goes out in a few large writes instead of one for every block of the file
    // system; without the memory for it, the stream's own buffer does.
    if (m_buffer == nullptr) {
        m_buffer.reset(new (std::nothrow) char[kBufferSize]);
    }
    if (m_buffer != nullptr) {
        std::setvbuf(m_stream, m_buffer.get(), _IOFBF, kBufferSize);
    }
    return true;
}

void CAtomicFile::StartWriteback() {
    if (m_stream != nullptr && std::fflush(m_stream) == 0) {
        // Only advice: where the system cannot, Commit's sync does it all.
        ::sync_file_range(::fileno(m_stream), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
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
    if (m_bUnnamed) {
        // The whole file gets a name only now, beside the target, and is renamed over it as a
        // named one is: a link cannot replace what is there.
        if (const int error = NameUnnamed(::fileno(m_stream)); error != 0) {
            return Fail("cannot write", error);
        }
    }
    std::FILE* stream = std::exchange(m_stream, nullptr);
    if (std::fclose(stream) != 0) {
        return Fail("cannot write", errno);
    }
    if (std::rename(m_temporaryPath.c_str(), m_targetPath.c_str()) != 0) {
        return Fail("cannot replace", errno);
    }
    m_temporaryPath.clear();
    // The new file is in place; a failure here means only that a crash might still lose it.
    if (const int error = SyncDirectory(DirectoryOf(m_targetPath)); error != 0) {
        return Fail("cannot write", error);
    }
    return true;
}

int CAtomicFile::NameUnnamed(int descriptor) {
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // mkstemp's own names, made by mkstemp and given up at once: free now, and a clash
        // with one made meanwhile says EEXIST, and another is tried.
        std::vector<char> name = TemporaryPattern(m_targetPath);
        const int placeholder = ::mkostemp(name.data(), O_CLOEXEC);
        if (placeholder < 0) {
            return errno;
        }
        ::close(placeholder);
        ::unlink(name.data());
        int result = ::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.data(), AT_SYMLINK_FOLLOW);
        if (result != 0 && errno == ENOENT) {
            // No /proc: the descriptor itself, where the process may.
            result = ::linkat(descriptor, "", AT_FDCWD, name.data(), AT_EMPTY_PATH);
        }
        if (result == 0) {
            m_temporaryPath = name.data();
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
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
    const bool failed = Fail(action, std::strerror(errorNumber));
    m_nErrorNumber = errorNumber;
    return failed;
}

bool CAtomicFile::Fail(const char* action, const char* reason) {
    m_nErrorNumber = 0;
    m_error = std::string(action) + " '" + m_path + "': " + reason;
    Discard();
    return false;
}
