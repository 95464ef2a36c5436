/*
 * Checks strict decoding to UTF-8 on Windows, where the encoding is given by the number of a code
 * page. A table pairs bytes with the text expected from them, or with nothing where decoding must
 * fail; a second test ties the current encoding to the system's ANSI code page.
 */
#include "process/output_text.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace brenvik {
namespace {

struct DecodeCase {
    unsigned code_page;
    std::string bytes;
    std::optional<std::string> text; // nothing: a decoding failure
};

TEST(DecodeOutputWin32, DecodesStrictlyInTheGivenCodePage) {
    const std::vector<DecodeCase> cases = {
        {65001, "", ""},
        {65001, "caf\xc3\xa9 \xe2\x82\xac\r\nnext", "caf\u00e9 \u20ac\r\nnext"},
        {65001, std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
        {65001, "\xf0\x9f\x98\x80", "\U0001F600"},
        {65001, "bad \xc3\x28", std::nullopt},
        {65001, "\xff", std::nullopt},
        {65001, "overlong \xc0\xaf", std::nullopt},
        {65001, "surrogate \xed\xa0\x80", std::nullopt},
        {65001, "cut \xe2\x82", std::nullopt},
        {932, "\x82\xa0\x83\x41 abc", "\u3042\u30a2 abc"},
        {932, "lead byte at the end \x82", std::nullopt},
        {1252, "\x80 caf\xe9 \x93q\x94", "\u20ac caf\u00e9 \u201cq\u201d"},
        {1251, "\xcf\xf0\xe8\xe2\xe5\xf2", "\u041f\u0440\u0438\u0432\u0435\u0442"},
    };
    for (const DecodeCase& c : cases) {
        const auto decoded = decode_output(c.bytes, OutputEncoding{"", c.code_page});
        if (c.text) {
            // The message is evaluated only when the check fails, which is when the variant holds
            // the DecodeFailure it reads.
            ASSERT_TRUE(std::holds_alternative<std::string>(decoded))
                << c.code_page << ": " << std::get<DecodeFailure>(decoded).description;
            EXPECT_EQ(std::get<std::string>(decoded), *c.text) << c.code_page;
        } else {
            ASSERT_TRUE(std::holds_alternative<DecodeFailure>(decoded))
                << c.code_page << " decoded " << c.bytes;
            EXPECT_NE(
                std::get<DecodeFailure>(decoded).description.find(std::to_string(c.code_page)),
                std::string::npos);
        }
    }
}

TEST(DecodeOutputWin32, CurrentEncodingIsTheAnsiCodePage) {
    const OutputEncoding encoding = current_output_encoding();

    EXPECT_EQ(encoding.code_page, GetACP());
    // The code page depends on the machine, so the sample keeps to ASCII.
    const auto decoded = decode_output("plain ASCII\r\n", encoding);
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded));
    EXPECT_EQ(std::get<std::string>(decoded), "plain ASCII\r\n");
}

} // namespace
} // namespace brenvik
