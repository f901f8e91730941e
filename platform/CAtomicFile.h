#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

/** \brief A file written unnamed, or under a temporary name, beside its target, then renamed
 * into place.
 *
 * Where the file system allows it the file has no name until it is complete (O_TMPFILE), so
 * that nothing is left behind even by a killed process or a power cut; it is linked under a
 * temporary name and renamed over the target only once synced. Elsewhere it is made under its
 * temporary name at once. Until Commit succeeds the target is untouched; a file that is not
 * committed is removed when it is discarded or destroyed. So a failed write leaves neither a
 * partial file nor a damaged old one. A symbolic link is written through: the file it ends at is
 * replaced and the link stays. Only a regular file is ever replaced: a directory, a device, a pipe
 * or a socket is refused by Open, as is a name longer than the file system allows. The replacement
 * keeps the replaced file's permission bits, and the directory is synced after the rename so that
 * the new file survives a crash.
 */
class CAtomicFile {
public:
    /// A file that will replace `path`; nothing is created until Open.
    explicit CAtomicFile(std::string path);
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;
    /// Discards the file unless it was committed.
    ~CAtomicFile();

    /// Creates the temporary file in the target's directory; false with GetError() set.
    bool Open();
    /// The stream to write to between Open and Commit; null otherwise.
    std::FILE* GetStream() const { return m_stream; }
    /// Flushes the stream and starts the disk on what the file holds so far, without waiting
    /// for it, so that Commit has less to wait for. A failure shows in Commit.
    void StartWriteback();
    /// Flushes, syncs and closes the temporary file and renames it over the target; false with
    /// GetError() set, in which case the temporary file is gone and the target untouched.
    bool Commit();
    /// Closes and removes the temporary file; the target stays as it was.
    void Discard();

    /// The path given.
    const std::string& GetPath() const { return m_path; }
    /// The file that is replaced: the path with its symbolic links followed (set by Open).
    const std::string& GetTargetPath() const { return m_targetPath; }
    /// The temporary file's path between Open and Commit; empty otherwise, and for an unnamed
    /// file, which has none.
    const std::string& GetTemporaryPath() const { return m_temporaryPath; }
    /// Whether the file opened last is unnamed.
    bool IsUnnamed() const { return m_bUnnamed; }
    /// Whether Open may make an unnamed file (true by default); false always names it, as where
    /// the file system has no unnamed files.
    void SetUnnamedAllowed(bool allowed) { m_bUnnamedAllowed = allowed; }
    /// Why the last operation failed: the given name and the reason.
    const std::string& GetError() const { return m_error; }
    /// Whether the last operation failed because memory ran out.
    bool IsOutOfMemory() const { return m_nErrorNumber == ENOMEM; }

private:
    // Links the unnamed file open as `descriptor` under a fresh temporary name; 0 or errno.
    int NameUnnamed(int descriptor);
    bool Fail(const char* action, int errorNumber);
    bool Fail(const char* action, const char* reason);

    std::string m_path;
    std::string m_targetPath;
    std::string m_temporaryPath;
    static constexpr std::size_t kBufferSize = std::size_t{256} << 10;
    // The stream's buffer, which outlives it: the stream is closed before the file is destroyed.
    std::unique_ptr<char[]> m_buffer;
    std::FILE* m_stream = nullptr;
    bool m_bUnnamedAllowed = true;
    bool m_bUnnamed = false;
    std::string m_error;
    int m_nErrorNumber = 0;
};
