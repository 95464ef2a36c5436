#include "tools/file_probe.h"
#include "tools/tool_discovery.h"
#include "base/wide_text.h"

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

// A fresh tree in the temporary directory, in its long form so that it matches resolved
// paths: the program's directory "prog", the working directory "work" and two PATH
// directories, the second with a blank and letters outside Latin-1 in its name.
class ToolSearchWin32 : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
        fs::path root =
            fs::path(temp) / (L"brenvik tools " + std::to_wstring(GetCurrentProcessId()));
        fs::create_directories(root);
        std::wstring long_form(32768, L'\0');
        long_form.resize(
            GetLongPathNameW(root.c_str(), long_form.data(), static_cast<DWORD>(long_form.size())));
        root_ = fs::path(long_form);
        for (const wchar_t* dir : {L"prog", L"work", L"bin1", L"bin \u00e4\u65e5"}) {
            fs::create_directory(root_ / dir);
        }
        write(L"prog\\brenvik.exe");
        context_.program_path = at(L"prog\\brenvik.exe");
        context_.working_dir = at(L"work");
        context_.path_env = at(L"bin1") + ";" + at(L"bin \u00e4\u65e5");
        context_.style = PathStyle::Windows;
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    std::string at(const std::wstring& relative) const { return text_of(root_ / relative); }

    void write(const std::wstring& relative) { std::ofstream(root_ / relative) << "MZ"; }

    fs::path root_;
    DiscoveryContext context_;
};

TEST_F(ToolSearchWin32, EachPlaceWinsInItsTurn) {
    const std::wstring copies[] = {L"prog\\chdman.exe", L"work\\chdman.exe", L"bin1\\chdman.exe",
                                   L"bin \u00e4\u65e5\\chdman.exe"};
    const std::string expected[] = {at(copies[0]), "chdman.exe", at(copies[2]), at(copies[3])};
    for (const std::wstring& copy : copies) {
        write(copy);
    }
    for (std::size_t i = 0; i < std::size(copies); ++i) {
        EXPECT_EQ(find_tool("chdman.exe", context_), expected[i]);
        fs::remove(root_ / copies[i]);
    }
    EXPECT_EQ(find_tool("chdman.exe", context_), std::nullopt);
}

TEST_F(ToolSearchWin32, ProgramDirectoryFromHowTheProgramWasStarted) {
    write(L"prog\\chdman.exe");
    struct Case {
        std::string program_path;
        std::string working_dir;
    };
    const Case cases[] = {
        {at(L"prog\\brenvik.exe"), at(L"work")},
        {"..\\prog\\brenvik.exe", at(L"work")},
        {"../prog/brenvik.exe", at(L"work")},
        {".\\prog\\\\brenvik.exe", text_of(root_)},
        // A program path that names no file still names its directory.
        {"..\\prog\\gone.exe", at(L"work")},
        // Started by a bare name: the working directory, made absolute.
        {"brenvik.exe", at(L"prog")},
    };
    for (const Case& c : cases) {
        context_.program_path = c.program_path;
        context_.working_dir = c.working_dir;
        EXPECT_EQ(find_tool("chdman.exe", context_), at(L"prog\\chdman.exe"))
            << c.program_path << " in " << c.working_dir;
    }
}

TEST_F(ToolSearchWin32, AnyRegularFileCountsAndDirectoriesNever) {
    for (const wchar_t* dir : {L"prog\\ziso.exe", L"work\\ziso.exe", L"bin1\\ziso.exe"}) {
        fs::create_directory(root_ / dir);
    }
    EXPECT_EQ(find_tool("ziso.exe", context_), std::nullopt);
    // Windows has no executable permission: a file that is no program is found too.
    write(L"bin \u00e4\u65e5\\ziso.exe");
    EXPECT_EQ(find_tool("ziso.exe", context_), at(L"bin \u00e4\u65e5\\ziso.exe"));
}

TEST_F(ToolSearchWin32, DetectionReportNamesTheExeFiles) {
    write(L"prog\\chdman.exe");
    write(L"work\\ziso.exe");
    write(L"bin1\\maxcso");
    write(L"bin \u00e4\u65e5\\maxcso.exe");
    const std::vector<std::string> expected = {
        "Tool detection results:",     "  [OK]   chdman: " + at(L"prog\\chdman.exe"),
        "  [OK]   ziso: ziso.exe",     "  [OK]   maxcso: " + at(L"bin \u00e4\u65e5\\maxcso.exe"),
        "  [MISS] bin2iso: not found",
    };
    EXPECT_EQ(detection_report(discover_tools(context_)), expected);
}

TEST_F(ToolSearchWin32, ProbesFollowTheHost) {
    write(L"work\\tool.exe");
    EXPECT_TRUE(file_probe::is_regular_file(at(L"work\\tool.exe")));
    EXPECT_TRUE(file_probe::is_executable_file(at(L"work/tool.exe")));
    EXPECT_FALSE(file_probe::is_regular_file(at(L"work")));
    EXPECT_FALSE(file_probe::is_regular_file(at(L"work\\missing.exe")));
    EXPECT_FALSE(file_probe::is_regular_file("NUL"));
    const std::wstring pipe_name =
        L"\\\\.\\pipe\\brenvik-probe-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 2,
                                         0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(file_probe::is_regular_file(text_of(pipe_name)));
    CloseHandle(pipe);
    EXPECT_FALSE(file_probe::is_regular_file(""));

    EXPECT_EQ(file_probe::resolved_path(at(L"work\\..\\work\\.\\tool.exe")), at(L"work\\tool.exe"));
    EXPECT_EQ(file_probe::resolved_path(at(L"bin \u00e4\u65e5")), at(L"bin \u00e4\u65e5"));
    EXPECT_EQ(file_probe::resolved_path(at(L"work\\missing.exe")), std::nullopt);
}

TEST_F(ToolSearchWin32, WorkingDirectoryInUtf8) {
    const fs::path previous = fs::current_path();
    fs::current_path(root_ / L"bin \u00e4\u65e5");
    const std::optional<std::string> working_dir = file_probe::working_directory();
    fs::current_path(previous);

    EXPECT_EQ(working_dir, at(L"bin \u00e4\u65e5"));
}

TEST(CurrentDiscoveryContextWin32, ReadsTheProcess) {
    std::wstring saved(32768, L'\0');
    saved.resize(GetEnvironmentVariableW(L"PATH", saved.data(), static_cast<DWORD>(saved.size())));

    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", L"C:\\x;;\"C:\\y;z\";C:\\\u00e4"));
    DiscoveryContext context = current_discovery_context("brenvik.exe");
    EXPECT_EQ(context.program_path, "brenvik.exe");
    EXPECT_EQ(context.working_dir, text_of(fs::current_path()));
    EXPECT_EQ(context.path_env, "C:\\x;;\"C:\\y;z\";C:\\\u00e4");
    EXPECT_EQ(context.style, PathStyle::Windows);

    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", L""));
    EXPECT_EQ(current_discovery_context("brenvik.exe").path_env, "");
    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", nullptr));
    EXPECT_EQ(current_discovery_context("brenvik.exe").path_env, std::nullopt);

    SetEnvironmentVariableW(L"PATH", saved.c_str());
}

} // namespace
} // namespace brenvik
