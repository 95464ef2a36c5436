#include "base/ascii_case.h"
#include "base/platform.h"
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

// The key, where one could be made; where not, the test fails.
std::string key_text(const OutputGuardKeyResult& result) {
    if (const auto* failure = std::get_if<CaseFoldFailure>(&result)) {
        ADD_FAILURE() << "no key: " << failure->description;
        return {};
    }
    return std::get<std::string>(result);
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
        return key_text(output_guard_key(utf8(base_) + "/" + relative, name_case));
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
    {"bytes that are not UTF-8", "real/A\xff.chd", "real/a\xff.chd", false, true},
    // The three bytes of an unpaired surrogate, which a name on Windows may hold (in WTF-8).
    {"an unpaired surrogate after '..'", "real/sub/../a\xED\xA0\x80.chd", "real/a\xED\xA0\x80.chd",
     true, true},
    {"an unpaired surrogate and U+FFFD", "real/a\xED\xA0\x80.chd", "real/a\uFFFD.chd", false,
     false},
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

// Two spellings of a file name, and whether a guard that ignores case takes them for one
// output: on Windows by the system's upper-casing, which keeps "ß", final sigma and long s
// apart as NTFS does; elsewhere by Unicode's full case folding, as APFS compares names. Where
// the upper-casing knows letters that a volume's own table does not (Deseret always), it
// takes two files for one output, which is the safe way round.
struct CasePair {
    const char* what;
    std::string a;
    std::string b;
    bool same_on_windows;
    bool same_elsewhere;
};

const CasePair CASE_PAIRS[] = {
    {"Latin-1 letters", "\u00dcmlaut", "\u00fcmlaut", true, true},
    {"signs between Latin-1 letters", "a\u00d7b", "a\u00f7b", false, false},
    {"Latin Extended-A pair", "\u0154", "\u0155", true, true},
    {"Latin Extended-A pairs from an odd code point", "\u017dlu\u0164", "\u017elu\u0165", true,
     true},
    {"Latin Extended-A neighbours", "\u0155", "\u0156", false, false},
    {"Y with diaeresis", "\u0178", "\u00ff", true, true},
    {"dotless i is not I", "\u0131", "I", false, false},
    {"long s", "\u017f", "s", false, true},
    {"sharp s and double s", "stra\u00dfe", "STRASSE", false, true},
    {"capital and small sharp s", "\u1e9e", "\u00df", false, true},
    {"Greek", "\u03a9\u0386\u03a3\u0391", "\u03c9\u03ac\u03c3\u03b1", true, true},
    {"Greek final sigma", "\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2", false, true},
    {"Cyrillic", "\u0414\u0401", "\u0434\u0451", true, true},
    {"Armenian", "\u0540\u0531\u0545", "\u0570\u0561\u0575", true, true},
    {"Georgian Mtavruli and Mkhedruli", "\u1ca5\u1c90\u1ca0\u1c97\u1ca3\u1c9a\u1c98",
     "\u10e5\u10d0\u10e0\u10d7\u10e3\u10da\u10d8", true, true},
    {"Georgian Asomtavruli and Nuskhuri", "\u10a0\u10c5", "\u2d00\u2d25", true, true},
    {"Georgian Mkhedruli is not Nuskhuri", "\u10d0", "\u2d00", false, false},
    {"Cherokee", "\u13e3\u13b3\u13a9", "\uabb3\uab83\uab79", true, true},
    {"Cherokee small letters beside the capitals", "\u13f0\u13f5", "\u13f8\u13fd", true, true},
    {"Glagolitic", "\u2c00\u2c1f", "\u2c30\u2c4f", true, true},
    {"Coptic", "\u2c80\u2cb2", "\u2c81\u2cb3", true, true},
    {"Deseret, beyond the Basic Multilingual Plane", "\U00010400\U00010427", "\U00010428\U0001044f",
     true, true},
    {"letters around a byte that is not UTF-8", "\u00dc\xff\u0154", "\u00fc\xff\u0155", true, true},
    {"a name in Latin-1 keeps its bytes", "\xc9t\xe9", "\xe9t\xe9", false, false},
};

TEST_F(OutputGuardKey, NamesInOneCaseAreOneOutputAsTheFileSystemCompares) {
    for (const CasePair& pair : CASE_PAIRS) {
        const std::string a = "real/" + pair.a + ".chd";
        const std::string b = "real/" + pair.b + ".chd";
        EXPECT_NE(key(a, NameCase::Sensitive), key(b, NameCase::Sensitive)) << pair.what;
        EXPECT_EQ(key(a, NameCase::Insensitive) == key(b, NameCase::Insensitive),
                  IS_WINDOWS ? pair.same_on_windows : pair.same_elsewhere)
            << pair.what << ": " << key(a, NameCase::Insensitive) << " | "
            << key(b, NameCase::Insensitive);
    }
}

TEST_F(OutputGuardKey, IsTheResolvedDirectoryAndTheNameAsGiven) {
    const std::string expected = utf8(base_ / "real" / "New.chd");
    EXPECT_EQ(key("real/sub/../New.chd", NameCase::Sensitive), expected);
    // Windows puts letters in capitals, case folding in small letters.
    EXPECT_EQ(key("real/sub/../New.chd", NameCase::Insensitive),
              IS_WINDOWS ? ascii_upper(expected) : ascii_lower(expected));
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
    const std::string bare = key_text(output_guard_key("x.chd", NameCase::Sensitive));
    const std::string dotted = key_text(output_guard_key("sub/../x.chd", NameCase::Sensitive));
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
    EXPECT_EQ(claim.key, key_text(output_guard_key(output)));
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

// The run's own outputs and the lock of another instance both go by the folded key.
TEST_F(OutputGuardKey, AGuardThatIgnoresCaseKeepsToolsOffEverySpellingOfTheOutput) {
    OutputGuard guard(NameCase::Insensitive);
    OutputGuard other_instance(NameCase::Insensitive);
    const std::string mkhedruli = utf8(base_ / "real") + "/\u10e5\u10d0\u10e0\u10d7.chd";
    const std::string mtavruli = utf8(base_ / "real") + "/\u1ca5\u1c90\u1ca0\u1c97.CHD";

    OutputClaimResult first = guard.claim(mkhedruli);
    ASSERT_TRUE(std::holds_alternative<OutputClaim>(first));
    EXPECT_TRUE(being_written(other_instance.claim(mtavruli)));

    OutputClaim& claim = std::get<OutputClaim>(first);
    guard.run_started(claim.key);
    { const OutputLock run_lock = std::move(claim.lock); }
    EXPECT_TRUE(being_written(guard.claim(mtavruli)));
    guard.run_ended(claim.key);
    EXPECT_TRUE(std::holds_alternative<OutputClaim>(guard.claim(mtavruli)));
}

TEST_F(OutputGuardKey, AClaimDroppedUnusedFreesTheOutput) {
    OutputGuard guard;
    const std::string output = utf8(base_ / "real" / "game.chd");
    { const OutputClaimResult asked = guard.claim(output); }
    EXPECT_TRUE(std::holds_alternative<OutputClaim>(guard.claim(output)));
}

} // namespace
} // namespace brenvik
