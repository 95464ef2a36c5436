/*
 * Tests the directory scan on a real POSIX file system: which entries become rows, how names and
 * sizes turn into text, how often the reader is asked, and what is reported for missing or refused
 * directories. The ScanDir fixture owns one temporary directory per test, and small helpers fill
 * it before scan_directory runs with ascii_order as its ordering. Permission tests run the scan in
 * a forked child that returns its description through a pipe. The locale test changes process-wide
 * state and puts it back at the end.
 */
#include "browser/directory_reader.h"
#include "browser/file_scan.h"
#include "support/counting_reader.h"
#include "support/scan_description.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <locale>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <variant>
#include <vector>

// POSIX leaves this declaration to the program. It hands the current environment to the spawned
// localedef.
extern char** environ;

namespace brenvik {
namespace {

// ASCII lower case, then bytes: enough to give the ASCII names of these tests a known
// order without ICU, which the tests of the real order cover.
std::vector<std::size_t> ascii_order(const std::vector<std::string>& names) {
    // The parameter is a copy, so lowering it leaves the caller's names untouched. With this key
    // "b.cue" sorts before "Game.ISO"; in plain byte order the capital G would come first.
    const auto key = [](std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return text;
    };
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Names that differ only in case have equal keys, and the stable sort keeps them in the order
    // they were given.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return key(names[a]) < key(names[b]); });
    return order;
}

void write_file(const std::string& path, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    // Sets the length without writing any data, which makes the 700 MB file of a later test quick
    // to create.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << path;
    ::close(fd);
}

void make_dir(const std::string& path) {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}

// The target is stored as text and need not exist. A relative target is resolved from the link's
// own directory.
void make_link(const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// A fresh directory under the test temporary directory, removed afterwards; it is open to
// every user so that a scan without privileges can reach inside it.
class ScanDir : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "brenvik_scan_XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs the writable buffer, and the
        // final name is read back from the same string.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base = pattern;
        // mkdtemp creates the directory for its owner alone, which would shut out the unprivileged
        // child.
        ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    }

    void TearDown() override {
        // A test may leave directories with mode 0, which an ordinary user can neither list nor
        // empty. This walk restores access from the top down: each directory is opened up before
        // it is listed, since its children cannot be reached earlier.
        std::vector<std::string> to_open = {base};
        while (!to_open.empty()) {
            const std::string dir = to_open.back();
            to_open.pop_back();
            ::chmod(dir.c_str(), 0755);
            const ListResult listed = system_directory_reader().list(dir);
            if (const auto* entries = std::get_if<std::vector<ListedEntry>>(&listed)) {
                for (const ListedEntry& entry : *entries) {
                    struct stat info {};
                    const std::string path = dir + "/" + entry.name;
                    // lstat looks at the link itself, so a link to a directory is not followed and
                    // the walk stays inside the tree.
                    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                        to_open.push_back(path);
                    }
                }
            }
        }
        // With an error code remove_all does not throw on a file system error, so failed cleanup
        // does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }

    std::string path(const std::string& name) const { return base + "/" + name; }

    std::string base;
};

TEST_F(ScanDir, ListsRegularImageFilesOnly) {
    write_file(path("Game.ISO"), 1280);
    write_file(path("b.cue"), 0);
    write_file(path(".game.iso"), 1024);
    // None of these has a name followed by exactly .iso or .cue: ".iso" is nothing but the suffix,
    // and "x.iso " ends in a blank.
    for (const char* name :
         {".iso", "..iso", "track.iso.bak", "a.iso.", "x.iso ", "notes.txt", "image.bin"}) {
        write_file(path(name), 1);
    }
    make_dir(path("x.iso"));
    make_dir(path("sub"));
    write_file(path("sub/inner.iso"), 1);
    // The link's own name decides, and the size is the target's.
    write_file(path("target.bin"), 700u * 1024 * 1024);
    make_link("target.bin", path("disc.iso"));
    // Both this link and the next have a fitting name but do not lead to a regular file: one leads
    // nowhere, the other to a directory.
    make_link("missing.iso", path("broken.iso"));
    make_link("sub", path("folder.iso"));

    // The extra "//./" must vanish from the row ids, which are compared with plain base paths
    // below.
    const ScanResult result = scan_directory(base + "//./", ascii_order);
    ASSERT_TRUE(std::holds_alternative<ScanListing>(result)) << describe(result);
    const auto& rows = std::get<ScanListing>(result).rows;
    // 1280 bytes are exactly 1.25 KB and must show as 1.2, not 1.3. The row disc.iso shows the
    // target's 700 MB, not the length of the link.
    const std::vector<std::vector<std::string>> expected = {
        {".game.iso", "1.0 KB", ".ISO"},
        {"b.cue", "0.0 B", ".CUE"},
        {"disc.iso", "700.0 MB", ".ISO"},
        {"Game.ISO", "1.2 KB", ".ISO"},
    };
    ASSERT_EQ(rows.size(), expected.size()) << describe(result);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, path(expected[i][0]));
        EXPECT_EQ(rows[i].name, expected[i][0]);
        EXPECT_EQ(rows[i].display_name, expected[i][0]);
        EXPECT_EQ(rows[i].size_text, expected[i][1]);
        EXPECT_EQ(rows[i].type_text, expected[i][2]);
    }
}

// Names are taken byte for byte: nothing is quoted, expanded or decoded on the way to the
// row id.
TEST_F(ScanDir, KeepsUnusualNamesExactly) {
    const std::vector<std::string> names = {
        "-leading.iso",    " blank first.iso",
        "$(x).iso",        "it's \"quoted\".iso",
        "new\nline.iso",   "~home.cue",
        "*?[a].iso",       "back\\slash.iso",
        "\xCE\xA9.iso",    "\xE6\x97\xA5\xE6\x9C\xAC.cue",
        "bad\xFF\xFE.iso",
    };
    for (const std::string& name : names) {
        write_file(path(name), 1);
    }
    const ScanResult result = scan_directory(base, ascii_order);
    ASSERT_TRUE(std::holds_alternative<ScanListing>(result)) << describe(result);
    const auto& rows = std::get<ScanListing>(result).rows;
    ASSERT_EQ(rows.size(), names.size()) << describe(result);
    for (const FileRow& row : rows) {
        EXPECT_EQ(row.id, path(row.name));
        EXPECT_NE(std::find(names.begin(), names.end(), row.name), names.end()) << row.name;
        // Looking the file up through the row id proves that the id still names the real file,
        // whatever characters it holds.
        struct stat info {};
        EXPECT_EQ(::stat(row.id.c_str(), &info), 0) << row.id;
    }
    const auto bad = std::find_if(rows.begin(), rows.end(),
                                  [](const FileRow& row) { return row.name == "bad\xFF\xFE.iso"; });
    ASSERT_NE(bad, rows.end());
    // Only the display name is made valid UTF-8: each of the two bad bytes becomes one U+FFFD,
    // while name and id keep the original bytes.
    EXPECT_EQ(bad->display_name, "bad\xEF\xBF\xBD\xEF\xBF\xBD.iso");
}

TEST_F(ScanDir, DanglingLinkIsNotFound) {
    // The link itself exists but its target does not, and the scan must treat that like a missing
    // directory.
    make_link("missing", path("dangling"));
    EXPECT_EQ(describe(scan_directory(path("dangling"), ascii_order)),
              "not found: " + path("dangling"));
}

TEST_F(ScanDir, ExaminesEachEntryOnceAndEachRowOnceMore) {
    write_file(path("a.iso"), 1);
    write_file(path("b.cue"), 1);
    make_dir(path("c.iso"));
    make_link("none", path("d.iso"));
    write_file(path("e.txt"), 1);
    const CountingReader reader;
    const ScanResult result = scan_directory(base, ascii_order, reader);
    EXPECT_EQ(describe(result), "rows: " + path("a.iso") + " " + path("b.cue"));
    // e.txt is absent because its name rules it out before the reader is asked. c.iso and d.iso
    // pass by name, are examined once and then dropped, so the size list below has only the two
    // rows.
    EXPECT_EQ(reader.checked, (std::vector<std::string>{path("a.iso"), path("b.cue"), path("c.iso"),
                                                        path("d.iso")}));
    EXPECT_EQ(reader.sized, (std::vector<std::string>{path("a.iso"), path("b.cue")}));
}

// Runs `scan` in a child process. Run as root, the child first drops to the unprivileged
// user "nobody", because root is never refused and the refusals would go untested.
std::string scan_unprivileged(const std::string& dir_text) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return "pipe failed";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string text;
        // The order matters: groups and group id can be changed only while the process is still
        // root, so the user id goes last.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            text = "could not drop privileges";
        } else {
            text = describe(scan_directory(dir_text, ascii_order));
        }
        // The child reports success only if the whole text was written. It leaves through _exit,
        // so the exit handlers and buffered output inherited from the test program do not run
        // twice.
        const auto written = ::write(fds[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    // The parent has closed its own write end by now, or read would never reach the end of the
    // data. Reading comes before waiting, so a child with a long text cannot block on a full pipe.
    // A read interrupted by a signal is tried again.
    for (;;) {
        const auto got = ::read(fds[0], buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    // A failed fork is tested first, because waitpid with -1 would wait for any child at all.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return "child failed: " + text;
    }
    return text;
}

TEST_F(ScanDir, RefusedListingAndUnexaminableDirectory) {
    make_dir(path("locked"));
    write_file(path("locked/game.iso"), 1);
    make_dir(path("closed"));
    make_dir(path("closed/inner"));
    make_dir(path("open"));
    write_file(path("open/game.iso"), 1);
    // The modes are taken away only after the contents exist, since nothing could be created
    // inside afterwards without root.
    ASSERT_EQ(::chmod(path("locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod(path("closed").c_str(), 0), 0);

    // A control case: it shows that the child can reach the tree, so the two results below come
    // from the modes alone.
    EXPECT_EQ(scan_unprivileged(path("open")), "rows: " + path("open/game.iso"));
    EXPECT_EQ(scan_unprivileged(path("locked") + "/"), "permission denied: " + path("locked"));
    // Here the parent directory blocks the lookup, so inner cannot even be examined. That is
    // reported as not found, unlike a directory that is seen but refuses its listing.
    EXPECT_EQ(scan_unprivileged(path("closed/inner")), "not found: " + path("closed/inner"));
}

// Compiles a German locale into `dir` with localedef, so that the test does not depend on
// the locales the machine happens to have installed.
bool build_german_locale(const std::string& dir) {
    std::string target = dir + "/de_DE.UTF-8";
    // The argument vector needs pointers to writable characters, so the strings are kept in an
    // array that outlives the call.
    std::string args[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                    args[4].data(), args[5].data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "localedef", nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    int status = 0;
    // A successful spawn says only that a process started; the exit status tells whether the
    // locale was built.
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A decimal comma for streams, as a German locale would give them.
class CommaPoint final : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
};

TEST_F(ScanDir, SizeTextIgnoresTheLocale) {
    const char* name = "de_DE.UTF-8";
    if (std::setlocale(LC_ALL, name) == nullptr) {
        ASSERT_TRUE(build_german_locale(base)) << "localedef could not build " << name;
        // LOCPATH must be set before the second setlocale call, which then finds the locale just
        // built in this directory.
        ASSERT_EQ(::setenv("LOCPATH", base.c_str(), 1), 0);
        ASSERT_NE(std::setlocale(LC_ALL, name), nullptr);
    }
    // The C and C++ libraries keep separate locales, so both are given a decimal comma. The new
    // std::locale takes ownership of the facet and deletes it when it is no longer used.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    // Proves that the decimal comma really is in effect for the C library; streams take
    // theirs from the global locale.
    EXPECT_EQ(*std::localeconv()->decimal_point, ',');
    EXPECT_EQ(human_size(1280), "1.2 KB");
    EXPECT_EQ(human_size(700u * 1024 * 1024), "700.0 MB");
    // The locale belongs to the whole process, so later tests would otherwise see the comma.
    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
}

} // namespace
} // namespace brenvik
