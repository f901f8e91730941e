/*
 * Implements the file interface on a POSIX descriptor held in m_fd, which is negative while
 * nothing is open. Open stores the descriptor only after its checks have passed, so a failed Open
 * leaves the object closed. Read and Write advance the descriptor's own offset, which SeekToBegin
 * returns to zero. Failures become text that names the path, kept through SetError.
 */
#include "platform/CDiskFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CDiskFile::~CDiskFile() {
    Close();
}

bool CDiskFile::Open(const std::string& path, Mode mode) {
    Close();
    // Set before the checks, because the error messages take the path from GetFilePath.
    SetFilePath(path);
    // Opening a pipe waits for its other end, and opening a device may do anything: anything
    // but a regular file is refused before it is opened, and again once it is, in case it was
    // swapped meanwhile. So nothing is truncated before the check either.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        SetRefusal(status.st_mode);
        return false;
    }
    const int flags = mode == Mode::Read ? O_RDONLY : (O_WRONLY | O_CREAT);
    // O_NONBLOCK keeps a pipe swapped in after the stat from stalling the open; O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        SetErrnoError("cannot open", errno);
        return false;
    }
    if (::fstat(fd, &status) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(fd);
        SetErrnoError("cannot open", error);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        SetRefusal(status.st_mode);
        return false;
    }
    // Reads and writes of a regular file never wait anyway; the flag goes for clarity.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        (mode == Mode::Create && ::ftruncate(fd, 0) != 0)) {
        const int error = errno;
        ::close(fd);
        SetErrnoError("cannot open", error);
        return false;
    }
    m_fd = fd;
    SetError({});
    return true;
}

bool CDiskFile::Close() {
    if (m_fd < 0) {
        return true;
    }
    const int result = ::close(m_fd);
    // Forgotten even when close fails: the number may already belong to another file, which a
    // second close would hit.
    m_fd = -1;
    if (result != 0) {
        SetErrnoError("cannot close", errno);
        return false;
    }
    return true;
}

std::optional<std::uint64_t> CDiskFile::GetLength() {
    struct stat status {};
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0) {
        // With no descriptor the system call is skipped and errno would be stale, so EBADF stands
        // in.
        SetErrnoError("cannot tell the length of", m_fd < 0 ? EBADF : errno);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

bool CDiskFile::SeekToBegin() {
    if (m_fd < 0 || ::lseek(m_fd, 0, SEEK_SET) != 0) {
        SetErrnoError("cannot seek in", m_fd < 0 ? EBADF : errno);
        return false;
    }
    return true;
}

std::size_t CDiskFile::Read(void* buffer, std::size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, bytes + done, count - done);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            SetErrnoError("cannot read", errno);
            // Bytes already read are not reported, and the offset stays past them; 0 is also the
            // result at the end of the file.
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool CDiskFile::Write(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            SetErrnoError("cannot write", errno);
            return false;
        }
        // A write may take only part: if 6 of 10 bytes go out, the next pass sends 4 from offset
        // 6.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void CDiskFile::SetRefusal(unsigned mode) {
    if (S_ISDIR(mode)) {
        SetErrnoError("cannot open", EISDIR);
    } else {
        SetError("cannot open " + GetFilePath() + ": not a regular file");
    }
}

void CDiskFile::SetErrnoError(const char* action, int error) {
    SetError(std::string(action) + " " + GetFilePath() + ": " + std::strerror(error));
}
