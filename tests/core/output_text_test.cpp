/*
 * Checks how the captured bytes of a tool become lines, and how those lines and the way the run
 * ended become a log. The output_lines tests put characters from three tables between and around
 * letters, then go through whole texts. The command_log_lines tests are given results built by
 * hand, so no tool is started. Each row is traced by its name, which tells a failing row from its
 * neighbours.
 */
#include "base/platform.h"
#include "process/output_text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace brenvik {
namespace {

using Lines = std::vector<std::string>;

// These characters take two or three bytes in UTF-8, so they are strings and not chars, and can be
// joined to other text with +.
const std::string NEL = "\xC2\x85";
const std::string NBSP = "\xC2\xA0";
const std::string LINE_SEPARATOR = "\xE2\x80\xA8";
const std::string PARAGRAPH_SEPARATOR = "\xE2\x80\xA9";

struct Named {
    const char* name;
    // A std::string keeps its length, so the NUL row of LOOKALIKES holds one byte; a C string
    // would end before it.
    std::string text;
};

// Every line boundary; each is white space too.
const std::vector<Named> BOUNDARIES = {
    {"LF", "\n"},
    {"CR", "\r"},
    {"CR LF", "\r\n"},
    {"VT", "\v"},
    {"FF", "\f"},
    {"FS", "\x1C"},
    {"GS", "\x1D"},
    {"RS", "\x1E"},
    {"NEL", NEL},
    {"U+2028", LINE_SEPARATOR},
    {"U+2029", PARAGRAPH_SEPARATOR},
};

// White space that does not end a line.
const std::vector<Named> INLINE_SPACES = {
    {"tab", "\t"},
    {"US", "\x1F"},
    {"blank", " "},
    {"no-break space", NBSP},
    {"U+1680", "\xE1\x9A\x80"},
    {"U+2000", "\xE2\x80\x80"},
    {"U+2005", "\xE2\x80\x85"},
    {"U+200A", "\xE2\x80\x8A"},
    {"U+202F", "\xE2\x80\xAF"},
    {"U+205F", "\xE2\x81\x9F"},
    {"U+3000", "\xE3\x80\x80"},
};

// Characters that share bytes with white space or boundaries but are neither.
const std::vector<Named> LOOKALIKES = {
    {"U+0086", "\xC2\x86"},     {"A with ring (C3 85)", "\xC3\x85"}, {"U+00A1", "\xC2\xA1"},
    {"U+180E", "\xE1\xA0\x8E"}, {"U+200B", "\xE2\x80\x8B"},          {"U+2026", "\xE2\x80\xA6"},
    {"U+2027", "\xE2\x80\xA7"}, {"U+202A", "\xE2\x80\xAA"},          {"U+2080", "\xE2\x82\x80"},
    {"U+3001", "\xE3\x80\x81"}, {"U+1F600", "\xF0\x9F\x98\x80"},     {"NUL", std::string(1, '\0')},
};

// For CR LF the doubled boundary is \r\n\r\n and must still give one empty line between a and b,
// so the pair has to count as one boundary and not two. At the edges boundaries leave no empty
// lines behind.
TEST(OutputLinesTest, EveryBoundarySplitsAndIsStrippedAtTheEdges) {
    for (const auto& [name, boundary] : BOUNDARIES) {
        SCOPED_TRACE(name);
        EXPECT_EQ(output_lines("a" + boundary + "b"), (Lines{"a", "b"}));
        EXPECT_EQ(output_lines("a" + boundary + boundary + "b"), (Lines{"a", "", "b"}));
        EXPECT_EQ(output_lines(boundary + boundary + "a" + boundary + boundary), (Lines{"a"}));
    }
}

TEST(OutputLinesTest, InlineWhiteSpaceIsStrippedAtTheEdgesOnly) {
    for (const auto& [name, space] : INLINE_SPACES) {
        SCOPED_TRACE(name);
        EXPECT_EQ(output_lines("a" + space + "b"), (Lines{"a" + space + "b"}));
        EXPECT_EQ(output_lines(space + "a" + space), (Lines{"a"}));
        // A line of nothing but white space between two others is kept as it is, neither dropped
        // nor emptied.
        EXPECT_EQ(output_lines("a\n" + space + "\nb"), (Lines{"a", space, "b"}));
        // Only the two ends of the whole text are stripped, not those of each line. With a blank,
        // " a\n b " becomes "a\n b" and then the lines "a" and " b": the blank before b stands at
        // the start of a line, not of the text.
        EXPECT_EQ(output_lines(space + "a\n" + space + "b" + space), (Lines{"a", space + "b"}));
    }
}

TEST(OutputLinesTest, LookalikesAreNeitherStrippedNorSplit) {
    // Matching single bytes instead of whole characters would fail here: C2 86 begins like NEL (C2
    // 85), C3 85 ends like it, and E2 80 A7 comes right before the line separator E2 80 A8.
    for (const auto& [name, text] : LOOKALIKES) {
        SCOPED_TRACE(name);
        EXPECT_EQ(output_lines(text + "a" + text + "b" + text),
                  (Lines{text + "a" + text + "b" + text}));
    }
}

TEST(OutputLinesTest, Cases) {
    const struct {
        const char* name;
        std::string text;
        // An empty list means that nothing was left after stripping; it is not the same as one
        // empty line. In the row "inner empty and white-space lines" stripping leaves "first\n\n
        // \t\n last", which splits into four lines, two of them without visible text.
        Lines lines;
    } cases[] = {
        {"empty", "", {}},
        {"every kind of white space only",
         " \t\n\v\f\r\x1C\x1D\x1E\x1F" + NEL + NBSP + "\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A" +
             LINE_SEPARATOR + PARAGRAPH_SEPARATOR + "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80",
         {}},
        {"one character", "x", {"x"}},
        {"LF CR is two boundaries", "a\n\rb", {"a", "", "b"}},
        {"CR LF CR LF is two boundaries", "a\r\n\r\nb", {"a", "", "b"}},
        {"progress steps ended by CR", "10%\r50%\r100%\r\n", {"10%", "50%", "100%"}},
        {"inner lines keep their white space", " a \n b \n c ", {"a ", " b ", " c"}},
        {"inner empty and white-space lines",
         "\n\n  first\n\n \t\n last  \n\n",
         {"first", "", " \t", " last"}},
        {"no-break space before a boundary", "a" + NBSP + "\nb", {"a" + NBSP, "b"}},
        {"mixed boundaries",
         "a\nb\rc\r\nd" + NEL + "e" + LINE_SEPARATOR + "f",
         {"a", "b", "c", "d", "e", "f"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(output_lines(c.text), c.lines);
    }
}

// UTF-8 on every platform: the code page of the Windows twin, the codeset of the POSIX one.
const OutputEncoding UTF8{"UTF-8", 65001};

// The status is 64 bits wide because the rows below need both -9 for a signal and 3221225477,
// which is too large for a signed 32-bit number.
ProcessResult finished(std::string standard_output, std::string standard_error,
                       std::int64_t exit_status) {
    return ProcessOutput{std::move(standard_output), std::move(standard_error), exit_status};
}

TEST(CommandLogLinesTest, EachOutcome) {
    // Only the row for a command that was not found shows the first element in its log; the
    // arguments after it appear in none of the logs.
    const std::vector<std::string> argv = {"./tools/chdman", "createcd", "-i", "a b.cue"};
    const struct {
        const char* name;
        ProcessResult result;
        // A failure to run gives a single error line. A finished run gives its standard output
        // indented by two blanks, then standard error marked [stderr], then one line for the exit
        // status. The indent is added to white-space lines as well: the inner line of "a\n  \nb"
        // comes out as four blanks, two of them its own.
        Lines log;
    } cases[] = {
        {"not found",
         ProcessFailure{ProcessFailure::Kind::NotFound, {}},
         {"Error: Command not found -- ./tools/chdman"}},
        {"timed out",
         ProcessFailure{ProcessFailure::Kind::TimedOut, {}},
         {"Error: Command timed out after 1 hour."}},
        {"other start failure",
         ProcessFailure{ProcessFailure::Kind::Other, "Permission denied"},
         {"Error: Permission denied"}},
        {"silent success", finished("", "", 0), {"Command completed successfully."}},
        {"white space only on both streams",
         finished(" \r\n\t\n", "\n" + NBSP, 0),
         {"Command completed successfully."}},
        {"both streams, standard output first",
         finished("one\r\ntwo\n", "warning\n\ndetail\n", 0),
         {"  one", "  two", "  [stderr] warning", "  [stderr] ", "  [stderr] detail",
          "Command completed successfully."}},
        {"inner white-space line",
         finished("a\n  \nb", "", 0),
         {"  a", "    ", "  b", "Command completed successfully."}},
        {"exit status 1",
         finished("partial\n", "", 1),
         {"  partial", "Command exited with code 1"}},
        {"ended by a signal", finished("", "", -9), {"Command exited with code -9"}},
        {"unsigned Windows exit code",
         finished("", "", 3221225477),
         {"Command exited with code 3221225477"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(command_log_lines(argv, c.result, UTF8), c.log);
    }
}

// The one line still says how the tool ended: its image may well have been made.
TEST(CommandLogLinesTest, UndecodableStreamGivesOneErrorLineAndNothingElse) {
    // If either stream cannot be decoded, the readable one is left out of the log too: "also fine"
    // and "fine" appear in none of the expected lines.
    const std::vector<std::string> argv = {"chdman"};
    const struct {
        const char* name;
        ProcessResult result;
        const char* stream;
        // Bytes are counted from 0 within the stream: "fine\n" fills 0 to 4, so the 0xFF after it
        // is at byte 5. A sequence that starts well but goes wrong is reported at its first byte,
        // as with 0xC3 followed by a line feed, or ED A0 80, which would encode a surrogate.
        const char* utf8_failure; // POSIX's own text; Windows names the code page only
        // A negative status is worded as a signal here, so -9 reads "ended by signal 9", while the
        // log of a decodable run says "exited with code -9".
        const char* ending;
    } cases[] = {
        {"standard output", finished("fine\n\xFF\n", "also fine\n", 0), "standard output",
         "invalid UTF-8 sequence at byte 5 (0xFF)", "the tool exited with code 0"},
        {"standard error", finished("fine\n", "\xC3\n", 0), "standard error",
         "invalid UTF-8 sequence at byte 0 (0xC3)", "the tool exited with code 0"},
        {"standard error of a failed run", finished("fine\n", "\xED\xA0\x80", 2), "standard error",
         "invalid UTF-8 sequence at byte 0 (0xED)", "the tool exited with code 2"},
        {"standard output of a run ended by a signal", finished("\xE9t\xE9", "", -9),
         "standard output", "invalid UTF-8 sequence at byte 0 (0xE9)",
         "the tool was ended by signal 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string failure =
            IS_WINDOWS ? "invalid text in code page 65001" : std::string(c.utf8_failure);
        // Comparing the whole list, not just searching for the message, also proves that no output
        // line and no closing status line is added.
        EXPECT_EQ(command_log_lines(argv, c.result, UTF8),
                  Lines{std::string("Error: Cannot decode the ") + c.stream + ": " + failure +
                        "; " + c.ending});
    }
}

} // namespace
} // namespace brenvik
