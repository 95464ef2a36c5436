/*
 * Runs scan_directory against an in-memory reader; the size text and the extension rules have
 * tables of their own. A typed path goes in with an ordering function and the reader, and a
 * variant comes out that holds either rows or a failure. The last test passes a row and the
 * directory from selected_directory on to the compression command, to show that the output lands
 * beside its source. FakeReader logs its listings and status calls, so the tests can check what
 * the scan asked as well as what it answered.
 */
#include "base/path_form.h"
#include "browser/directory_reader.h"
#include "browser/file_scan.h"
#include "tools/commands.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brenvik {
namespace {

// The 64-bit type matters: the table multiplies this up to the sixth power, 2^60, which a 32-bit
// constant would overflow.
constexpr std::uint64_t KiB = 1024;

struct SizeCase {
    std::uint64_t bytes;
    std::string_view expected;
};

// The unit is settled before rounding: one byte short of a megabyte is 1023.999 KB and prints as
// "1024.0 KB", not "1.0 MB". PB is the last unit, so larger values grow past 1024 there, up to
// 2^64 - 1 bytes as "16384.0 PB". The quarter values are exact in binary and so are true ties:
// 2304 / 1024 = 2.25 gives 2.2, and 2816 / 1024 = 2.75 gives 2.8.
constexpr SizeCase size_cases[] = {
    {0, "0.0 B"},
    {1, "1.0 B"},
    {1023, "1023.0 B"},
    {KiB, "1.0 KB"},
    {1280, "1.2 KB"}, // 1.25 exactly: the tie goes to the even digit
    {1792, "1.8 KB"}, // 1.75 exactly
    {2304, "2.2 KB"},
    {2816, "2.8 KB"},
    {1536, "1.5 KB"},
    {1126, "1.1 KB"}, // 1.099609375
    {KiB * KiB - 1, "1024.0 KB"},
    {KiB * KiB, "1.0 MB"},
    {700 * KiB * KiB, "700.0 MB"},
    {KiB * KiB * KiB - 1, "1024.0 MB"},
    {KiB * KiB * KiB, "1.0 GB"},
    {4'700'000'000, "4.4 GB"},
    {KiB * KiB * KiB * KiB, "1.0 TB"},
    {KiB * KiB * KiB * KiB * KiB, "1.0 PB"},
    {KiB * KiB * KiB * KiB * KiB * KiB, "1024.0 PB"},
    {UINT64_MAX, "16384.0 PB"},
};

TEST(HumanSize, Table) {
    for (const auto& c : size_cases) {
        EXPECT_EQ(human_size(c.bytes), c.expected) << "bytes: " << c.bytes;
    }
}

struct ExtensionCase {
    std::string_view name;
    std::string_view extension;
    bool supported;
};

TEST(FileExtension, SkipsLeadingDotsAndTakesTheLastDot) {
    // ".game.iso" loses its leading dot and then splits at the last one left, giving ".iso";
    // ".iso" is left as "iso", with no dot and so no extension. A dot at the very end is an
    // extension by itself. The extension keeps its case and any blank after it, but support
    // ignores the case only, so ".ISO" is accepted and ".iso " is not.
    const ExtensionCase cases[] = {
        {"game.iso", ".iso", true},
        {"Game.ISO", ".ISO", true},
        {"disc.Cue", ".Cue", true},
        {".game.iso", ".iso", true},
        {"...game.iso", ".iso", true},
        {"a.b.cue", ".cue", true},
        {".iso", "", false},
        {"..iso", "", false},
        {"...", "", false},
        {"", "", false},
        {"iso", "", false},
        {"track.iso.bak", ".bak", false},
        {"a.iso.", ".", false},
        {"x.iso ", ".iso ", false},
        {"x.isos", ".isos", false},
        {"x.is", ".is", false},
        {".hidden.", ".", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_extension(c.name), c.extension) << "name: " << c.name;
        EXPECT_EQ(is_supported_image(c.name), c.supported) << "name: " << c.name;
    }
}

// A directory held in memory: entries in listing order, each a regular file with a size
// (or with an unreadable one) or something else, whose status the listing tells or leaves
// to a call of its own. It records every directory it lists and every status call.
class FakeReader final : public DirectoryReader {
public:
    // An entry given by name alone is a regular file of 2048 bytes whose status has to be asked
    // for.
    struct Entry {
        std::string name;
        bool regular = true;
        // Empty stands for a size that cannot be read. That reaches the scan only through
        // file_size, because a listed status turns it into 0.
        std::optional<std::uint64_t> size = 2048;
        bool listed_status = false;
    };

    explicit FakeReader(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    // The answer of is_directory for whatever path it is given; the path itself is neither
    // compared nor logged.
    bool directory = true;
    std::optional<ListFailure> list_failure;
    // The logs are mutable because the reader's methods are const, and they keep the order of the
    // calls, which the tests compare too.
    mutable std::vector<std::string> opened;
    mutable std::vector<std::string> checked;
    mutable std::vector<std::string> sized;

    bool is_directory(const std::string&) const override { return directory; }
    ListResult list(const std::string& path) const override {
        opened.push_back(path);
        // The path is logged before this, so a refused listing still counts as an attempt.
        if (list_failure) {
            return *list_failure;
        }
        std::vector<ListedEntry> listed;
        for (const Entry& entry : entries_) {
            std::optional<FileStatus> status;
            if (entry.listed_status) {
                // The first field, directory, stays false even for an entry that is not regular,
                // so such an entry has to be dropped for its regular-file flag.
                status = FileStatus{false, entry.regular, entry.size.value_or(0)};
            }
            // An empty status is what sends the scan to is_regular_file and file_size for this
            // entry.
            listed.push_back({entry.name, status});
        }
        return listed;
    }
    bool is_regular_file(const std::string& path) const override {
        checked.push_back(path);
        const Entry* entry = find(path);
        return entry != nullptr && entry->regular;
    }
    std::optional<std::uint64_t> file_size(const std::string& path) const override {
        sized.push_back(path);
        const Entry* entry = find(path);
        // An unknown path and an unreadable size give the same empty answer.
        return entry != nullptr ? entry->size : std::nullopt;
    }

private:
    const Entry* find(const std::string& path) const {
        for (const Entry& entry : entries_) {
            // Paths are matched as if the directory were "isos" in its normal form. A scan of
            // another directory finds nothing here, so its entries must carry a listed status.
            if (path == join_path("isos", entry.name)) {
                return &entry;
            }
        }
        return nullptr;
    }
    std::vector<Entry> entries_;
};

// The listing order reversed: proves that the rows follow the order handed in.
std::vector<std::size_t> reversed(const std::vector<std::string>& names) {
    std::vector<std::size_t> order;
    // The index is unsigned, so the loop counts from size down to 1 and pushes i - 1: three names
    // give 2, 1, 0, and an empty list gives no entries.
    for (std::size_t i = names.size(); i > 0; --i) {
        order.push_back(i - 1);
    }
    return order;
}

std::vector<std::string> names_of(const ScanResult& result) {
    std::vector<std::string> names;
    // std::get throws if the scan failed, which fails the calling test instead of passing for an
    // empty listing.
    for (const FileRow& row : std::get<ScanListing>(result).rows) {
        names.push_back(row.name);
    }
    return names;
}

TEST(Scan, RowsFollowTheOrderAndCarryTheirCells) {
    FakeReader reader({{"a.iso", true, 1280},
                       {"notes.txt"},
                       {"B.Cue", true, 0},
                       {"dir.iso", false},
                       {"c.iso", true, std::nullopt}});
    // The typed "isos/" has a separator at its end, yet the ids below are those of plain "isos".
    const ScanResult result = scan_directory("isos/", reversed, reader);
    const auto& rows = std::get<ScanListing>(result).rows;
    // Stops the test here on a wrong count, since the lines below index the rows.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, join_path("isos", "c.iso"));
    // An unreadable size does not cost the file its row; the cell shows a question mark.
    EXPECT_EQ(rows[0].size_text, "?");
    EXPECT_EQ(rows[1].id, join_path("isos", "B.Cue"));
    EXPECT_EQ(rows[1].name, "B.Cue");
    EXPECT_EQ(rows[1].display_name, "B.Cue");
    EXPECT_EQ(rows[1].size_text, "0.0 B");
    // The type cell is the extension in capitals, ".Cue" as ".CUE", while the name keeps its own
    // case.
    EXPECT_EQ(rows[1].type_text, ".CUE");
    EXPECT_EQ(rows[2].name, "a.iso");
    EXPECT_EQ(rows[2].size_text, "1.2 KB");
    EXPECT_EQ(rows[2].type_text, ".ISO");
}

// The regular-file test is made once per candidate and the size is read once per row;
// names that cannot be listed are not examined at all.
TEST(Scan, ReadsEachStatusAtMostOnce) {
    FakeReader reader({{"a.iso"}, {"notes.txt"}, {"dir.iso", false}, {"b.cue"}, {".iso"}});
    const ScanResult result = scan_directory("isos", reversed, reader);
    EXPECT_EQ(names_of(result), (std::vector<std::string>{"b.cue", "a.iso"}));
    // The calls come in reversed order and include dir.iso, so the order is applied before the
    // kinds are known. The name ".iso" is missing because it has no extension.
    EXPECT_EQ(reader.checked,
              (std::vector<std::string>{join_path("isos", "b.cue"), join_path("isos", "dir.iso"),
                                        join_path("isos", "a.iso")}));
    // dir.iso is absent: a size is asked for after the kind has passed.
    EXPECT_EQ(reader.sized,
              (std::vector<std::string>{join_path("isos", "b.cue"), join_path("isos", "a.iso")}));
}

// The listing's own status is taken as it stands; only an entry without one (on Windows a
// link, whose target decides) is asked about, once for its kind and once for its size.
TEST(Scan, TakesTheListedStatusAndAsksOnlyForEntriesWithout) {
    constexpr bool LISTED = true;
    constexpr bool ASKED = false;
    // Both kinds of rejection are here: dir.iso is dropped by its listed status with no call at
    // all, folder.iso after one call for its kind.
    FakeReader reader({{"a.iso", true, 1280, LISTED},
                       {"dir.iso", false, 0, LISTED},
                       {"link.iso", true, 700 * KiB * KiB, ASKED},
                       {"folder.iso", false, 0, ASKED},
                       {"b.cue", true, 0, LISTED},
                       {"odd.iso", true, std::nullopt, ASKED}});
    const ScanResult result = scan_directory("isos", reversed, reader);
    const auto& rows = std::get<ScanListing>(result).rows;

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"odd.iso", "?"}, {"b.cue", "0.0 B"}, {"link.iso", "700.0 MB"}, {"a.iso", "1.2 KB"}};
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].first);
        EXPECT_EQ(rows[i].id, join_path("isos", expected[i].first));
        EXPECT_EQ(rows[i].size_text, expected[i].second) << rows[i].name;
    }
    EXPECT_EQ(reader.checked, (std::vector<std::string>{join_path("isos", "odd.iso"),
                                                        join_path("isos", "folder.iso"),
                                                        join_path("isos", "link.iso")}));
    // odd.iso is asked once although no size comes back; the empty answer is not tried again. The
    // entries with a listed status, b.cue with its size of 0 among them, cause no call.
    EXPECT_EQ(reader.sized, (std::vector<std::string>{join_path("isos", "odd.iso"),
                                                      join_path("isos", "link.iso")}));
}

TEST(Scan, DisplayNameReplacesIllFormedUtf8) {
    // EF BF BD is U+FFFD, the replacement character. FF and FE can start no sequence and give one
    // each, while the cut-off E2 82 gives one for both bytes. The last two rows are the
    // well-formed neighbours of the forbidden ranges, U+D7FF and U+10FFFF, and must come through
    // unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"plain.iso", "plain.iso"},
        {"\xCE\xA9mega \xE6\x97\xA5.iso", "\xCE\xA9mega \xE6\x97\xA5.iso"},
        {"\xF0\x9F\x92\xBF.iso", "\xF0\x9F\x92\xBF.iso"},
        {"bad\xFF\xFE.iso", "bad\xEF\xBF\xBD\xEF\xBF\xBD.iso"},
        // A truncated sequence is one replacement character, as Unicode recommends.
        {"\xE2\x82.iso", "\xEF\xBF\xBD.iso"},
        {"\xF0\x9F\x92.iso", "\xEF\xBF\xBD.iso"},
        // Overlong forms, encoded surrogates and code points above U+10FFFF are ill-formed
        // byte by byte, but for a surrogate in a Windows name, which is WTF-8: there it is one
        // unit of the name's UTF-16.
        {"\xC0\xAF.iso", "\xEF\xBF\xBD\xEF\xBF\xBD.iso"},
        {"\xE0\x80\xAF.iso", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.iso"},
        {"\xED\xA0\x80.iso",
         IS_WINDOWS ? "\xEF\xBF\xBD.iso" : "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.iso"},
        {"\xF4\x90\x80\x80.iso", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.iso"},
        {"\xED\x9F\xBF.iso", "\xED\x9F\xBF.iso"},
        {"\xF4\x8F\xBF\xBF.iso", "\xF4\x8F\xBF\xBF.iso"},
    };
    for (const auto& [name, display] : cases) {
        const ScanResult result = scan_directory("isos", reversed, FakeReader({{name}}));
        const auto& rows = std::get<ScanListing>(result).rows;
        ASSERT_EQ(rows.size(), 1u);
        // The name and the id keep the raw bytes, since the file is looked up by them; the
        // repaired text is for display alone.
        EXPECT_EQ(rows[0].name, name);
        EXPECT_EQ(rows[0].id, join_path("isos", name));
        EXPECT_EQ(rows[0].display_name, display);
    }
}

TEST(Scan, Failures) {
    FakeReader missing({{"a.iso"}});
    // The directory test comes first: with it failing, the outcome is NotFound although the reader
    // could have listed its entry.
    missing.directory = false;
    const ScanResult not_found = scan_directory(" isos//./", reversed, missing);
    ASSERT_TRUE(std::holds_alternative<ScanFailure>(not_found));
    EXPECT_EQ(std::get<ScanFailure>(not_found).kind, ScanFailure::Kind::NotFound);
    // The failure carries the path in its normal form, not as typed, so " isos//./" and " isos/"
    // must come to the same text.
    EXPECT_EQ(std::get<ScanFailure>(not_found).path_text, normal_path(" isos/"));
    EXPECT_EQ(scan_failure_message(std::get<ScanFailure>(not_found)),
              "Directory not found:\n" + normal_path(" isos/"));
    // A directory that was not found cannot stay selected, whereas the two that exist but fail to
    // list, below, remain selected.
    EXPECT_EQ(selected_directory(not_found), std::nullopt);
    EXPECT_TRUE(missing.checked.empty());

    FakeReader refused({{"a.iso"}});
    refused.list_failure = ListFailure{ListFailure::Kind::PermissionDenied, "Permission denied"};
    const ScanResult denied = scan_directory("isos/.", reversed, refused);
    ASSERT_TRUE(std::holds_alternative<ScanFailure>(denied));
    EXPECT_EQ(std::get<ScanFailure>(denied).kind, ScanFailure::Kind::PermissionDenied);
    EXPECT_EQ(std::get<ScanFailure>(denied).path_text, "isos");
    // The system's description is not added for this kind; for Other, below, it follows the path
    // as a third line.
    EXPECT_EQ(scan_failure_message(std::get<ScanFailure>(denied)), "Permission denied:\nisos");
    EXPECT_EQ(selected_directory(denied), "isos");

    FakeReader broken({{"a.iso"}});
    broken.list_failure = ListFailure{ListFailure::Kind::Other, "Input/output error"};
    const ScanResult other = scan_directory("isos", reversed, broken);
    ASSERT_TRUE(std::holds_alternative<ScanFailure>(other));
    EXPECT_EQ(std::get<ScanFailure>(other).kind, ScanFailure::Kind::Other);
    EXPECT_EQ(std::get<ScanFailure>(other).description, "Input/output error");
    EXPECT_EQ(scan_failure_message(std::get<ScanFailure>(other)),
              "Could not list the directory:\nisos\nInput/output error");
    EXPECT_EQ(selected_directory(other), "isos");
    EXPECT_TRUE(broken.checked.empty());
    EXPECT_EQ(selected_directory(scan_directory("isos/.", reversed, FakeReader({{"a.iso"}}))),
              "isos");
}

// Windows opens a directory typed with blanks or dots at its end as the one without them. The
// scan lists that one, and the compression of a listed file writes there too, beside its
// source, rather than into the directory as typed, where Windows keeps them.
TEST(Scan, OutputGoesIntoTheDirectoryListed) {
    struct Case {
        std::string_view typed;
        PathStyle style;
        std::string_view listed;
        std::string_view source;
        std::string_view output;
    };
    // The style is passed in rather than taken from the platform, so both sets of rules are tested
    // wherever this runs.
    const auto windows = PathStyle::Windows;
    const auto posix = PathStyle::Posix;
    const Case cases[] = {
        {"C:\\isos", windows, "C:\\isos", "C:\\isos\\game.iso", "C:\\isos\\game.chd"},
        {"C:\\isos ", windows, "C:\\isos", "C:\\isos\\game.iso", "C:\\isos\\game.chd"},
        {"C:\\isos.", windows, "C:\\isos", "C:\\isos\\game.iso", "C:\\isos\\game.chd"},
        {"C:\\isos. .\\", windows, "C:\\isos", "C:\\isos\\game.iso", "C:\\isos\\game.chd"},
        {"D:/PS2 Games/. ", windows, "D:\\PS2 Games", "D:\\PS2 Games\\game.iso",
         "D:\\PS2 Games\\game.chd"},
        {"\\\\server\\share\\isos .", windows, "\\\\server\\share\\isos",
         "\\\\server\\share\\isos\\game.iso", "\\\\server\\share\\isos\\game.chd"},
        {"\\\\?\\C:\\isos ", windows, "\\\\?\\C:\\isos ", "\\\\?\\C:\\isos \\game.iso",
         "\\\\?\\C:\\isos \\game.chd"},
        {"/isos ", posix, "/isos ", "/isos /game.iso", "/isos /game.chd"},
        {"/isos./", posix, "/isos.", "/isos./game.iso", "/isos./game.chd"},
    };
    // Only chdman has a program here. The request below names ziso as its engine, yet the chd
    // format must still lead to chdman.
    const ToolTable tools({{"chdman", "chdman"},
                           {"ziso", std::nullopt},
                           {"maxcso", std::nullopt},
                           {"bin2iso", std::nullopt}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed: '" << c.typed << "'");
        // The status is listed because FakeReader answers status calls for paths under "isos"
        // alone; without it the row would be lost.
        FakeReader reader({{"game.iso", true, 2048, true}});
        const ScanResult result = scan_directory(std::string(c.typed), reversed, reader, c.style);
        // Exactly one listing, of the cleaned path: the directory as typed is not tried first.
        EXPECT_EQ(reader.opened, std::vector<std::string>{std::string(c.listed)});
        ASSERT_EQ(selected_directory(result), c.listed);
        const auto& rows = std::get<ScanListing>(result).rows;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].id, c.source);

        // The directory comes from the scan's result, not from c.typed; passing the typed text
        // would bypass what this test is about.
        const CompressRequest request{.source = rows[0].id,
                                      .selected_dir = selected_directory(result),
                                      .format = "chd",
                                      .engine = "ziso",
                                      .style = c.style};
        const auto command = build_compress_command(request, tools);
        ASSERT_TRUE(std::holds_alternative<ArgumentVector>(command));
        // The whole vector is compared, so the input and output paths must agree on the directory
        // down to the last blank.
        EXPECT_EQ(std::get<ArgumentVector>(command),
                  (ArgumentVector{"chdman", "createcd", "-i", std::string(c.source), "-o",
                                  std::string(c.output)}));
    }
}

} // namespace
} // namespace brenvik
