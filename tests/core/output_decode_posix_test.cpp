/*
 * Checks how output bytes in a named codeset become UTF-8 text, and which codeset is taken from
 * the locale. Two helpers unwrap the result of decode_output, one for the text and one for the
 * failure's description, and each reports the opposite outcome as a test failure. UTF-8 input must
 * come back unchanged or fail with an offset, while other codesets are converted just as strictly.
 * The last test changes the locale of the whole process and puts the earlier one back at its end.
 */
#include "process/output_text.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>
#include <variant>

namespace brenvik {
namespace {

// The zero fills the code page, which the Windows test sets instead of a name.
OutputEncoding codeset(std::string name) {
    return OutputEncoding{std::move(name), 0};
}

// On a decoding failure this marks the test as failed and returns empty text, so the caller
// carries on with its other cases.
std::string decoded(std::string_view bytes, const OutputEncoding& encoding) {
    auto result = decode_output(bytes, encoding);
    if (const auto* failure = std::get_if<DecodeFailure>(&result)) {
        ADD_FAILURE() << "decoding failed: " << failure->description;
        return {};
    }
    return std::get<std::string>(result);
}

// After an unexpected success the description is empty, so the caller's search for a phrase fails
// too.
std::string failure_of(std::string_view bytes, const OutputEncoding& encoding) {
    auto result = decode_output(bytes, encoding);
    if (const auto* text = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << "decoded to " << ::testing::PrintToString(*text);
        return {};
    }
    return std::get<DecodeFailure>(result).description;
}

TEST(DecodeOutputTest, WellFormedUtf8PassesUnchanged) {
    // The multi-byte pairs are the lowest and highest code points of each length. The three-byte
    // range is split in two because UTF-8 excludes the surrogates, U+D800 to U+DFFF.
    const char* texts[] = {
        "",
        "plain ASCII, longer than one eight-byte word\n",
        "\x7F",
        "\xC2\x80 \xDF\xBF",                 // U+0080, U+07FF
        "\xE0\xA0\x80 \xED\x9F\xBF",         // U+0800, U+D7FF
        "\xEE\x80\x80 \xEF\xBF\xBF",         // U+E000, U+FFFF
        "\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", // U+10000, U+10FFFF
        "Pok\xC3\xA9mon (Disc 1) \xE2\x80\x94 \xF0\x9F\x92\xBF.cue",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decoded(text, codeset("UTF-8")), text);
    }
}

TEST(DecodeOutputTest, IllFormedUtf8FailsAndNamesTheOffset) {
    // The offset is where the bad sequence starts, not the byte that breaks it: C3 C3 A9 fails at
    // 0, although a valid character begins at 1. A sequence cut off by the end of the input is
    // called incomplete instead; "done " takes five bytes, so the one after it is at byte 5.
    const struct {
        const char* name;
        std::string bytes;
        const char* where;
    } cases[] = {
        {"lone continuation byte", "ab\x80", "at byte 2 (0x80)"},
        {"overlong NUL", "\xC0\x80", "at byte 0 (0xC0)"},
        {"overlong two-byte form", "\xC1\xBF", "at byte 0"},
        {"overlong three-byte form", "\xE0\x9F\xBF", "at byte 0"},
        {"overlong four-byte form", "\xF0\x8F\xBF\xBF", "at byte 0"},
        {"high surrogate", "ok \xED\xA0\x80", "at byte 3 (0xED)"},
        {"low surrogate", "\xED\xBF\xBF", "at byte 0"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "at byte 0"},
        {"lead byte F5", "\xF5\x80\x80\x80", "at byte 0"},
        {"byte FF", "0123456789\xFF", "at byte 10 (0xFF)"},
        {"sequence cut by ASCII",
         "\xE2\x82"
         "A",
         "at byte 0"},
        {"sequence cut by a new lead byte", "\xC3\xC3\xA9", "at byte 0"},
        {"incomplete at the end", "done \xE2\x82", "incomplete UTF-8 sequence at byte 5"},
        {"incomplete four-byte at the end", "\xF0\x9F\x98", "incomplete UTF-8 sequence at byte 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string description = failure_of(c.bytes, codeset("UTF-8"));
        EXPECT_NE(description.find(c.where), std::string::npos) << description;
    }
}

// The C locale reports ASCII; a tool there still prints UTF-8 file names.
TEST(DecodeOutputTest, AsciiCodesetIsReadAsUtf8) {
    for (const char* name : {"ANSI_X3.4-1968", "ASCII", "US-ASCII", "utf8", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decoded("caf\xC3\xA9.iso", codeset(name)), "caf\xC3\xA9.iso");
        // 0xE9 is a letter in Latin-1 but a lead byte without its continuation in UTF-8, so it
        // must fail and not be taken for Latin-1.
        EXPECT_NE(failure_of("caf\xE9.iso", codeset(name)).find("at byte 3"), std::string::npos);
    }
}

TEST(DecodeOutputTest, Latin1DecodesEveryByte) {
    std::string all_bytes;
    for (int byte = 0; byte < 256; ++byte) {
        all_bytes.push_back(static_cast<char>(byte));
    }
    const std::string text = decoded(all_bytes, codeset("ISO-8859-1"));
    // The lower 128 bytes stay single and the upper 128 become two bytes each, 384 in all. This
    // must hold before the substr calls below, which could throw on a shorter text.
    ASSERT_EQ(text.size(), 128u + 2 * 128u);
    EXPECT_EQ(text.substr(0, 128), all_bytes.substr(0, 128));
    EXPECT_EQ(text.substr(128, 2), "\xC2\x80");
    EXPECT_EQ(text.substr(text.size() - 4), "\xC3\xBE\xC3\xBF");
    EXPECT_EQ(decoded("caf\xE9", codeset("ISO-8859-1")), "caf\xC3\xA9");
}

TEST(DecodeOutputTest, OtherCodesetsAreStrict) {
    // Bytes 0x80 to 0x9F are where code page 1252 departs from ISO-8859-1: 0x80 is the euro sign,
    // not U+0080.
    EXPECT_EQ(decoded("\x80 \x9F", codeset("CP1252")), "\xE2\x82\xAC \xC5\xB8");
    // 0x81 has no character in code page 1252.
    EXPECT_NE(failure_of("ab\x81", codeset("CP1252")).find("invalid CP1252 sequence at byte 2"),
              std::string::npos);
    EXPECT_EQ(decoded("\xA4\xA2", codeset("EUC-JP")), "\xE3\x81\x82");
    EXPECT_NE(failure_of("x\xA4", codeset("EUC-JP")).find("incomplete EUC-JP sequence at byte 1"),
              std::string::npos);
    EXPECT_NE(failure_of("x", codeset("NO-SUCH-CODESET")).find("NO-SUCH-CODESET"),
              std::string::npos);
}

TEST(DecodeOutputTest, LongTextNeedingMoreRoomThanItsBytes) {
    // Each byte becomes three, well past the first guess at the output's size.
    const std::string euro_signs(100000, '\x80');
    const std::string text = decoded(euro_signs, codeset("CP1252"));
    ASSERT_EQ(text.size(), 300000u);
    // The last euro sign starts at 299997, so this shows that the end of the text was converted as
    // well.
    EXPECT_EQ(text.substr(299997), "\xE2\x82\xAC");
}

TEST(CurrentOutputEncodingTest, FollowsTheLocale) {
    // Copied into a string because a later setlocale call may overwrite the one it returned.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_EQ(current_output_encoding().codeset, "ANSI_X3.4-1968");
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    EXPECT_EQ(current_output_encoding().codeset, "UTF-8");
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
} // namespace brenvik
