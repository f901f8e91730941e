/*
 * Drives a file that is written aside and put in its target's place at the end: Open prepares a
 * temporary file, the test writes to its stream, and Commit makes it the target, while Discard or
 * the destructor drops it. Each test works in a scratch directory of its own and judges the
 * outcome from outside, by the names listed, the content and the mode. The target must hold either
 * its old content or the whole new one, with no temporary name left over. SetUnnamedAllowed is
 * called before Open, which is where the kind of temporary file is settled.
 */
#include "platform/CAtomicFile.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/CScratchDirectory.h"

namespace {

// Success means only that the stream took the text, which may still sit in its buffer; errors in
// writing it out are left for Commit to report.
bool Put(CAtomicFile& file, const std::string& text) {
    return std::fputs(text.c_str(), file.GetStream()) >= 0;
}

// Keeps the permission, set-id and sticky bits and drops the file type. It follows symbolic links,
// and a file that cannot be examined gives 0, which none of the expected modes equals.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

}  // namespace

TEST(CAtomicFile, CommitReplacesTheTargetOnlyThen) {
    // Unnamed where the file system allows, and named as where it does not.
    for (const bool unnamedAllowed : {true, false}) {
        SCOPED_TRACE(unnamedAllowed);
        CScratchDirectory directory;
        const std::string target = directory.PathOf("picture.ppm");
        ASSERT_TRUE(CScratchDirectory::WriteFile(target, "old"));

        CAtomicFile file(target);
        file.SetUnnamedAllowed(unnamedAllowed);
        ASSERT_TRUE(file.Open()) << file.GetError();
        ASSERT_TRUE(Put(file, "new content"));
        EXPECT_EQ(CScratchDirectory::ReadFile(target), "old");
        // Where unnamed files are allowed the file system decides, so only the refusal has a
        // certain answer.
        if (!unnamedAllowed) {
            EXPECT_FALSE(file.IsUnnamed());
        }
        // The named temporary file sits beside the target; an unnamed one shows nowhere.
        EXPECT_EQ(directory.ListNames().size(), file.IsUnnamed() ? 1u : 2u);
        EXPECT_EQ(file.GetTemporaryPath().empty(), file.IsUnnamed());

        ASSERT_TRUE(file.Commit()) << file.GetError();
        EXPECT_EQ(CScratchDirectory::ReadFile(target), "new content");
        EXPECT_EQ(directory.ListNames(), std::vector<std::string>{"picture.ppm"});
    }
}

// Nothing the process can do when it is killed: the unnamed file goes with it.
TEST(CAtomicFileDeathTest, AKilledWriterLeavesNothingBehind) {
    // The "fast" style forks and goes on from here, so the child writes beside the same target.
    // The "threadsafe" style would run the test again from its start in the child, with another
    // CScratchDirectory.
    GTEST_FLAG_SET(death_test_style, "fast");
    CScratchDirectory directory;
    const std::string target = directory.PathOf("picture.png");
    ASSERT_TRUE(CScratchDirectory::WriteFile(target, "old"));
    {
        // A named temporary file would outlast SIGKILL, so the test makes sense only where unnamed
        // ones exist. The probe is destroyed uncommitted at the end of the block and so is missing
        // from the names listed later.
        CAtomicFile probe(directory.PathOf("probe"));
        ASSERT_TRUE(probe.Open());
        if (!probe.IsUnnamed()) {
            GTEST_SKIP() << "the file system here has no unnamed files";
        }
    }
    const auto writeAndDie = [&target] {
        CAtomicFile file(target);
        if (file.Open()) {
            std::fputs("partial", file.GetStream());
            // Pushes the bytes out of the stream's buffer, so that the kill finds a file with
            // content and not an empty one.
            std::fflush(file.GetStream());
        }
        // SIGKILL cannot be caught: no destructor, exit handler or flush runs, and only the kernel
        // tidies up.
        std::raise(SIGKILL);
    };
    EXPECT_EXIT(writeAndDie(), ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(directory.ListNames(), std::vector<std::string>{"picture.png"});
    EXPECT_EQ(CScratchDirectory::ReadFile(target), "old");
}

// Far more than the stream holds before it writes, in pieces of uneven sizes: it all arrives,
// in order, once committed.
TEST(CAtomicFile, LargeFileArrivesWhole) {
    CScratchDirectory directory;
    const std::string target = directory.PathOf("large.ppm");
    std::string content;
    // Runs of 1, 2, 3 and more equal letters, "abbccc" and so on, until 2^20 + 17 = 1048593 bytes
    // are reached. That takes 1448 runs and gives 1448 × 1449 / 2 = 1049076 bytes; a lost,
    // repeated or swapped piece shifts the pattern.
    for (std::size_t i = 0; content.size() < (std::size_t{1} << 20) + 17; ++i) {
        content += std::string(i % 4093 + 1, static_cast<char>('a' + i % 26));
    }
    CAtomicFile file(target);
    ASSERT_TRUE(file.Open()) << file.GetError();
    // The pieces are 1, 7, 49, 343, 2401, 16807 and then 117649 % 65521 = 52128 bytes. As 65521 is
    // prime and no multiple of 7, piece can never become 0, which would keep the loop from ending.
    for (std::size_t at = 0, piece = 1; at < content.size();
         at += piece, piece = piece * 7 % 65521) {
        const std::size_t size = std::min(piece, content.size() - at);
        ASSERT_EQ(std::fwrite(content.data() + at, 1, size, file.GetStream()), size);
    }
    ASSERT_TRUE(file.Commit()) << file.GetError();
    // Compared with == inside EXPECT_TRUE, so that a mismatch does not print two texts of a
    // megabyte.
    EXPECT_TRUE(CScratchDirectory::ReadFile(target) == content);
}

TEST(CAtomicFile, UncommittedFileLeavesNothingBehind) {
    CScratchDirectory directory;
    const std::string existing = directory.PathOf("kept.png");
    ASSERT_TRUE(CScratchDirectory::WriteFile(existing, "old"));
    {
        // One file is dropped by Discard over an existing target, the other by its destructor with
        // no target there: the first must leave the old content, the second no name at all.
        CAtomicFile discarded(existing);
        ASSERT_TRUE(discarded.Open());
        ASSERT_TRUE(Put(discarded, "partial"));
        discarded.Discard();
        CAtomicFile destroyed(directory.PathOf("new.png"));
        ASSERT_TRUE(destroyed.Open());
        ASSERT_TRUE(Put(destroyed, "partial"));
    }
    EXPECT_EQ(directory.ListNames(), std::vector<std::string>{"kept.png"});
    EXPECT_EQ(CScratchDirectory::ReadFile(existing), "old");
}

TEST(CAtomicFile, OpenFailureNamesTheFileAndTheReason) {
    CScratchDirectory directory;
    ASSERT_TRUE(CScratchDirectory::WriteFile(directory.PathOf("plain"), ""));
    ASSERT_EQ(::mkdir(directory.PathOf("taken.png").c_str(), 0755), 0);
    // Mode 0555 lets the folder be searched but not written, so no temporary file can be made in
    // it.
    ASSERT_EQ(::mkdir(directory.PathOf("locked").c_str(), 0555), 0);
    struct Case {
        std::string name;
        const char* reason;
    };
    // A single component of PATH_MAX letters breaks the limit on a name and the one on a whole
    // path; both are reported with the same text.
    const std::string deep = std::string(PATH_MAX, 'd');
    const Case cases[] = {
        {"missing/picture.png", "No such file or directory"},
        {"plain/picture.png", "Not a directory"},
        // What only the rename at the end would find is found here.
        {"taken.png", "Is a directory"},
        {"taken.png/", "Is a directory"},
        {std::string(NAME_MAX + 1, 'n') + ".png", "File name too long"},
        {deep + "/picture.png", "File name too long"},
    };
    for (const Case& c : cases) {
        const std::string target = directory.PathOf(c.name);
        CAtomicFile file(target);
        EXPECT_FALSE(file.Open()) << c.name;
        // After a failed Open there is no stream, so a caller that ignores the result has nothing
        // to write to.
        EXPECT_EQ(file.GetStream(), nullptr);
        EXPECT_NE(file.GetError().find("'" + target + "'"), std::string::npos) << file.GetError();
        EXPECT_NE(file.GetError().find(c.reason), std::string::npos) << file.GetError();
    }
    // None of the failed attempts may have left a temporary file beside its target.
    EXPECT_EQ(directory.ListNames(), (std::vector<std::string>{"locked", "plain", "taken.png"}));
    // Root may write anywhere: then the locked folder proves nothing.
    if (::geteuid() != 0) {
        CAtomicFile file(directory.PathOf("locked/picture.png"));
        EXPECT_FALSE(file.Open());
        EXPECT_NE(file.GetError().find("Permission denied"), std::string::npos) << file.GetError();
    }
    ::chmod(directory.PathOf("locked").c_str(), 0755);
}

TEST(CAtomicFile, FailedRenameRemovesTheTemporaryFile) {
    CScratchDirectory directory;
    const std::string target = directory.PathOf("taken.png");
    CAtomicFile file(target);
    // Open must come before the directory is made, because Open itself refuses a target that is a
    // directory. Only this order takes the failure as far as Commit.
    ASSERT_TRUE(file.Open());
    // A directory that comes in the target's place while the file is written.
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    ASSERT_TRUE(CScratchDirectory::WriteFile(target + "/inside", "x"));
    ASSERT_TRUE(Put(file, "content"));
    EXPECT_FALSE(file.Commit());
    EXPECT_NE(file.GetError().find("'" + target + "'"), std::string::npos) << file.GetError();
    EXPECT_NE(file.GetError().find("Is a directory"), std::string::npos) << file.GetError();
    EXPECT_EQ(directory.ListNames(), std::vector<std::string>{"taken.png"});
}

TEST(CAtomicFile, WriteErrorFailsTheCommit) {
    CScratchDirectory directory;
    CAtomicFile file(directory.PathOf("picture.png"));
    ASSERT_TRUE(file.Open());
    // A write on a stream opened for writing only cannot fail here, so force its error state
    // the way a failed write sets it.
    std::fgetc(file.GetStream());
    // If the read did not set the error flag, a failed Commit below would prove nothing about
    // write errors.
    ASSERT_NE(std::ferror(file.GetStream()), 0);
    EXPECT_FALSE(file.Commit());
    EXPECT_FALSE(file.GetError().empty());
    EXPECT_TRUE(directory.ListNames().empty());
}

TEST(CAtomicFile, NewFileGetsTheUmaskModeAndAReplacedOneKeepsItsMode) {
    CScratchDirectory directory;
    // Under a mask of 022 a new file asked for with 0666 becomes 0644. The mask belongs to the
    // whole process, so the old one is kept to be put back.
    const mode_t mask = ::umask(022);

    CAtomicFile fresh(directory.PathOf("fresh.png"));
    ASSERT_TRUE(fresh.Open());
    ASSERT_TRUE(fresh.Commit());
    EXPECT_EQ(ModeOf(directory.PathOf("fresh.png")), 0644u);

    const std::string existing = directory.PathOf("existing.png");
    ASSERT_TRUE(CScratchDirectory::WriteFile(existing, "old"));
    // 0640 differs from the 0644 the mask would give, so a kept mode can be told from a fresh one.
    ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
    CAtomicFile replacement(existing);
    ASSERT_TRUE(replacement.Open());
    ASSERT_TRUE(replacement.Commit());
    EXPECT_EQ(ModeOf(existing), 0640u);

    ::umask(mask);
}

TEST(CAtomicFile, FileInTheCurrentDirectory) {
    CScratchDirectory directory;
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(directory.GetPath());
    // The target has no slash, so the folder for the temporary file cannot be read off the path
    // and must be the current one.
    CAtomicFile file("here.ppm");
    const bool opened = file.Open();
    // The outcome is stored and not yet checked, so that the old current directory is back before
    // anything is reported or the scratch directory goes.
    const bool committed = opened && Put(file, "x") && file.Commit();
    std::filesystem::current_path(previous);
    EXPECT_TRUE(committed) << file.GetError();
    EXPECT_EQ(CScratchDirectory::ReadFile(directory.PathOf("here.ppm")), "x");
}

TEST(CAtomicFile, RefusesToReplaceWhatIsNotARegularFile) {
    CScratchDirectory directory;
    const std::string pipe = directory.PathOf("pipe.png");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string link = directory.PathOf("link.png");
    ASSERT_EQ(::symlink("pipe.png", link.c_str()), 0);
    for (const std::string& target : {pipe, link}) {
        // rename() would put a file in a pipe's place without complaint, so the refusal has to
        // come from Open. For the link, the message names the path as given and not the pipe it
        // leads to.
        CAtomicFile file(target);
        EXPECT_FALSE(file.Open()) << target;
        EXPECT_EQ(file.GetError(), "cannot replace '" + target + "': not a regular file");
    }
    struct stat status {};
    ASSERT_EQ(::lstat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(directory.ListNames(), (std::vector<std::string>{"link.png", "pipe.png"}));
}

TEST(CAtomicFile, WritesThroughSymbolicLinksBesideTheFileTheyEndAt) {
    CScratchDirectory directory;
    ASSERT_EQ(::mkdir(directory.PathOf("real").c_str(), 0755), 0);
    const std::string real = directory.PathOf("real/picture.ppm");
    ASSERT_TRUE(CScratchDirectory::WriteFile(real, "old"));
    ASSERT_EQ(::chmod(real.c_str(), 0604), 0);
    // A relative link to a link in another directory, relative to that one, to the file.
    ASSERT_EQ(::symlink("picture.ppm", directory.PathOf("real/inner.ppm").c_str()), 0);
    ASSERT_EQ(::symlink("real/inner.ppm", directory.PathOf("outer.ppm").c_str()), 0);
    // The link's target does not exist yet: writing through it must create real/fresh.ppm and not
    // replace the link.
    ASSERT_EQ(::symlink("real/fresh.ppm", directory.PathOf("dangling.ppm").c_str()), 0);

    // Named, to see where the name goes: beside the file the links end at.
    CAtomicFile file(directory.PathOf("outer.ppm"));
    file.SetUnnamedAllowed(false);
    ASSERT_TRUE(file.Open()) << file.GetError();
    EXPECT_EQ(file.GetTargetPath(), directory.GetPath() + "/real/picture.ppm");
    // rfind with position 0 can match only at the start, so this asks whether the path begins with
    // that prefix.
    EXPECT_EQ(file.GetTemporaryPath().rfind(directory.PathOf("real/.picture.ppm."), 0), 0u)
        << file.GetTemporaryPath();
    ASSERT_TRUE(Put(file, "new"));
    ASSERT_TRUE(file.Commit()) << file.GetError();
    EXPECT_EQ(CScratchDirectory::ReadFile(real), "new");
    EXPECT_EQ(ModeOf(real), 0604u);

    CAtomicFile fresh(directory.PathOf("dangling.ppm"));
    ASSERT_TRUE(fresh.Open()) << fresh.GetError();
    ASSERT_TRUE(Put(fresh, "created"));
    ASSERT_TRUE(fresh.Commit()) << fresh.GetError();
    EXPECT_EQ(CScratchDirectory::ReadFile(directory.PathOf("real/fresh.ppm")), "created");

    for (const char* name : {"outer.ppm", "real/inner.ppm", "dangling.ppm"}) {
        // lstat looks at the link itself. A rename onto the name given, instead of the resolved
        // one, would have turned the link into a regular file.
        struct stat status {};
        ASSERT_EQ(::lstat(directory.PathOf(name).c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << name << " is still a link";
    }
    EXPECT_EQ(directory.ListNames(),
              (std::vector<std::string>{"dangling.ppm", "outer.ppm", "real"}));
}

TEST(CAtomicFile, LinkLoopIsAnError) {
    CScratchDirectory directory;
    // a.png leads to b.png and back, so following the links has no end; it must stop with the
    // system's own message.
    ASSERT_EQ(::symlink("b.png", directory.PathOf("a.png").c_str()), 0);
    ASSERT_EQ(::symlink("a.png", directory.PathOf("b.png").c_str()), 0);
    CAtomicFile file(directory.PathOf("a.png"));
    EXPECT_FALSE(file.Open());
    EXPECT_NE(file.GetError().find("Too many levels of symbolic links"), std::string::npos)
        << file.GetError();
    EXPECT_EQ(directory.ListNames(), (std::vector<std::string>{"a.png", "b.png"}));
}
