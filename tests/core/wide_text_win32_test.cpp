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

// A Windows name may hold unpaired surrogates, which WTF-8 spells in three bytes each; what
// lies between them is UTF-8, a surrogate pair included.
TEST(WideText, Wtf8KeepsUnpairedSurrogatesBothWays) {
    struct Case {
        std::wstring wide;
        std::string wtf8;
    };
    const Case cases[] = {
        {L"", ""},
        {L"pl\u00e4in \U0001F600", "pl\xC3\xA4in \xF0\x9F\x98\x80"},
        {L"a\xD800z", "a\xED\xA0\x80z"},
        {L"\xDFFF", "\xED\xBF\xBF"},
        {L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
        {L"\xD800\xD800", "\xED\xA0\x80\xED\xA0\x80"},
        {L"\xD83D\xDE00\xD83D", "\xF0\x9F\x98\x80\xED\xA0\xBD"},
        {L"\xDE00\xD83D\xDE00", "\xED\xB8\x80\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wtf8);
        EXPECT_EQ(wtf8_from_wide(c.wide), c.wtf8);
        EXPECT_EQ(wide_from_wtf8(c.wtf8), c.wide);
    }
}

// A pair has the four-byte form of its code point alone: spelled as two surrogates it would be
// a second spelling of one name.
TEST(WideText, Wtf8RefusesAPairSpelledApartAndWhatIsNotUtf8) {
    for (const char* text : {"\xED\xA0\xBD\xED\xB8\x80", "a\xED\xA0\xBD\xED\xB8\x80z", "\xff",
                             "\xED\xA0", "\xED\xA0\x80\xff", "\xc0\xaf\xED\xA0\x80"}) {
        EXPECT_FALSE(wide_from_wtf8(text).has_value()) << text;
    }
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
