/*
 * Checks the file probes and the process context against the real Windows host. The probe tests
 * work in a temporary tree, mix separators and use devices, pipes and non-Latin-1 names; the
 * context test changes the process's PATH through the wide API and compares what is read back as
 * UTF-8.
 */
#include "base/wide_text.h"
#include "support/temp_tree.h"
#include "tools/file_probe.h"
#include "tools/tool_discovery.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

namespace brenvik {
namespace {

namespace fs = std::filesystem;

// Goes through the wide form, since path::string() would convert to the ANSI code page and could
// lose letters.
std::string text_of(const fs::path& path) {
    return utf8_from_wide(path.native());
}

// The file probes against the host, in a tree with a blank and letters outside Latin-1 in
// one directory's name.
class ProbesWin32 : public testing::Test {
protected:
    static constexpr std::string_view ODD_DIR = "bin \xC3\xA4\xE6\x97\xA5";

    void SetUp() override {
        ASSERT_FALSE(tree_.root().empty());
        tree_.make_dir("work");
        tree_.make_dir(ODD_DIR);
    }

    TempTree tree_{"brenvik probes "};
};

TEST_F(ProbesWin32, ProbesFollowTheHost) {
    tree_.write("work/tool.exe", 2);
    EXPECT_TRUE(file_probe::is_regular_file(tree_.at("work/tool.exe")));
    // The mixed separators are deliberate: both must be understood within one path.
    EXPECT_TRUE(file_probe::is_executable_file(tree_.root() + "\\work/tool.exe"));
    EXPECT_FALSE(file_probe::is_regular_file(tree_.at("work")));
    EXPECT_FALSE(file_probe::is_regular_file(tree_.at("work/missing.exe")));
    // NUL opens like a file but is a device, so being able to open a name is not enough.
    EXPECT_FALSE(file_probe::is_regular_file("NUL"));
    // The process id keeps test programs that run at the same time from claiming the same pipe
    // name.
    const std::wstring pipe_name =
        L"\\\\.\\pipe\\brenvik-probe-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 2,
                                         0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(file_probe::is_regular_file(text_of(pipe_name)));
    CloseHandle(pipe);
    EXPECT_FALSE(file_probe::is_regular_file(""));

    EXPECT_EQ(file_probe::resolved_path(tree_.root() + "\\work\\..\\work\\.\\tool.exe"),
              tree_.at("work/tool.exe"));
    EXPECT_EQ(file_probe::resolved_path(tree_.at(ODD_DIR)), tree_.at(ODD_DIR));
    EXPECT_EQ(file_probe::resolved_path(tree_.at("work/missing.exe")), std::nullopt);
}

TEST_F(ProbesWin32, WorkingDirectoryInUtf8) {
    std::optional<std::string> working_dir;
    {
        // The inner block gives the old directory back before the tree is removed, as Windows does
        // not delete a process's current directory.
        const WorkingDirectory here(tree_.native(ODD_DIR));
        working_dir = file_probe::working_directory();
    }
    EXPECT_EQ(working_dir, tree_.at(ODD_DIR));
}

TEST(CurrentDiscoveryContextWin32, ReadsTheProcess) {
    // Holds the longest value Windows allows, 32767 characters and the terminator; the call
    // returns the length without the terminator, so resize cuts the text to fit.
    std::wstring saved(32768, L'\0');
    saved.resize(GetEnvironmentVariableW(L"PATH", saved.data(), static_cast<DWORD>(saved.size())));

    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", L"C:\\x;;\"C:\\y;z\";C:\\\u00e4"));
    DiscoveryContext context = current_discovery_context("brenvik.exe");
    EXPECT_EQ(context.program_path, "brenvik.exe");
    EXPECT_EQ(context.working_dir, text_of(fs::current_path()));
    // Quotes and the empty entry come through unsplit, and the last letter equals its UTF-8 form
    // only if narrow literals are compiled as UTF-8.
    EXPECT_EQ(context.path_env, "C:\\x;;\"C:\\y;z\";C:\\\u00e4");
    EXPECT_EQ(context.style, PathStyle::Windows);

    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", L""));
    EXPECT_EQ(current_discovery_context("brenvik.exe").path_env, "");
    // A null value deletes the variable, whereas the empty string above leaves it set; the context
    // must tell the two apart.
    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", nullptr));
    EXPECT_EQ(current_discovery_context("brenvik.exe").path_env, std::nullopt);

    SetEnvironmentVariableW(L"PATH", saved.c_str());
}

} // namespace
} // namespace brenvik
