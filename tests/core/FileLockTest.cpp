#include "core/FileLock.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
fs::path ScratchDir()
{
    const fs::path dir = fs::temp_directory_path() /
                         ("filelock_test_" + std::to_string(getpid()) + "_" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Another process that takes the lock of name: it writes 'w' to the pipe each time it has to
// wait and 'l' once it holds the lock, then ends.
pid_t StartLocker(const fs::path& name, int pipeOut)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // A lock belongs to the open file, and this process inherited the test's descriptors:
        // close them, or the test's lock would outlive its release.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != pipeOut) close(fd);
        FileLock lock;
        std::string error;
        const bool locked = lock.Lock(
            name.c_str(), [&] { (void)!write(pipeOut, "w", 1); }, error);
        (void)!write(pipeOut, locked ? "l" : "e", 1);
        _exit(0);
    }
    return child;
}

char Next(int pipeIn)
{
    char c = 0;
    return read(pipeIn, &c, 1) == 1 ? c : '?';
}

// A lock taken by this process on the file now at path, as a save of another command would.
int HoldRaw(const fs::path& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
}
} // namespace

// A waiting command that gets the lock after the holder saved (a new file renamed over the
// old one, or a book created where there was none) locks the file that stands there now:
// while a third command holds that one, it waits again.
TEST(FileLock, AfterTheWaitTheLockFollowsTheFileNowAtTheName)
{
    struct Case {
        const char* name;
        bool fileAtFirst;
    };
    for (const Case c : {Case{"a new file renamed over the book", true},
                         Case{"a book created where there was none", false}}) {
        SCOPED_TRACE(c.name);
        const fs::path dir = ScratchDir();
        const fs::path book = dir / "b.book";
        if (c.fileAtFirst) std::ofstream(book) << "old";
        FileLock holder;
        std::string error;
        ASSERT_TRUE(holder.Lock(book.c_str(), nullptr, error)) << error;

        int pipes[2];
        ASSERT_EQ(pipe(pipes), 0);
        const pid_t child = StartLocker(book, pipes[1]);
        EXPECT_EQ(Next(pipes[0]), 'w'); // waits for the holder

        // The holder saves; a third command locks the new file before the waiter wakes.
        {
            std::ofstream(dir / "b.book.new") << "new";
        }
        fs::rename(dir / "b.book.new", book);
        const int third = HoldRaw(book);
        holder.Unlock();
        EXPECT_EQ(Next(pipes[0]), 'w'); // waits again, now for the third
        close(third);
        EXPECT_EQ(Next(pipes[0]), 'l');
        waitpid(child, nullptr, 0);
        close(pipes[0]);
        close(pipes[1]);
        fs::remove_all(dir);
    }
}

TEST(FileLock, NoFolderIsReported)
{
    FileLock lock;
    std::string error;
    EXPECT_FALSE(lock.Lock("/nonexistent-folder/b.book", nullptr, error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(lock.Locked());
}
