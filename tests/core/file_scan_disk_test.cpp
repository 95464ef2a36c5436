/*
 * Runs the real directory scan on a temporary tree and compares its description, a single line of
 * text. The fixture owns the tree, each test fills it, and byte_order gives the rows a known
 * order. Relative and missing directories are covered.
 */
#include "browser/file_scan.h"
#include "support/scan_description.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

namespace brenvik {
namespace {

// Byte order: the names here are ASCII, and the real order has tests of its own.
std::vector<std::size_t> byte_order(const std::vector<std::string>& names) {
    // The result holds positions, not names: for "b" and "a" it is 1, 0.
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    return order;
}

// The system's scan against a real directory, the same on every platform.
class ScanOnDisk : public testing::Test {
protected:
    // A fatal failure here skips the test body, so no path is built on an empty root.
    void SetUp() override { ASSERT_FALSE(tree_.root().empty()); }

    TempTree tree_{"brenvik scan "};
};

TEST_F(ScanOnDisk, EmptyTextListsTheWorkingDirectoryByBareNames) {
    tree_.make_dir("here");
    tree_.write("here/b.iso", 2048);
    tree_.write("here/a.cue", 10);
    tree_.write("notes.txt");
    std::vector<std::string> texts = {"", ".", "./", ".//."};
    if constexpr (IS_WINDOWS) {
        texts.push_back(".\\");
    }
    const WorkingDirectory here(tree_.native("here"));
    for (const std::string& text : texts) {
        EXPECT_EQ(describe(scan_directory(text, byte_order)), "rows: a.cue b.iso")
            << "text: '" << text << "'";
    }
    // The parent holds only notes.txt and a directory, so the listing succeeds with no rows.
    EXPECT_EQ(describe(scan_directory("..", byte_order)), "rows:");
}

TEST_F(ScanOnDisk, MissingDirectoriesAreNotFound) {
    tree_.write("file.iso", 1);
    struct Case {
        std::string text;
        std::string path_text;
    };
    // The reported path loses its trailing slashes, and a file given as the directory counts as
    // not found.
    const Case cases[] = {
        {tree_.root() + "/missing//", tree_.at("missing")},
        {tree_.at("file.iso"), tree_.at("file.iso")},
        {tree_.at("file.iso") + "/", tree_.at("file.iso")},
        // Blanks belong to the name: nothing is trimmed.
        {" " + tree_.root(), " " + tree_.root()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(scan_directory(c.text, byte_order)), "not found: " + c.path_text)
            << "text: '" << c.text << "'";
    }
}

} // namespace
} // namespace brenvik
