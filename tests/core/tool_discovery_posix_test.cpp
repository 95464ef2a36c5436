/*
 * Runs the tool search against real files, links and permission bits on a POSIX host. Each fixture
 * test gets a temporary tree of its own and a context that points into it, adds files, links or
 * decoys, changes the context where needed and compares what the search returns. The program's
 * directory is tried first, then the working directory, then PATH, and the spelling of a result
 * tells where it was found: a bare name stands for the working directory. The last test does
 * without the fixture and checks a context read from the process itself, changing PATH for it.
 */
#include "tools/tool_discovery.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brenvik {
namespace {

namespace fs = std::filesystem;

// A fresh directory tree for one test: the program's directory "prog", the working
// directory "work" and two PATH directories "bin1" and "bin2".
class ToolSearch : public testing::Test {
protected:
    // Later steps depend on earlier ones here, since at() and write() need root_ and the four
    // directories.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "brenvik-tools-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the pattern must be a writable string and
        // afterwards holds the directory's real name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // The program's directory is compared after its links are resolved, so the tree's
        // own path must be resolved too.
        root_ = fs::canonical(pattern).string();
        for (const char* dir : {"prog", "work", "bin1", "bin2"}) {
            fs::create_directory(at(dir));
        }
        write("prog/brenvik", 0755);
        context_.program_path = at("prog/brenvik");
        context_.working_dir = at("work");
        context_.path_env = at("bin1") + ":" + at("bin2");
        // The style is set by hand, so a test can switch this host to the Windows rules.
        context_.style = PathStyle::Posix;
    }

    void TearDown() override {
        // With an error_code remove_all reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    std::string at(const std::string& relative) const { return root_ + "/" + relative; }

    // The mode is set by chmod after the write because the mode of a newly created file depends on
    // the umask.
    void write(const std::string& relative, mode_t mode) {
        std::ofstream(at(relative)) << "#!/bin/sh\nexit 0\n";
        ASSERT_EQ(::chmod(at(relative).c_str(), mode), 0) << relative;
    }

    void remove(const std::string& relative) { fs::remove(at(relative)); }

    // Absolute, free of links and without a slash at its end, so at() can join with "/" and
    // results compare equal as text.
    std::string root_;
    DiscoveryContext context_;
};

TEST_F(ToolSearch, ProgramDirectoryThroughLinks) {
    fs::create_directory(at("links"));
    fs::create_symlink(at("prog/brenvik"), at("links/brenvik"));
    // The relative target "prog" is read from the directory that holds the link, which is the
    // root.
    fs::create_directory_symlink("prog", at("progdir"));
    write("prog/chdman", 0644);
    // Decoys where an unresolved program path would look.
    write("links/chdman", 0644);

    struct Case {
        std::string program_path;
        std::string working_dir;
        std::string expected;
    };
    // The second case goes from work to links/brenvik, follows that link to prog/brenvik and so
    // searches prog. In the fourth case links/brenvik is the same link, but a bare name leads only
    // to the working directory, so the copy in links is the right answer and no decoy.
    const Case cases[] = {
        {at("links/brenvik"), at("work"), at("prog/chdman")},
        {"../links/brenvik", at("work"), at("prog/chdman")},
        {at("progdir/brenvik"), at("work"), at("prog/chdman")},
        // Started by a bare name: the working directory, made absolute, links resolved.
        {"brenvik", at("links"), at("links/chdman")},
        {"brenvik", at("progdir"), at("prog/chdman")},
    };
    for (const Case& c : cases) {
        context_.program_path = c.program_path;
        context_.working_dir = c.working_dir;
        EXPECT_EQ(find_tool("chdman", context_), c.expected)
            << c.program_path << " in " << c.working_dir;
    }
}

TEST_F(ToolSearch, ToolLinksAreKeptAndMustReachAFile) {
    fs::create_directory(at("real"));
    write("real/chdman-0.260", 0755);
    fs::create_symlink(at("real/chdman-0.260"), at("prog/chdman"));
    fs::create_symlink(at("real/chdman-0.260"), at("work/ziso"));
    // The dangling link stands in all three kinds of place, so accepting it in any one of them
    // would fail the test.
    fs::create_symlink(at("real/missing"), at("prog/maxcso"));
    fs::create_symlink(at("real/missing"), at("work/maxcso"));
    fs::create_symlink(at("real/missing"), at("bin1/maxcso"));
    fs::create_directory_symlink(at("real"), at("bin1/bin2iso"));
    // The result names the link itself and not real/chdman-0.260, which its target would give.
    EXPECT_EQ(find_tool("chdman", context_), at("prog/chdman"));
    EXPECT_EQ(find_tool("ziso", context_), "ziso");
    EXPECT_EQ(find_tool("maxcso", context_), std::nullopt);
    EXPECT_EQ(find_tool("bin2iso", context_), std::nullopt);
}

TEST_F(ToolSearch, OnlyThePathSearchWantsAnExecutable) {
    write("prog/chdman", 0644);
    write("work/ziso", 0644);
    write("bin1/maxcso", 0644);
    // The copy in bin1 cannot be executed and is passed over without ending the search, so the one
    // in bin2 is found.
    write("bin1/bin2iso", 0644);
    write("bin2/bin2iso", 0755);
    EXPECT_EQ(find_tool("chdman", context_), at("prog/chdman"));
    EXPECT_EQ(find_tool("ziso", context_), "ziso");
    EXPECT_EQ(find_tool("maxcso", context_), std::nullopt);
    EXPECT_EQ(find_tool("bin2iso", context_), at("bin2/bin2iso"));
}

// Calls the PATH search directly, so the files in work are reached only through an empty entry and
// not as a place of their own.
TEST_F(ToolSearch, PathEntriesInOrder) {
    write("work/chdman", 0755);
    write("work/ziso", 0644);
    write("bin2/ziso", 0755);
    write("bin2/maxcso", 0755);
    struct Case {
        std::string path_env;
        std::string name;
        std::optional<std::string> expected;
    };
    // A leading empty entry is appended to rather than put before a temporary: GCC 12 at -O3
    // warns of an overlapping copy in `":" + at(...)` that cannot happen (-Wrestrict).
    const std::string empty_then_bin2 = std::string(":").append(at("bin2"));
    // Joining tidies an entry but keeps its "..": "bin1//..//bin2/." with maxcso gives
    // "bin1/../bin2/maxcso", as dropping "bin1/.." would change the meaning if bin1 were a link.
    // With ";" between them the two directories form one entry that names no directory, so nothing
    // is found.
    const Case cases[] = {
        // An empty entry is the working directory, wherever it stands.
        {empty_then_bin2, "chdman", "chdman"},
        {at("bin1") + "::" + at("bin2"), "chdman", "chdman"},
        {at("bin1") + ":", "chdman", "chdman"},
        {at("bin2") + ":", "chdman", "chdman"},
        // ... but there, too, only an executable counts.
        {empty_then_bin2, "ziso", at("bin2/ziso")},
        {at("bin1") + ":" + at("bin1") + ":" + at("bin2"), "maxcso", at("bin2/maxcso")},
        {at("bin2") + ":" + at("bin2"), "maxcso", at("bin2/maxcso")},
        {at("bin1"), "maxcso", std::nullopt},
        {at("bin2") + "/", "maxcso", at("bin2/maxcso")},
        {at("bin1") + "//..//bin2/.", "maxcso", at("bin1/../bin2/maxcso")},
        // A relative entry stays relative to the working directory it was found in.
        {"../bin2", "maxcso", "../bin2/maxcso"},
        {at("bin1") + ";" + at("bin2"), "maxcso", std::nullopt},
    };
    for (const Case& c : cases) {
        context_.path_env = c.path_env;
        EXPECT_EQ(find_on_search_path(c.name, context_), c.expected)
            << c.name << " along " << c.path_env;
    }
}

// Windows rules applied to a POSIX file system: names get ".exe", PATH splits at ";" outside
// quotes, and mode 0644 is enough even along PATH.
TEST_F(ToolSearch, WindowsStyleNamesSplittingAndNoExecutableBit) {
    fs::create_directory(at("Program Files"));
    fs::create_directory(at("odd;dir"));
    write("Program Files/chdman.exe", 0644);
    write("odd;dir/maxcso.exe", 0644);
    write("work/ziso.exe", 0644);
    // Neither of these may count for bin2iso: the file lacks ".exe", and the entry in bin1 with
    // the right name is a directory.
    write("bin2/bin2iso", 0755);
    fs::create_directory(at("bin1/bin2iso.exe"));
    context_.style = PathStyle::Windows;
    context_.program_path = at("prog/brenvik.exe");
    context_.path_env =
        at("bin1") + ";\"" + at("Program Files") + "\";;\"" + at("odd;dir") + "\";" + at("bin2");
    // The tree is built with "/", while results in the Windows style come back with backslashes.
    const auto windows_form = [](std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    };
    const std::vector<std::string> expected = {
        "Tool detection results:",
        "  [OK]   chdman: " + windows_form(at("Program Files/chdman.exe")),
        "  [OK]   ziso: ziso.exe",
        "  [OK]   maxcso: " + windows_form(at("odd;dir/maxcso.exe")),
        "  [MISS] bin2iso: not found",
    };
    EXPECT_EQ(detection_report(discover_tools(context_)), expected);

    // Written only after the report, because the program's directory comes first and this copy
    // would have hidden the one in "Program Files".
    write("prog/chdman.exe", 0644);
    EXPECT_EQ(find_tool("chdman.exe", context_), windows_form(at("prog/chdman.exe")));
}

TEST(CurrentDiscoveryContext, ReadsTheProcess) {
    const char* saved = std::getenv("PATH");
    // Copied at once, since setenv and unsetenv may invalidate the pointer that getenv returned.
    const std::optional<std::string> saved_path =
        saved ? std::optional<std::string>(saved) : std::nullopt;

    // The empty entry in the middle shows that the value is taken over whole, without splitting.
    ASSERT_EQ(::setenv("PATH", "/x/bin::/y", 1), 0);
    DiscoveryContext context = current_discovery_context("./brenvik");
    EXPECT_EQ(context.program_path, "./brenvik");
    EXPECT_EQ(context.working_dir, fs::current_path().string());
    EXPECT_EQ(context.path_env, "/x/bin::/y");
    EXPECT_EQ(context.style, PathStyle::Posix);

    // An unset PATH has to come out as no value, which differs from an empty one: by the POSIX
    // rules an empty PATH still names the working directory.
    ASSERT_EQ(::unsetenv("PATH"), 0);
    context = current_discovery_context("brenvik");
    EXPECT_EQ(context.path_env, std::nullopt);

    // If PATH was unset at the start, the unsetenv above has already restored that state.
    if (saved_path) {
        ::setenv("PATH", saved_path->c_str(), 1);
    }
}

} // namespace
} // namespace brenvik
