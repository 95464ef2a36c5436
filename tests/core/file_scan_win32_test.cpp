#include "base/listed_status_win32.h"
#include "base/wide_text.h"
#include "browser/directory_reader.h"
#include "browser/file_scan.h"
#include "support/counting_reader.h"
#include "support/scan_description.h"
#include "tools/commands.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>
#include <windows.h>

namespace brenvik {
namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& path) {
    return utf8_from_wide(path.native());
}

// Input order: enough for these tests, which check what is listed, not the order.
std::vector<std::size_t> listed_order(const std::vector<std::string>& names) {
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    return order;
}

std::vector<std::string> names_of(const ListResult& listed) {
    if (const auto* failure = std::get_if<ListFailure>(&listed)) {
        ADD_FAILURE() << "listing failed: " << failure->description;
        return {};
    }
    std::vector<std::string> names;
    for (const ListedEntry& entry : std::get<std::vector<ListedEntry>>(listed)) {
        names.push_back(entry.name);
    }
    return names;
}

std::vector<FileRow> rows_of(const ScanResult& result) {
    if (const auto* failure = std::get_if<ScanFailure>(&result)) {
        ADD_FAILURE() << "scan failed: " << failure->path_text << ": " << failure->description;
        return {};
    }
    std::vector<FileRow> rows = std::get<ScanListing>(result).rows;
    std::sort(rows.begin(), rows.end(),
              [](const FileRow& a, const FileRow& b) { return a.name < b.name; });
    return rows;
}

class ScanDirWin32 : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
        base_ = fs::path(temp) / (L"brenvik scan " + std::to_wstring(GetCurrentProcessId()));
        fs::create_directories(base_);
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }

    std::string base() const { return text_of(base_); }
    std::string at(const std::wstring& name) const { return text_of(base_ / name); }

    // Sizes past 4 GiB come from a file whose end is set without writing its bytes.
    void write(const std::wstring& name, std::int64_t size) {
        const HANDLE file = CreateFileW((base_ / name).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << text_of(name);
        LARGE_INTEGER end;
        end.QuadPart = size;
        EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
        CloseHandle(file);
    }

    fs::path base_;
};

TEST_F(ScanDirWin32, ListsRegularImageFilesWithTheirSizes) {
    write(L"Game.ISO", 1280);
    write(L"b.cue", 0);
    write(L".game.iso", 1024);
    write(L"big.iso", 5LL << 30);
    write(L"\u03a9 \u65e5\u672c \U0001F600.iso", 2048);
    for (const wchar_t* name : {L".iso", L"..iso", L"track.iso.bak", L"notes.txt"}) {
        write(name, 1);
    }
    fs::create_directory(base_ / L"x.iso");
    fs::create_directory(base_ / L"sub");
    write(L"sub\\inner.iso", 1);

    const std::vector<FileRow> rows = rows_of(scan_directory(base() + "//./", listed_order));

    const std::vector<std::vector<std::string>> expected = {
        {".game.iso", "1.0 KB", ".ISO"},
        {"Game.ISO", "1.2 KB", ".ISO"},
        {"b.cue", "0.0 B", ".CUE"},
        {"big.iso", "5.0 GB", ".ISO"},
        {"\u03a9 \u65e5\u672c \U0001F600.iso", "2.0 KB", ".ISO"},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i][0]);
        EXPECT_EQ(rows[i].display_name, expected[i][0]);
        EXPECT_EQ(rows[i].id, base() + "\\" + expected[i][0]);
        EXPECT_EQ(rows[i].size_text, expected[i][1]) << rows[i].name;
        EXPECT_EQ(rows[i].type_text, expected[i][2]);
    }
}

// The directory search tells each entry's kind and size: opening every image to ask again
// took seconds in a large folder, and a round trip per file on a network share.
TEST_F(ScanDirWin32, PlainFolderListsWithSizesWithoutAStatusCallPerFile) {
    write(L"a.iso", 1280);
    write(L"b.cue", 0);
    write(L"big.iso", 5LL << 30);
    write(L"notes.txt", 1);
    fs::create_directory(base_ / L"x.iso");
    const CountingReader reader;

    const std::vector<FileRow> rows = rows_of(scan_directory(base(), listed_order, reader));

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a.iso", "1.2 KB"}, {"b.cue", "0.0 B"}, {"big.iso", "5.0 GB"}};
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].first);
        EXPECT_EQ(rows[i].size_text, expected[i].second) << rows[i].name;
    }
    EXPECT_EQ(reader.checked, std::vector<std::string>{});
    EXPECT_EQ(reader.sized, std::vector<std::string>{});
}

// A link's own entry describes the link, a file link with size 0, so its target's status
// is asked for. Wine 8 answers CreateSymbolicLinkW with success but makes no link (and
// lists a link of the host's to a file as the file itself), and Windows refuses to make one
// without developer mode or the privilege to: then the test is skipped. The scan's handling
// of an entry without a listed status is covered with a fake reader (file_scan_test.cpp),
// and the reading of a reparse point's attributes by ListedStatusWin32 below.
TEST_F(ScanDirWin32, LinkTakesItsTargetsStatus) {
    write(L"target.bin", 3000);
    fs::create_directory(base_ / L"sub");
    const auto link = [this](const wchar_t* name, const wchar_t* target, DWORD flags) {
        const fs::path path = base_ / name;
        CreateSymbolicLinkW(path.c_str(), target,
                            flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    };
    if (!link(L"disc.iso", L"target.bin", 0) ||
        !link(L"folder.iso", L"sub", SYMBOLIC_LINK_FLAG_DIRECTORY) ||
        !link(L"broken.iso", L"missing.bin", 0)) {
        GTEST_SKIP() << "no symbolic link could be made here";
    }
    const CountingReader reader;

    const std::vector<FileRow> rows = rows_of(scan_directory(base(), listed_order, reader));

    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "disc.iso");
    EXPECT_EQ(rows[0].size_text, "2.9 KB");
    std::sort(reader.checked.begin(), reader.checked.end());
    EXPECT_EQ(reader.checked,
              (std::vector<std::string>{at(L"broken.iso"), at(L"disc.iso"), at(L"folder.iso")}));
    EXPECT_EQ(reader.sized, std::vector<std::string>{at(L"disc.iso")});
}

// Windows drops the blanks and dots that end a path's last component when it opens the
// path, but keeps them inside a longer path such as the listing's "isos \*": the scan lists
// the directory that Windows opens for the text, never one that passes the directory test
// and then cannot be listed.
TEST_F(ScanDirWin32, TrailingBlanksAndDotsNameTheDirectoryWindowsOpens) {
    fs::create_directory(base_ / L"isos");
    write(L"isos\\a.iso", 2048);
    // After a separator too, which keeps them on Windows but goes with the normal form.
    for (const std::string ending : {" ", "  ", ".", "..", ". .", " \\", "\\ .", ". \\ ."}) {
        EXPECT_EQ(describe(scan_directory(at(L"isos") + ending, listed_order)),
                  "rows: " + at(L"isos\\a.iso"))
            << "ending: '" << ending << "'";
    }
    EXPECT_EQ(describe(scan_directory(at(L"missing") + " .", listed_order)),
              "not found: " + at(L"missing"));
}

// The compression of a file listed from such a text writes beside it: the output that the
// vector names, made as a tool makes it, lands in the listed directory. Inside the longer
// output path Windows keeps a blank that ends the directory's name ("isos \a.chd" lies in
// "isos "), where no tool could make the output.
TEST_F(ScanDirWin32, OutputOfAFileListedFromSuchATextLiesBesideIt) {
    fs::create_directory(base_ / L"isos");
    write(L"isos\\a.iso", 2048);
    const ToolTable tools({{"chdman", "chdman.exe"},
                           {"ziso", std::nullopt},
                           {"maxcso", std::nullopt},
                           {"bin2iso", std::nullopt}});
    for (const std::string ending : {" ", ".", ". .", "\\ "}) {
        SCOPED_TRACE("ending: '" + ending + "'");
        const ScanResult result = scan_directory(at(L"isos") + ending, listed_order);
        EXPECT_EQ(selected_directory(result), at(L"isos"));
        const std::vector<FileRow> rows = rows_of(result);
        ASSERT_EQ(rows.size(), 1u);
        const auto command = build_compress_command(
            compress_request(rows[0].id, selected_directory(result), "chd", "ziso", true), tools);
        ASSERT_TRUE(std::holds_alternative<ArgumentVector>(command));
        const ArgumentVector& vector = std::get<ArgumentVector>(command);
        EXPECT_EQ(vector, (ArgumentVector{"chdman.exe", "createcd", "-i", at(L"isos\\a.iso"), "-o",
                                          at(L"isos\\a.chd")}));

        const std::optional<std::wstring> output = wide_from_utf8(vector.back());
        ASSERT_TRUE(output.has_value());
        const HANDLE made = CreateFileW(output->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(made, INVALID_HANDLE_VALUE) << system_message(GetLastError());
        CloseHandle(made);
        EXPECT_TRUE(fs::remove(base_ / L"isos" / L"a.chd"));
    }
}

// Whether the system's setting turns paths of more than 260 characters off (Windows 10
// 1607 and later have it); wine has no such setting, nor the limit.
bool long_paths_turned_off() {
    DWORD value = 0;
    DWORD size = sizeof value;
    return RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\FileSystem",
                        L"LongPathsEnabled", RRF_RT_REG_DWORD, nullptr, &value,
                        &size) == ERROR_SUCCESS &&
           value == 0;
}

// Folders and files made one by one with Win32 calls and removed in the opposite order:
// std::filesystem, over the C runtime, neither removes nor examines a path of more than 260
// characters under wine.
class MadeInOrder {
public:
    MadeInOrder() = default;
    MadeInOrder(const MadeInOrder&) = delete;
    MadeInOrder& operator=(const MadeInOrder&) = delete;
    ~MadeInOrder() {
        for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
            const bool removed = made->second ? RemoveDirectoryW(made->first.c_str())
                                              : DeleteFileW(made->first.c_str());
            EXPECT_TRUE(removed) << text_of(made->first) << ": " << system_message(GetLastError());
        }
    }

    bool folder(const fs::path& path) {
        return add(path, true, CreateDirectoryW(path.c_str(), nullptr));
    }
    bool file(const fs::path& path, std::int64_t size) {
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (!add(path, false, file != INVALID_HANDLE_VALUE)) {
            return false;
        }
        LARGE_INTEGER end;
        end.QuadPart = size;
        const bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
        CloseHandle(file);
        return sized;
    }

private:
    bool add(const fs::path& path, bool is_folder, bool made) {
        if (made) {
            made_.emplace_back(path, is_folder);
        }
        return made;
    }
    std::vector<std::pair<fs::path, bool>> made_;
};

// Windows takes such a path from a program whose manifest declares it long-path aware, as
// this one's does (ManifestWin32), and only with the system's setting on. Wine 8 takes long
// paths from every program, so under wine this shows that the listing and the status calls
// carry a long path through, but not what the manifest does.
TEST_F(ScanDirWin32, FolderPastTheOldPathLimitListsWithSizes) {
    if (long_paths_turned_off()) {
        GTEST_SKIP() << "paths of more than 260 characters are turned off (LongPathsEnabled)";
    }
    MadeInOrder made;
    fs::path deep = base_ / L"long";
    ASSERT_TRUE(made.folder(deep));
    while (deep.native().size() <= MAX_PATH + 40) {
        deep /= std::wstring(60, L'd');
        ASSERT_TRUE(made.folder(deep)) << system_message(GetLastError());
    }
    ASSERT_TRUE(made.file(deep / L"a.iso", 1280));
    ASSERT_TRUE(made.file(deep / L"b.cue", 0));
    const std::string dir = text_of(deep);
    ASSERT_GT(dir.size(), std::size_t{MAX_PATH});

    const std::vector<FileRow> rows = rows_of(scan_directory(dir, listed_order));

    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, dir + "\\a.iso");
    EXPECT_EQ(rows[0].size_text, "1.2 KB");
    EXPECT_EQ(rows[1].id, dir + "\\b.cue");
    EXPECT_EQ(rows[1].size_text, "0.0 B");
    EXPECT_EQ(system_directory_reader().file_size(rows[0].id), std::uint64_t{1280});
}

TEST_F(ScanDirWin32, DriveWithoutSeparatorIsItsWorkingDirectory) {
    write(L"a.cue", 10);
    const fs::path previous = fs::current_path();
    fs::current_path(base_);
    const ListResult listed = system_directory_reader().list(text_of(base_.root_name()));
    fs::current_path(previous);

    EXPECT_EQ(names_of(listed), std::vector<std::string>{"a.cue"});
}

// The search's attributes read as file_status reads those of an opened file; a reparse
// point is left to its target.
TEST(ListedStatusWin32, KindAndSizeExceptForReparsePoints) {
    struct Case {
        const char* what;
        DWORD attributes;
        DWORD size_high;
        DWORD size_low;
        std::optional<FileStatus> expected;
    };
    const Case cases[] = {
        {"file", FILE_ATTRIBUTE_ARCHIVE, 0, 1280, FileStatus{false, true, 1280}},
        {"plain file", FILE_ATTRIBUTE_NORMAL, 0, 0, FileStatus{false, true, 0}},
        {"file past 4 GiB", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 1, 5,
         FileStatus{false, true, (std::uint64_t{1} << 32) + 5}},
        {"largest size", FILE_ATTRIBUTE_SPARSE_FILE, 0xFFFFFFFF, 0xFFFFFFFF,
         FileStatus{false, true, UINT64_MAX}},
        {"directory", FILE_ATTRIBUTE_DIRECTORY, 0, 0, FileStatus{true, false, 0}},
        {"device", FILE_ATTRIBUTE_DEVICE, 0, 10, FileStatus{false, false, 10}},
        {"file link", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE, 0, 0, std::nullopt},
        {"directory link or junction", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, 0,
         0, std::nullopt},
    };
    for (const Case& c : cases) {
        WIN32_FIND_DATAW entry{};
        entry.dwFileAttributes = c.attributes;
        entry.nFileSizeHigh = c.size_high;
        entry.nFileSizeLow = c.size_low;
        const std::optional<FileStatus> status = listed_status(entry);
        ASSERT_EQ(status.has_value(), c.expected.has_value()) << c.what;
        if (status) {
            EXPECT_EQ(status->directory, c.expected->directory) << c.what;
            EXPECT_EQ(status->regular_file, c.expected->regular_file) << c.what;
            EXPECT_EQ(status->size, c.expected->size) << c.what;
        }
    }
}

TEST(DirectoryReaderWin32, ListsADriveRoot) {
    wchar_t windows[MAX_PATH + 1];
    ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH + 1), 0u);
    const std::string root = text_of(fs::path(windows).root_path());
    const std::string windows_name = text_of(fs::path(windows).filename());

    ASSERT_TRUE(system_directory_reader().is_directory(root));
    const ListResult listed = system_directory_reader().list(root);

    const std::vector<std::string> names = names_of(listed);
    EXPECT_NE(std::find(names.begin(), names.end(), windows_name), names.end()) << root;
    EXPECT_EQ(std::find(names.begin(), names.end(), ".."), names.end());
}

TEST(DirectoryReaderWin32, ListingSomethingElseFails) {
    wchar_t windows[MAX_PATH + 1];
    ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH + 1), 0u);
    const std::string missing = text_of(fs::path(windows) / L"brenvik-missing-dir");

    const ListResult listed = system_directory_reader().list(missing);

    ASSERT_TRUE(std::holds_alternative<ListFailure>(listed));
    EXPECT_EQ(std::get<ListFailure>(listed).kind, ListFailure::Kind::Other);
    EXPECT_FALSE(std::get<ListFailure>(listed).description.empty());
}

} // namespace
} // namespace brenvik
