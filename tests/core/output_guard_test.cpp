#include "process/output_guard.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace brenvik {
namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// A fresh directory holding real/sub/, the file real/existing.chd and, where the system
// lets anyone make one, the symbolic link link -> real/sub. Its own path is canonical, so
// that a key falling back to the lexical form matches a resolved one.
class OutputGuardKey : public testing::Test {
protected:
    void SetUp() override {
        const fs::path temp = fs::temp_directory_path();
        fs::path fresh;
        for (unsigned serial = 0; fresh.empty(); ++serial) {
            const fs::path candidate = temp / ("brenvik-guard-" + std::to_string(serial));
            if (fs::create_directory(candidate)) {
                fresh = candidate;
            }
        }
        base_ = fs::canonical(fresh);
        fs::create_directories(base_ / "real" / "sub");
        std::ofstream(base_ / "real" / "existing.chd") << "CHD";
#ifndef _WIN32
        fs::create_directory_symlink(base_ / "real" / "sub", base_ / "link");
#endif
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }

    // `relative` is taken below the directory, with "/" between its parts.
    std::string key(const std::string& relative, NameCase name_case) const {
        return output_guard_key(utf8(base_) + "/" + relative, name_case);
    }

    fs::path base_;
};

struct KeyCase {
    const char* what;
    std::string a;
    std::string b;
    bool same_when_sensitive;
    bool same_when_insensitive;
};

const std::string TOO_LONG_NAME(300, 'a');

const KeyCase KEY_CASES[] = {
    {"redundant separators and dots", "real/./sub//x.chd", "real/sub/x.chd", true, true},
    {"'..' between existing directories", "real/sub/../x.chd", "real/x.chd", true, true},
    {"an output that exists already", "real/sub/../existing.chd", "real/existing.chd", true, true},
    {"a directory that does not exist", "missing/deeper/../x.chd", "missing/x.chd", true, true},
    {"a file where a directory should be", "real/existing.chd/x.chd",
     "real/sub/../existing.chd/x.chd", true, true},
    {"a name the system refuses to look up", "real/" + TOO_LONG_NAME + "/../x.chd", "real/x.chd",
     true, true},
    {"other directories", "real/x.chd", "real/sub/x.chd", false, false},
    {"other names", "real/x.chd", "real/y.chd", false, false},
    {"case of the file name", "real/X.CHD", "real/x.chd", false, true},
    {"case of a directory", "Missing/x.chd", "missing/x.chd", false, true},
    {"Latin-1 letters", "real/\u00dcmlaut.chd", "real/\u00fcmlaut.chd", false, true},
    {"signs between Latin-1 letters", "real/a\u00d7b.chd", "real/a\u00f7b.chd", false, false},
    {"Latin Extended-A pair", "real/\u0154.chd", "real/\u0155.chd", false, true},
    {"Latin Extended-A pairs from an odd code point", "real/\u017dlu\u0164.chd",
     "real/\u017elu\u0165.chd", false, true},
    {"Latin Extended-A neighbours", "real/\u0155.chd", "real/\u0156.chd", false, false},
    {"Y with diaeresis", "real/\u0178.chd", "real/\u00ff.chd", false, true},
    {"capital sharp s", "real/\u1e9e.chd", "real/\u00df.chd", false, true},
    {"Greek with final sigma", "real/\u03a9\u0386\u03a3.chd", "real/\u03c9\u03ac\u03c2.chd", false,
     true},
    {"Cyrillic", "real/\u0414\u0401.chd", "real/\u0434\u0451.chd", false, true},
    {"bytes that are not UTF-8", "real/A\xff.chd", "real/a\xff.chd", false, true},
// Windows lets only privileged users make symbolic links.
#ifndef _WIN32
    {"a linked directory", "link/x.chd", "real/sub/x.chd", true, true},
    {"'..' after a link, resolved physically", "link/../x.chd", "real/x.chd", true, true},
    {"'..' after a link, not lexically", "link/../x.chd", "x.chd", false, false},
    {"a missing directory after a link", "link/missing/../x.chd", "real/sub/x.chd", true, true},
#endif
};

TEST_F(OutputGuardKey, SameFileOrNot) {
    for (const KeyCase& c : KEY_CASES) {
        EXPECT_EQ(key(c.a, NameCase::Sensitive) == key(c.b, NameCase::Sensitive),
                  c.same_when_sensitive)
            << c.what << ": " << key(c.a, NameCase::Sensitive) << " | "
            << key(c.b, NameCase::Sensitive);
        EXPECT_EQ(key(c.a, NameCase::Insensitive) == key(c.b, NameCase::Insensitive),
                  c.same_when_insensitive)
            << c.what << ": " << key(c.a, NameCase::Insensitive) << " | "
            << key(c.b, NameCase::Insensitive);
    }
}

TEST_F(OutputGuardKey, IsTheResolvedDirectoryAndTheNameAsGiven) {
    const std::string expected = utf8(base_ / "real" / "New.chd");
    EXPECT_EQ(key("real/sub/../New.chd", NameCase::Sensitive), expected);
    const std::string folded = key("real/sub/../New.chd", NameCase::Insensitive);
    EXPECT_EQ(folded.size(), expected.size()) << folded;
    EXPECT_TRUE(folded.ends_with(utf8(fs::path("real") / "new.chd"))) << folded;
}

#ifndef _WIN32
// A run must find its own key again when it ends, after the tool has created the file the
// output's name links to.
TEST_F(OutputGuardKey, StaysWhenTheToolCreatesTheFileBehindALinkedName) {
    fs::create_symlink("../made.chd", base_ / "real" / "sub" / "pending.chd");
    const std::string before = key("real/sub/pending.chd", NameCase::Sensitive);
    std::ofstream(base_ / "real" / "made.chd") << "CHD";
    EXPECT_EQ(key("real/sub/pending.chd", NameCase::Sensitive), before);
}
#endif

TEST_F(OutputGuardKey, RelativePathsAreTakenAgainstTheWorkingDirectory) {
    const fs::path previous = fs::current_path();
    fs::current_path(base_ / "real");
    const std::string bare = output_guard_key("x.chd", NameCase::Sensitive);
    const std::string dotted = output_guard_key("sub/../x.chd", NameCase::Sensitive);
    fs::current_path(previous);
    const std::string expected = key("real/x.chd", NameCase::Sensitive);
    EXPECT_EQ(bare, expected);
    EXPECT_EQ(dotted, expected);
}

bool being_written(const OutputClaimResult& result) {
    return std::holds_alternative<OutputBeingWritten>(result);
}

// One guard is one instance of the program; a second guard plays another instance, which
// learns of the first one's outputs through their locks alone.
TEST_F(OutputGuardKey, ClaimsKeepToolsOffAnOutputUntilTheRunHasEnded) {
    OutputGuard guard;
    OutputGuard other_instance;
    const std::string output = utf8(base_ / "real" / "game.chd");

    OutputClaimResult first = guard.claim(output);
    ASSERT_TRUE(std::holds_alternative<OutputClaim>(first));
    OutputClaim& claim = std::get<OutputClaim>(first);
    EXPECT_EQ(claim.key, output_guard_key(output));
    EXPECT_TRUE(being_written(guard.claim(utf8(base_ / "real" / "sub" / ".." / "game.chd"))))
        << "the same output, spelt otherwise";
    EXPECT_TRUE(being_written(other_instance.claim(output)));
    EXPECT_TRUE(std::holds_alternative<OutputClaim>(guard.claim(utf8(base_ / "real" / "x.chd"))))
        << "another output";

    // The run takes the lock with it and lets go of it when its tool ends; the window hears of
    // the end a little later, and until then the output stays taken here.
    guard.run_started(claim.key);
    { const OutputLock run_lock = std::move(claim.lock); }
    EXPECT_TRUE(being_written(guard.claim(output)));
    EXPECT_TRUE(std::holds_alternative<OutputClaim>(other_instance.claim(output)));

    guard.run_ended(claim.key);
    EXPECT_TRUE(std::holds_alternative<OutputClaim>(guard.claim(output)));
}

TEST_F(OutputGuardKey, AClaimDroppedUnusedFreesTheOutput) {
    OutputGuard guard;
    const std::string output = utf8(base_ / "real" / "game.chd");
    { const OutputClaimResult asked = guard.claim(output); }
    EXPECT_TRUE(std::holds_alternative<OutputClaim>(guard.claim(output)));
}

} // namespace
} // namespace brenvik
