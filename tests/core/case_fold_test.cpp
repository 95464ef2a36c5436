/*
 * Feeds fold_case a table of UTF-8 strings and compares whole results, so a byte that should have
 * stayed counts as much as a letter that should have folded.
 */
#include "base/case_fold.h"

#include <gtest/gtest.h>
#include <string>

namespace brenvik {
namespace {

struct FoldCase {
    const char* what;
    std::string text;
    std::string folded;
};

TEST(FoldCase, FoldsTheCoveredAlphabetsAndKeepsTheRest) {
    // In the pairs row the capital U+0154 folds up by one to U+0155 and the small U+0155 beside it
    // stays, while U+017D, an odd capital, folds to U+017E.
    const FoldCase cases[] = {
        {"ASCII", "Game.ISO", "game.iso"},
        {"Latin-1, not the signs between", "\u00c9\u00d7\u00de", "\u00e9\u00d7\u00fe"},
        {"alternating pairs", "\u0154\u0155\u017d", "\u0155\u0155\u017e"},
        {"Greek final sigma and capitals", "\u03a3\u03c2\u0386", "\u03c3\u03c3\u03ac"},
        {"long s and capital sharp s", "\u017f\u1e9e", "s\u00df"},
        {"Armenian and fullwidth Latin", "\u0531\uff21", "\u0561\uff41"},
        {"four-byte letters stay", "\U00010400", "\U00010400"},
        {"bytes that are not UTF-8 stay", "A\xff\xC3", "a\xff\xC3"},
    };
    for (const FoldCase& c : cases) {
        EXPECT_EQ(fold_case(c.text), c.folded) << c.what;
    }
}

} // namespace
} // namespace brenvik
