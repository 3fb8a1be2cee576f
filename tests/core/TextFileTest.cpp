#include "core/TextFile.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/core/OrdinaryUser.h"

namespace fs = std::filesystem;

namespace {
fs::path TempDir()
{
    fs::path dir = fs::temp_directory_path() /
                   ("textfile_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                    "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(TextFile, ModeAndKindBuildTheOpenMode)
{
    fs::path dir = TempDir();
    String name = (dir / "a.txt").c_str();
    TextFile f;
    EXPECT_TRUE(f.AtEnd());  // nothing open yet
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.Open(name, 2, 9));  // no mode letters at all
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Failed to open file: ", 0), 0u) << err;
    EXPECT_EQ(f.Write("x", 1, 1), 0);  // nothing open: nothing written

    ASSERT_TRUE(f.Open(name, 0, 4));
    f.WriteLine("one");
    EXPECT_EQ(f.Write("two", 1, 3), 3);
    f.Close();
    EXPECT_EQ(ReadAll(dir / "a.txt"), "one\ntwo");

    ASSERT_TRUE(f.Open(name, 1, 1));
    char buffer[16] = {};
    EXPECT_EQ(f.Read(buffer, 1, 16), 7);
    EXPECT_TRUE(f.AtEnd());
    fs::remove_all(dir);
}

TEST(TextFile, MissingFileIsReportedWithTheSystemReason)
{
    TextFile f;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.Open("/nonexistent-dir/x.qcb", 1, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to open file: No such file or directory\n");
    EXPECT_EQ(f.Read(nullptr, 1, 1), 0);
}

TEST(TextFile, ReplacementKeepsTheOldFileUntilCommitted)
{
    fs::path dir = TempDir();
    fs::path target = dir / "book.qcb";
    { std::ofstream(target) << "old"; }

    {
        TextFile f;
        ASSERT_TRUE(f.OpenReplacing(target.c_str(), 1));
        f.Write("new!", 1, 4);
        EXPECT_EQ(ReadAll(target), "old");  // not yet replaced
    }  // abandoned: destroyed without Commit
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    TextFile f;
    ASSERT_TRUE(f.OpenReplacing(target.c_str(), 1));
    f.Write("new!", 1, 4);
    EXPECT_TRUE(f.Commit());
    EXPECT_EQ(ReadAll(target), "new!");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.OpenReplacing((dir / "missing" / "x.qcb").c_str(), 1));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to open file"), std::string::npos);
    fs::remove_all(dir);
}

namespace {
int EntryCount(const fs::path& dir)
{
    return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

bool WriteThrough(const fs::path& target, const std::string& text,
                  const ReplaceOptions& options = {})
{
    TextFile f;
    if (!f.OpenReplacing(target.c_str(), 1, options)) return false;
    f.Write(text.data(), 1, static_cast<int>(text.size()));
    return f.Commit();
}
} // namespace

// What stands at the target stays what it is: a link stays a link and its file gets the new
// content, the permission bits and owner survive, a FIFO is written into, a file the user may
// not write is refused, and a folder that takes no new file has its writable file refused
// unless writing in place was asked for. A name so long that no name longer than it fits the
// folder is still replaced beside it.
TEST(TextFile, ReplacingKeepsWhatStandsAtTheTarget)
{
    struct Case {
        const char* name;
        // Prepares dir and returns the name to write to.
        std::function<fs::path(const fs::path&)> setUp;
        bool ordinaryUser; // write as an ordinary user (permissions apply)
        bool written;      // Commit succeeds
        // Checks dir afterwards.
        std::function<void(const fs::path&)> check;
        bool inPlace; // ReplaceOptions::inPlace
        int besideError; // BesideError() afterwards
    };
    ino_t before = 0; // the inode of a target that setUp noted
    auto inode = [](const fs::path& p) {
        struct stat info {};
        EXPECT_EQ(stat(p.c_str(), &info), 0);
        return info.st_ino;
    };
    const std::string longName = std::string(250, 'n') + ".book";
    auto file = [](const fs::path& p, const char* text, fs::perms perms) {
        {
            std::ofstream(p) << text;
        }
        fs::permissions(p, perms);
    };
    const Case cases[] = {
        {"a link's file gets the content, the link stays",
         [&](const fs::path& d) {
             fs::create_directory(d / "sub");
             file(d / "sub" / "real.book", "old", fs::perms(0644));
             fs::create_symlink("sub/real.book", d / "one");
             fs::create_symlink("one", d / "two");
             return d / "two";
         },
         false, true,
         [](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "two"));
             EXPECT_TRUE(fs::is_symlink(d / "one"));
             EXPECT_EQ(ReadAll(d / "sub" / "real.book"), "new");
             EXPECT_EQ(EntryCount(d / "sub"), 1);
         },
         false, 0},
        {"a dangling link creates the file it names",
         [](const fs::path& d) {
             fs::create_symlink("made.book", d / "link");
             return d / "link";
         },
         false, true,
         [](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "link"));
             EXPECT_EQ(ReadAll(d / "made.book"), "new");
         },
         false, 0},
        {"the permission bits of the old file are kept",
         [&](const fs::path& d) {
             file(d / "private.book", "old", fs::perms(0600));
             if (geteuid() == 0) {
                 EXPECT_EQ(chown((d / "private.book").c_str(), 65534, 65534), 0);
             }
             return d / "private.book";
         },
         false, true,
         [](const fs::path& d) {
             struct stat info;
             ASSERT_EQ(stat((d / "private.book").c_str(), &info), 0);
             EXPECT_EQ(info.st_mode & 07777, 0600u);
             if (geteuid() == 0) {
                 EXPECT_EQ(info.st_uid, 65534u);
                 EXPECT_EQ(info.st_gid, 65534u);
             }
             EXPECT_EQ(ReadAll(d / "private.book"), "new");
         },
         false, 0},
        {"a read-only file is refused",
         [&](const fs::path& d) {
             fs::permissions(d, fs::perms(0777));
             file(d / "locked.book", "old", fs::perms(0444));
             return d / "locked.book";
         },
         true, false,
         [](const fs::path& d) {
             EXPECT_EQ(ReadAll(d / "locked.book"), "old");
             EXPECT_EQ(EntryCount(d), 1);
         },
         false, 0},
        {"a writable file in a closed folder is refused",
         [&](const fs::path& d) {
             file(d / "open.book", "old and longer", fs::perms(0666));
             fs::permissions(d, fs::perms(0555));
             return d / "open.book";
         },
         true, false,
         [](const fs::path& d) {
             fs::permissions(d, fs::perms(0755));
             EXPECT_EQ(ReadAll(d / "open.book"), "old and longer");
             EXPECT_EQ(EntryCount(d), 1);
         },
         false, EACCES},
        {"a writable file in a closed folder is written in place when asked",
         [&](const fs::path& d) {
             file(d / "open.book", "old and longer", fs::perms(0666));
             fs::permissions(d, fs::perms(0555));
             return d / "open.book";
         },
         true, true,
         [](const fs::path& d) {
             fs::permissions(d, fs::perms(0755));
             EXPECT_EQ(ReadAll(d / "open.book"), "new");
             EXPECT_EQ(EntryCount(d), 1);
         },
         true, 0},
        {"a name of 255 bytes is replaced beside it, not written in place",
         [&](const fs::path& d) {
             file(d / longName, "old", fs::perms(0666));
             before = inode(d / longName);
             return d / longName;
         },
         false, true,
         [&](const fs::path& d) {
             EXPECT_EQ(ReadAll(d / longName), "new");
             EXPECT_NE(inode(d / longName), before);
             EXPECT_EQ(EntryCount(d), 1);
         },
         true, 0},
        {"a new file in a closed folder is refused, and not as a file beside an old one",
         [&](const fs::path& d) {
             fs::permissions(d, fs::perms(0555));
             return d / "new.book";
         },
         true, false,
         [](const fs::path& d) {
             fs::permissions(d, fs::perms(0755));
             EXPECT_EQ(EntryCount(d), 0);
         },
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = TempDir();
        const fs::path target = c.setUp(dir);
        const ReplaceOptions options{c.inPlace, false};
        // The child tells by its status whether the open's BesideError was the expected one.
        auto write = [&] {
            TextFile f;
            bool ok = f.OpenReplacing(target.c_str(), 1, options);
            if (f.BesideError() != c.besideError) return false;
            if (ok) {
                f.Write("new", 1, 3);
                ok = f.Commit();
            }
            return ok == c.written;
        };
        testing::internal::CaptureStderr();
        const bool asExpected = c.ordinaryUser ? RunAsOrdinaryUser(write) : write();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(asExpected);
        c.check(dir);
        fs::permissions(dir, fs::perms(0755));
        fs::remove_all(dir);
    }
}

TEST(TextFile, ReplacingAFifoWritesIntoIt)
{
    const fs::path dir = TempDir();
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open for reading and writing, so that the writer does not wait for a reader; what
    // went into the FIFO is then read from it here.
    const int hold = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(hold, 0);
    EXPECT_TRUE(WriteThrough(fifo, "through the pipe"));
    char buffer[64] = {};
    const ssize_t got = read(hold, buffer, sizeof buffer);
    close(hold);
    const std::string received(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(EntryCount(dir), 1);
    fs::remove_all(dir);
}

// A device is written into, never replaced; a full one reports the system's reason once.
TEST(TextFile, FullDeviceIsReportedOnceAndStaysADevice)
{
    struct stat info;
    if (stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) GTEST_SKIP() << "no /dev/full";
    TextFile f;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(f.OpenReplacing("/dev/full", 1));
    const std::string block(1 << 16, 'x');
    for (int i = 0; i < 4; ++i) f.Write(block.data(), 1, static_cast<int>(block.size()));
    EXPECT_FALSE(f.Commit());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to write file: No space left on device\n");
    EXPECT_EQ(f.PreviousFile(), TextFile::Previous::None);
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// In a child process: a write of 64 KB under a file size limit of 4 KB; 0 when it failed.
int WriteBeyondSizeLimit(const fs::path& target)
{
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    TextFile f;
    if (!f.OpenReplacing(target.c_str(), 1)) return 1;
    const std::string block(1 << 16, 'x');
    f.Write(block.data(), 1, static_cast<int>(block.size()));
    return f.Commit() ? 1 : 0;
}

// A signal that ends the process during a write takes the temporary file with it, and a
// file size limit fails the write instead of ending the process; the old file stays.
TEST(TextFile, EndingSignalsRemoveTheTemporaryFile)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        const fs::path dir = TempDir();
        {
            std::ofstream(dir / "b.book") << "old";
        }
        EXPECT_EXIT(
            {
                TextFile f;
                if (f.OpenReplacing((dir / "b.book").c_str(), 1)) {
                    f.Write("new", 1, 3);
                    std::raise(signal);
                }
                std::exit(0);
            },
            testing::KilledBySignal(signal), "");
        EXPECT_EQ(ReadAll(dir / "b.book"), "old");
        EXPECT_EQ(EntryCount(dir), 1);
        fs::remove_all(dir);
    }

    const fs::path dir = TempDir();
    {
        std::ofstream(dir / "b.book") << "old";
    }
    EXPECT_EXIT(std::exit(WriteBeyondSizeLimit(dir / "b.book")), testing::ExitedWithCode(0),
                "Failed to write file: File too large");
    EXPECT_EQ(ReadAll(dir / "b.book"), "old");
    EXPECT_EQ(EntryCount(dir), 1);
    fs::remove_all(dir);
}

extern "C" void EndAfterRemovingReplacements(int signal)
{
    RemovePendingReplacements();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A program that catches a signal itself (the writers then leave it alone) and ends by it
// after RemovePendingReplacements leaves no temporary file either, nor a changed target.
TEST(TextFile, OwnSignalHandlerRemovesTheTemporaryFiles)
{
    const fs::path dir = TempDir();
    {
        std::ofstream(dir / "b.book") << "old";
    }
    EXPECT_EXIT(
        {
            std::signal(SIGINT, EndAfterRemovingReplacements);
            TextFile first;
            TextFile second;
            if (first.OpenReplacing((dir / "b.book").c_str(), 1) &&
                second.OpenReplacing((dir / "new.txt").c_str(), 1)) {
                first.Write("new", 1, 3);
                std::raise(SIGINT);
            }
            std::exit(0);
        },
        testing::KilledBySignal(SIGINT), "");
    EXPECT_EQ(ReadAll(dir / "b.book"), "old");
    EXPECT_EQ(EntryCount(dir), 1);
    fs::remove_all(dir);
}

// A writer killed while it writes (SIGKILL: no handler runs) leaves its temporary file. The
// next write of the same target that holds the target's lock removes it; a temporary file
// still being written, those of other targets and files of other names stay, and a write that
// holds no lock removes nothing.
TEST(TextFile, LockedWriteRemovesWhatKilledWritersLeft)
{
    const std::string longName = std::string(250, 'n') + ".book";
    for (const std::string& book : {std::string("b.book"), longName}) {
        SCOPED_TRACE(book.size());
        const fs::path dir = TempDir();
        const std::vector<std::string> kept = {"c.book", "b.book.abcdef", "b.book.qbtmp-abc",
                                               "b.book.qbtmp-abcdefg", "b.book.qbtmp-abc.ef"};
        for (const std::string& name : kept) std::ofstream(dir / name) << "not ours";
        std::ofstream(dir / book) << "old";
        auto names = [&dir] {
            std::set<std::string> all;
            for (const auto& entry : fs::directory_iterator(dir))
                all.insert(entry.path().filename().string());
            return all;
        };
        for (const char* target : {book.c_str(), "c.book"}) {
            EXPECT_EXIT(
                {
                    TextFile f;
                    if (f.OpenReplacing((dir / target).c_str(), 1)) {
                        f.Write("half", 1, 4);
                        std::raise(SIGKILL);
                    }
                    std::exit(0);
                },
                testing::KilledBySignal(SIGKILL), "");
        }
        const std::set<std::string> withStale = names();
        ASSERT_EQ(withStale.size(), kept.size() + 3);

        TextFile live; // a write under way
        ASSERT_TRUE(live.OpenReplacing((dir / book).c_str(), 1));
        live.Write("live", 1, 4);
        EXPECT_TRUE(WriteThrough(dir / book, "unlocked"));
        EXPECT_EQ(names().size(), kept.size() + 4);

        EXPECT_TRUE(WriteThrough(dir / book, "locked", ReplaceOptions{false, true}));
        EXPECT_EQ(ReadAll(dir / book), "locked");
        std::set<std::string> left = names();
        EXPECT_EQ(left.size(), kept.size() + 3);
        EXPECT_TRUE(live.Commit()); // its file was not taken
        EXPECT_EQ(ReadAll(dir / book), "live");

        left = names();
        for (const std::string& name : kept) EXPECT_EQ(left.erase(name), 1u) << name;
        EXPECT_EQ(left.erase(book), 1u);
        // What stays is c.book's, which only a write of c.book may take.
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left.begin()->rfind("c.book.qbtmp-", 0), 0u) << *left.begin();
        EXPECT_EQ(withStale.count(*left.begin()), 1u);
        fs::remove_all(dir);
    }
}

// Reading a book or a compressed book: what is no regular file is named, and a FIFO does
// not make the open wait for a writer.
TEST(TextFile, OpenRegularNamesWhatIsNoFile)
{
    const fs::path dir = TempDir();
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    {
        std::ofstream(dir / "plain") << "bytes";
    }
    struct Case {
        fs::path name;
        const char* problem; // "" when it opens
    };
    const Case cases[] = {
        {dir / "plain", ""},
        {dir / "pipe", "Is a FIFO (named pipe), not a regular file"},
        {dir / "folder", "Is a directory"},
        {"/dev/zero", "Is a character device, not a regular file"},
        {dir / "missing", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFile f;
        String problem;
        testing::internal::CaptureStderr();
        EXPECT_EQ(f.OpenRegular(c.name.c_str(), problem), c.problem[0] == 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_STREQ(problem.c_str(), c.problem);
    }
    fs::remove_all(dir);
}

// Reads at an offset leave the stream where it is and stop at the end of the file; without a
// file, or before its start, they fail.
TEST(TextFile, ReadAtReadsWhereItIsToldAndStopsAtTheEnd)
{
    const fs::path dir = TempDir();
    {
        std::ofstream(dir / "plain") << "0123456789";
    }
    TextFile f;
    char buffer[16] = {};
    EXPECT_EQ(f.ReadAt(buffer, 4, 0), -1);
    String problem;
    ASSERT_TRUE(f.OpenRegular((dir / "plain").c_str(), problem));
    EXPECT_EQ(f.ReadAt(buffer, 4, 3), 4);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_EQ(f.ReadAt(buffer, 16, 7), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(f.ReadAt(buffer, 4, 10), 0);
    EXPECT_EQ(f.ReadAt(buffer, 4, -1), -1);
    EXPECT_EQ(f.Read(buffer, 1, 2), 2); // the stream is still at the start
    EXPECT_EQ(std::string(buffer, 2), "01");
    fs::remove_all(dir);
}
