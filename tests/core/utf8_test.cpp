/*
 * Checks the UTF-8 writer and reader against each other over the whole range of code points, and
 * the walk over mixed text against a list of expected steps.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace brenvik {
namespace {

// Every Unicode scalar value is written in the standard's shortest form and read back as
// itself; surrogates are no scalar values.
TEST(Utf8, EveryScalarValueRoundTrips) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        // Fresh for each value, because append_utf8 adds to what is already there.
        std::string written;
        append_utf8(written, c);
        // The length grows at 0x80, 0x800 and 0x10000: 0x7F takes one byte, 0x80 two, 0xFFFF three
        // and 0x10000 four.
        const std::size_t expected_length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        ASSERT_EQ(written.size(), expected_length) << std::hex << static_cast<unsigned>(c);
        const Utf8Sequence sequence = utf8_sequence(written);
        ASSERT_TRUE(sequence.well_formed) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(sequence.length, written.size()) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(utf8_code_point(written), c) << std::hex << static_cast<unsigned>(c);
    }
}

struct Step {
    std::string bytes;
    std::optional<char32_t> code_point;
};

TEST(Utf8, WalkGivesEachSequenceOrIllFormedPartInOrder) {
    std::vector<Step> steps;
    // The bytes E2 82 lack their third byte. F0 cannot continue them, so they form one ill-formed
    // part and F0 starts a new sequence; at the end of the text the same two bytes are again one
    // part.
    walk_utf8("a\xC3\xA9\xFF\xE2\x82\xF0\x9F\x98\x80\xE2\x82",
              [&steps](std::string_view bytes, std::optional<char32_t> c) {
                  steps.push_back({std::string(bytes), c});
              });
    const std::vector<Step> expected = {{"a", U'a'},
                                        {"\xC3\xA9", U'\u00e9'},
                                        {"\xFF", std::nullopt},
                                        {"\xE2\x82", std::nullopt},
                                        {"\xF0\x9F\x98\x80", U'\U0001F600'},
                                        {"\xE2\x82", std::nullopt}};
    // The sizes must agree first, as the loop indexes both lists.
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t k = 0; k < steps.size(); ++k) {
        EXPECT_EQ(steps[k].bytes, expected[k].bytes) << k;
        EXPECT_EQ(steps[k].code_point, expected[k].code_point) << k;
    }
}

} // namespace
} // namespace brenvik
