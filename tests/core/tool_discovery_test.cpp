/*
 * Checks the order and the rules of the tool search on whichever platform runs the tests, with
 * file names, separators and path style taken from that platform. The fixture builds a program
 * directory, a working directory and two PATH directories; each test places files or directories
 * there and compares the path found, or the whole detection report. A hit in the working directory
 * is reported as the bare name, other hits as full paths, so the expected text also proves which
 * place won.
 */
#include "support/temp_tree.h"
#include "tools/tool_discovery.h"
#include "tools/tool_names.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace brenvik {
namespace {

// The program's file name and a tool's, as this platform spells them.
const std::string PROGRAM = _tool_name("brenvik");
const std::string CHDMAN = _tool_name(KEY_CHDMAN);
const std::string ZISO = _tool_name(KEY_ZISO);
const std::string MAXCSO = _tool_name(KEY_MAXCSO);

// The program's directory "prog", the working directory "work" and two PATH directories,
// the second with a blank and letters outside Latin-1 in its name.
class ToolSearchOnDisk : public testing::Test {
protected:
    // UTF-8 bytes, as TempTree takes and returns its paths as UTF-8 text.
    static constexpr std::string_view SECOND_BIN = "bin \xC3\xA4\xE6\x97\xA5";

    void SetUp() override {
        // TempTree notes a failure without stopping the test, so this stops it before paths are
        // built on an empty root.
        ASSERT_FALSE(tree_.root().empty());
        for (const std::string_view dir : {std::string_view("prog"), std::string_view("work"),
                                           std::string_view("bin1"), SECOND_BIN}) {
            tree_.make_dir(dir);
        }
        // The last argument adds the executable bits; the size of 0 is enough because the search
        // runs nothing.
        tree_.write("prog/" + PROGRAM, 0, true);
        context_.program_path = tree_.at("prog/" + PROGRAM);
        context_.working_dir = tree_.at("work");
        context_.path_env = tree_.at("bin1") + (IS_WINDOWS ? ";" : ":") + tree_.at(SECOND_BIN);
        context_.style = native_path_style();
    }

    std::string in_second_bin(const std::string& name) const {
        return std::string(SECOND_BIN) + "/" + name;
    }

    TempTree tree_{"brenvik tools "};
    DiscoveryContext context_;
};

TEST_F(ToolSearchOnDisk, EachPlaceWinsInItsTurn) {
    const std::string copies[] = {"prog/" + CHDMAN, "work/" + CHDMAN, "bin1/" + CHDMAN,
                                  in_second_bin(CHDMAN)};
    // In the order of the search, so copies[i] is the winner once all copies before it are gone.
    const std::string expected[] = {tree_.at(copies[0]), CHDMAN, tree_.at(copies[2]),
                                    tree_.at(copies[3])};
    for (const std::string& copy : copies) {
        tree_.write(copy, 0, true);
    }
    // Removing each winner uncovers the next place: prog, work, bin1, then the second PATH
    // directory, and after four rounds nothing is left.
    for (std::size_t i = 0; i < std::size(copies); ++i) {
        EXPECT_EQ(find_tool(CHDMAN, context_), expected[i]) << "with " << copies[i];
        tree_.remove(copies[i]);
    }
    EXPECT_EQ(find_tool(CHDMAN, context_), std::nullopt);
}

TEST_F(ToolSearchOnDisk, ProgramDirectoryFromHowTheProgramWasStarted) {
    tree_.write("prog/" + CHDMAN);
    struct Case {
        std::string program_path;
        std::string working_dir;
    };
    // All of these lead to prog, so one expected path serves every case. For example "../prog/"
    // from work and "./prog//" from the root both name it.
    std::vector<Case> cases = {
        {tree_.at("prog/" + PROGRAM), tree_.at("work")},
        {"../prog/" + PROGRAM, tree_.at("work")},
        {"./prog//" + PROGRAM, tree_.root()},
        // A program path that names no file still names its directory.
        {"../prog/" + _tool_name("gone"), tree_.at("work")},
        // Started by a bare name: the working directory, made absolute.
        {PROGRAM, tree_.at("prog")},
    };
    // Only Windows takes a backslash as a separator; on POSIX it would be part of the file name.
    if constexpr (IS_WINDOWS) {
        cases.push_back({"..\\prog\\" + PROGRAM, tree_.at("work")});
        cases.push_back({".\\prog\\\\" + PROGRAM, tree_.root()});
        cases.push_back({"..\\prog\\" + _tool_name("gone"), tree_.at("work")});
    }
    for (const Case& c : cases) {
        context_.program_path = c.program_path;
        context_.working_dir = c.working_dir;
        EXPECT_EQ(find_tool(CHDMAN, context_), tree_.at("prog/" + CHDMAN))
            << c.program_path << " in " << c.working_dir;
    }
}

TEST_F(ToolSearchOnDisk, BareProgramNameMakesWorkingDirectoryTheFirstPlace) {
    tree_.write("work/" + ZISO);
    // With a bare name work serves as the program's directory too, and being first there it yields
    // the full path instead of the bare ZISO.
    context_.program_path = PROGRAM;
    EXPECT_EQ(find_tool(ZISO, context_), tree_.at("work/" + ZISO));
}

TEST_F(ToolSearchOnDisk, DirectoriesNeverCount) {
    for (const std::string& dir : {"prog/" + ZISO, "work/" + ZISO, "bin1/" + ZISO}) {
        tree_.make_dir(dir);
    }
    EXPECT_EQ(find_tool(ZISO, context_), std::nullopt);
    // A real file in the last place is still found, so the directories of that name are skipped
    // and do not end the search.
    tree_.write(in_second_bin(ZISO), 0, true);
    EXPECT_EQ(find_tool(ZISO, context_), tree_.at(in_second_bin(ZISO)));
}

TEST_F(ToolSearchOnDisk, UnsetPathLeavesTheFirstTwoPlaces) {
    // Executable, so only the missing PATH can be the reason that it is not found.
    tree_.write("bin1/" + CHDMAN, 0, true);
    tree_.write("work/" + ZISO);
    context_.path_env = std::nullopt;
    EXPECT_EQ(find_tool(CHDMAN, context_), std::nullopt);
    EXPECT_EQ(find_tool(ZISO, context_), ZISO);
}

TEST_F(ToolSearchOnDisk, DetectionReportOfAMixedSearch) {
    tree_.write("prog/" + CHDMAN);
    tree_.write("work/" + ZISO);
    // Not found along PATH: on POSIX not executable, on Windows not named with ".exe".
    tree_.write("bin1/maxcso");
    // Executable and correctly named, so the search moves past bin1 to this copy.
    tree_.write(in_second_bin(MAXCSO), 0, true);
    // A directory with the tool's name in the working directory must leave bin2iso missing.
    tree_.make_dir("work/" + _tool_name(KEY_BIN2ISO));
    const std::vector<std::string> expected = {
        "Tool detection results:",     "  [OK]   chdman: " + tree_.at("prog/" + CHDMAN),
        "  [OK]   ziso: " + ZISO,      "  [OK]   maxcso: " + tree_.at(in_second_bin(MAXCSO)),
        "  [MISS] bin2iso: not found",
    };
    EXPECT_EQ(detection_report(discover_tools(context_)), expected);
}

TEST_F(ToolSearchOnDisk, NothingFoundAnywhere) {
    // Only the program's own file is in the tree; the report still has a line for each tool, in
    // its fixed order.
    const std::vector<std::string> expected = {
        "Tool detection results:",    "  [MISS] chdman: not found",  "  [MISS] ziso: not found",
        "  [MISS] maxcso: not found", "  [MISS] bin2iso: not found",
    };
    EXPECT_EQ(detection_report(discover_tools(context_)), expected);
}

} // namespace
} // namespace brenvik
