#include "base/wide_text.h"
#include "browser/directory_reader.h"
#include "browser/file_scan.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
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

TEST_F(ScanDirWin32, DriveWithoutSeparatorIsItsWorkingDirectory) {
    write(L"a.cue", 10);
    const fs::path previous = fs::current_path();
    fs::current_path(base_);
    const ListResult listed = system_directory_reader().list(text_of(base_.root_name()));
    fs::current_path(previous);

    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(listed))
        << std::get<ListFailure>(listed).description;
    EXPECT_EQ(std::get<std::vector<std::string>>(listed), std::vector<std::string>{"a.cue"});
}

TEST(DirectoryReaderWin32, ListsADriveRoot) {
    wchar_t windows[MAX_PATH + 1];
    ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH + 1), 0u);
    const std::string root = text_of(fs::path(windows).root_path());
    const std::string windows_name = text_of(fs::path(windows).filename());

    ASSERT_TRUE(system_directory_reader().is_directory(root));
    const ListResult listed = system_directory_reader().list(root);

    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(listed))
        << std::get<ListFailure>(listed).description;
    const auto& names = std::get<std::vector<std::string>>(listed);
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
