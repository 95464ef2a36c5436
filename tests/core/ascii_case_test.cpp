/*
 * Checks that case changes touch ASCII letters alone, sparing the neighbouring characters @[`{ and
 * bytes above 0x7F.
 */
#include "base/ascii_case.h"

#include <gtest/gtest.h>
#include <string>

namespace brenvik {
namespace {

TEST(AsciiCase, ChangesOnlyAsciiLetters) {
    const std::string text = "Game-01.Cue \xC3\x89\xFF@[`{";
    EXPECT_EQ(ascii_lower(text), "game-01.cue \xC3\x89\xFF@[`{");
    EXPECT_EQ(ascii_upper(text), "GAME-01.CUE \xC3\x89\xFF@[`{");
}

} // namespace
} // namespace brenvik
