#include "browser/directory_reader.h"
#include "browser/file_scan.h"
#include "browser/name_order.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unicode/locid.h>
#include <utility>
#include <variant>
#include <vector>

namespace brenvik {
namespace {

std::vector<std::string> sorted(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::size_t index : name_order(names)) {
        out.push_back(names.at(index));
    }
    return out;
}

struct OrderCase {
    const char* what;
    std::vector<std::string> input;
    std::vector<std::string> expected;
};

TEST(NameOrder, SortsByLowerCaseCodePoints) {
    const OrderCase cases[] = {
        {"nothing to order", {}, {}},
        {"one name", {"\xCE\xA9.iso"}, {"\xCE\xA9.iso"}},
        {"no numeric order", {"9.iso", "10.iso"}, {"10.iso", "9.iso"}},
        {"underscore before letters", {"a.iso", "_x.iso"}, {"_x.iso", "a.iso"}},
        {"tilde after letters", {"~x.iso", "z.iso"}, {"z.iso", "~x.iso"}},
        {"lower case before comparing", {"b.iso", "A.iso", "C.iso"}, {"A.iso", "b.iso", "C.iso"}},
        // A prefix comes first, and '.' sorts below the letters.
        {"prefix first", {"ab.iso", "a.iso", "a b.iso"}, {"a b.iso", "a.iso", "ab.iso"}},
        // Upper-case Greek and Cyrillic lower to letters above the Latin ones.
        {"beyond Latin-1",
         {"Ω.iso", "Б.iso", "ä.iso", "z.iso"},
         {"z.iso", "ä.iso", "Ω.iso", "Б.iso"}},
        // U+FF5E (fullwidth tilde) lies above the surrogates, U+1D400 (mathematical bold A)
        // in a supplementary plane. UTF-16 code units would put U+1D400 first (D835 < FF5E).
        {"code points, not UTF-16 units",
         {"\xF0\x9D\x90\x80.iso", "\xEF\xBD\x9E.iso"},
         {"\xEF\xBD\x9E.iso", "\xF0\x9D\x90\x80.iso"}},
        // Full lower-casing: U+0130 (capital I with dot) becomes "i" and a combining dot
        // (U+0307), which sorts after "i" followed by a-umlaut (U+00E4); the one-letter
        // mapping to plain "i" would put it first.
        {"full case mapping",
         {"z.iso",
          "\xC4\xB0"
          "a.iso",
          "i\xC3\xA4.iso"},
         {"i\xC3\xA4.iso",
          "\xC4\xB0"
          "a.iso",
          "z.iso"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sorted(c.input), c.expected) << c.what;
    }
}

TEST(NameOrder, EqualKeysKeepTheirOrder) {
    EXPECT_EQ(sorted({"game.iso", "b.cue", "Game.ISO"}),
              (std::vector<std::string>{"b.cue", "game.iso", "Game.ISO"}));
    EXPECT_EQ(sorted({"Game.ISO", "b.cue", "game.iso"}),
              (std::vector<std::string>{"b.cue", "Game.ISO", "game.iso"}));
    // Enough equal keys that an unstable sort would reorder them: all 64 upper/lower-case
    // spellings of "gamexy", listed in a scrambled order between two other names.
    std::vector<std::string> names = {"z.iso"};
    std::vector<std::string> spellings;
    for (unsigned i = 0; i < 64; ++i) {
        std::string name = "gamexy.iso";
        const unsigned mask = (i * 37u) % 64u;
        for (unsigned bit = 0; bit < 6; ++bit) {
            if ((mask >> bit & 1u) != 0) {
                name[bit] = static_cast<char>(name[bit] - 'a' + 'A');
            }
        }
        spellings.push_back(name);
        names.push_back(name);
    }
    names.push_back("b.cue");
    std::vector<std::string> expected = {"b.cue"};
    expected.insert(expected.end(), spellings.begin(), spellings.end());
    expected.push_back("z.iso");
    EXPECT_EQ(sorted(names), expected);
    // Lower-casing, not case folding: "SS" becomes "ss" and capital sharp s becomes sharp
    // s, but sharp s does not become "ss".
    EXPECT_EQ(sorted({"\xC3\x9F.iso", "SS.iso", "\xE1\xBA\x9E.iso", "ss.iso"}),
              (std::vector<std::string>{"SS.iso", "ss.iso", "\xC3\x9F.iso", "\xE1\xBA\x9E.iso"}));
    // Capital sigma at the end of a word lowers to final sigma (U+03C2), which sorts before
    // the medial one (U+03C3); a letter-by-letter mapping would give the medial one.
    EXPECT_EQ(
        sorted({"\xCE\xB1\xCF\x83 x.iso", "\xCE\x91\xCE\xA3 x.iso", "\xCE\xB1\xCF\x82 x.iso"}),
        (std::vector<std::string>{"\xCE\x91\xCE\xA3 x.iso", "\xCE\xB1\xCF\x82 x.iso",
                                  "\xCE\xB1\xCF\x83 x.iso"}));
}

TEST(NameOrder, TurkishLocaleDoesNotChangeTheOrder) {
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    ASSERT_TRUE(U_SUCCESS(status));

    // With Turkish rules "I" lowers to dotless i (U+0131), which sorts after "j".
    const auto order = sorted({"j.iso", "I.iso", "h.iso"});

    icu::Locale::setDefault(previous, status);
    EXPECT_EQ(order, (std::vector<std::string>{"h.iso", "I.iso", "j.iso"}));
}

TEST(NameOrder, InvalidUtf8HasAFixedPlace) {
    // Each stray byte sorts as U+DC00 plus its value: after the characters below the
    // surrogates, before those above them, and by byte value among themselves.
    const std::vector<std::string> names = {"b\xFF.iso", "b\x80.iso", "bz.iso", "B\xC3.iso",
                                            "b\xEF\xBD\x9E.iso"};
    const std::vector<std::string> expected = {"bz.iso", "b\x80.iso", "B\xC3.iso", "b\xFF.iso",
                                               "b\xEF\xBD\x9E.iso"};
    EXPECT_EQ(sorted(names), expected);
    // The same names in another listing order give the same result.
    EXPECT_EQ(sorted({names[4], names[3], names[2], names[1], names[0]}), expected);
}

// Lists names in a fixed order and reports every name as a regular file of 2048 bytes.
class ListingReader final : public DirectoryReader {
public:
    explicit ListingReader(std::vector<std::string> names) : names_(std::move(names)) {}
    bool is_directory(const std::string&) const override { return true; }
    ListResult list(const std::string&) const override {
        std::vector<ListedEntry> entries;
        for (const std::string& name : names_) {
            entries.push_back({name, std::nullopt});
        }
        return entries;
    }
    bool is_regular_file(const std::string&) const override { return true; }
    std::optional<std::uint64_t> file_size(const std::string&) const override { return 2048; }

private:
    std::vector<std::string> names_;
};

std::vector<std::string> scanned_names(const std::vector<std::string>& listing) {
    const ScanResult result = scan_directory("isos", name_order, ListingReader(listing));
    std::vector<std::string> out;
    for (const FileRow& row : std::get<ScanListing>(result).rows) {
        out.push_back(row.name + " " + row.type_text);
    }
    return out;
}

TEST(NameOrder, ScanListsEqualKeysInDirectoryOrder) {
    EXPECT_EQ(
        scanned_names({"game.iso", "9.iso", "b.cue", "~x.iso", "Game.ISO", "_x.iso", "10.iso"}),
        (std::vector<std::string>{"10.iso .ISO", "9.iso .ISO", "_x.iso .ISO", "b.cue .CUE",
                                  "game.iso .ISO", "Game.ISO .ISO", "~x.iso .ISO"}));
    EXPECT_EQ(scanned_names({"Game.ISO", "b.cue", "game.iso"}),
              (std::vector<std::string>{"b.cue .CUE", "Game.ISO .ISO", "game.iso .ISO"}));
}

} // namespace
} // namespace brenvik
