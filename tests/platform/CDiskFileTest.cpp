/*
 * Checks that a disk file opens regular files only, for reading or creating, and says why it
 * refuses others. Pipes, sockets, a device and a directory are offered to Open, which must fail
 * without blocking and without altering them; a plain file is then read, emptied and rewritten
 * through the same calls.
 */
#include "platform/CDiskFile.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/CScratchDirectory.h"

namespace {

// Binds a Unix socket at `path`; the descriptor, or -1.
int BindSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) {
        return -1;
    }
    // size() + 1 copies the closing null too. The check above left room for it by refusing a path
    // as long as sun_path itself.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// A pipe with no writer would block open() for ever; these must return at once.
TEST(CDiskFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
    CScratchDirectory directory;
    const std::string pipe = directory.PathOf("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string socket = directory.PathOf("socket");
    // The descriptor stays open through the loop, so the socket is a live one while Open is tried
    // on it.
    const int socketFd = BindSocket(socket);
    ASSERT_GE(socketFd, 0);
    for (const CDiskFile::Mode mode : {CDiskFile::Mode::Read, CDiskFile::Mode::Create}) {
        for (const std::string& path : {pipe, socket, std::string("/dev/null")}) {
            if (path == "/dev/null" && mode == CDiskFile::Mode::Create) {
                continue;  // not a device that may be touched
            }
            CDiskFile file;
            EXPECT_FALSE(file.Open(path, mode)) << path;
            EXPECT_FALSE(file.IsOpen());
            EXPECT_EQ(file.GetError(), "cannot open " + path + ": not a regular file");
        }
    }
    ::close(socketFd);
    struct stat status {};
    // Create mode must not have replaced the pipe with a file on its way to failing.
    ASSERT_EQ(::stat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST(CDiskFile, OpensRegularFilesAndRefusesDirectories) {
    CScratchDirectory directory;
    const std::string path = directory.PathOf("plain");
    ASSERT_TRUE(CScratchDirectory::WriteFile(path, "old text"));
    CDiskFile reader;
    ASSERT_TRUE(reader.Open(path, CDiskFile::Mode::Read)) << reader.GetError();
    // The buffer starts as zeros and is longer than the 8 bytes read, so it ends as a proper
    // string for the comparison.
    char bytes[16] = {};
    EXPECT_EQ(reader.Read(bytes, sizeof bytes), 8u);
    EXPECT_STREQ(bytes, "old text");
    reader.Close();

    CDiskFile writer;
    ASSERT_TRUE(writer.Open(path, CDiskFile::Mode::Create)) << writer.GetError();
    EXPECT_EQ(writer.GetLength(), 0u) << "created files start empty";
    EXPECT_TRUE(writer.Write("new", 3));
    // Close has a result of its own to check: what was written must have reached the file before
    // its content is read back.
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(CScratchDirectory::ReadFile(path), "new");

    CDiskFile folder;
    EXPECT_FALSE(folder.Open(directory.GetPath(), CDiskFile::Mode::Read));
    EXPECT_EQ(folder.GetError(), "cannot open " + directory.GetPath() + ": Is a directory");
}
