/*
 * Checks the conversion between UTF-8 and Windows wide strings in both directions, including input
 * that has no exact counterpart, and the text of system messages.
 */
#include "base/wide_text.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace brenvik {
namespace {

TEST(WideText, ConvertsBothWaysWithoutLoss) {
    // The length of 10 keeps the NUL and what follows it; without it the string would end after
    // "nul".
    for (const std::string& text :
         {std::string(), std::string("plain"), std::string("nul\0inside", 10),
          std::string("\u00e4\u00df \u0444 \u65e5\u672c \U0001F600 \uffff")}) {
        const std::optional<std::wstring> wide = wide_from_utf8(text);
        ASSERT_TRUE(wide.has_value()) << text;
        EXPECT_EQ(utf8_from_wide(*wide), text);
    }
    EXPECT_EQ(wide_from_utf8("\U0001F600"), std::wstring(L"\xd83d\xde00"));
}

TEST(WideText, InvalidUtf8HasNoWideForm) {
    // In turn: a byte that never occurs, a missing continuation byte, an encoded surrogate, an
    // overlong "/" and a sequence cut short.
    for (const char* text : {"\xff", "\xc3\x28", "\xed\xa0\x80", "\xc0\xaf", "cut \xe2\x82"}) {
        EXPECT_FALSE(wide_from_utf8(text).has_value()) << text;
    }
}

TEST(WideText, UnpairedSurrogateBecomesReplacementCharacter) {
    EXPECT_EQ(utf8_from_wide(std::wstring(L"a\xd800z")), "a\ufffdz");
}

TEST(WideText, SystemMessageIsTheSystemsOwnTextWithoutLineEnd) {
    const std::string message = system_message(ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(message.find("Windows error"), std::string::npos) << message;
    // Windows ends its message texts with CR LF, so both characters are checked.
    EXPECT_NE(message.back(), '\n');
    EXPECT_NE(message.back(), '\r');
}

} // namespace
} // namespace brenvik
