/*
 * Checks the text rules for paths: bringing a path to one normal form, doing the same for a
 * directory, and joining a directory and a name. Nearly all calls pass the path style, so both
 * sets of rules are tested whatever platform runs them. The tables hold input and expected text,
 * and the paths in them need not exist.
 */
#include "base/path_form.h"

#include <gtest/gtest.h>
#include <string_view>

namespace brenvik {
namespace {

struct NormalCase {
    std::string_view input;
    std::string_view expected;
};

TEST(NormalPath, PosixForms) {
    // Empty components, "." components and closing slashes go, and a path with nothing left
    // becomes ".". Exactly two leading slashes are kept, since POSIX lets a system give them a
    // meaning of their own, while three or more become one. ".." stays: where a is a symbolic
    // link, a/../b need not be b. A backslash or a drive letter is ordinary text here.
    const NormalCase cases[] = {
        {"", "."},
        {".", "."},
        {"./", "."},
        {"./.", "."},
        {"/", "/"},
        {"//", "//"},
        {"///", "/"},
        {"//x", "//x"},
        {"//x//y/", "//x/y"},
        {"///x", "/x"},
        {"////x", "/x"},
        {"a//b///c", "a/b/c"},
        {"a/./b/.", "a/b"},
        {"./a", "a"},
        {"a/", "a"},
        {"/a/b/", "/a/b"},
        {"..", ".."},
        {"./..", ".."},
        {"/..", "/.."},
        {"a/../b", "a/../b"},
        {"../../a", "../../a"},
        {".hidden/..x/...", ".hidden/..x/..."},
        {" a /b ", " a /b "},
        {"a\\b", "a\\b"},
        {"C:/x", "C:/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normal_path(c.input, PathStyle::Posix), c.expected) << "input: " << c.input;
    }
}

TEST(NormalPath, WindowsForms) {
    // What comes before the first component decides the result. "C:\" keeps its backslash, because
    // "C:" alone means the current directory of that drive, and so "C:." becomes "C:" and not
    // "C:\". A server with a share is a root and gains a closing backslash if it has none, while a
    // server without a share loses one.
    const NormalCase cases[] = {
        {"", "."},
        {".", "."},
        {".\\", "."},
        {"a/b", "a\\b"},
        {"a\\\\b//c", "a\\b\\c"},
        {"a\\.\\b\\.", "a\\b"},
        {"a\\", "a"},
        {"..\\a\\..", "..\\a\\.."},
        {"\\", "\\"},
        {"/", "\\"},
        {"\\x\\", "\\x"},
        {"\\\\\\x", "\\x"},
        {"C:\\", "C:\\"},
        {"C:/", "C:\\"},
        {"C://", "C:\\"},
        {"c:\\\\games\\", "c:\\games"},
        {"C:\\.", "C:\\"},
        {"C:\\..", "C:\\.."},
        {"C:", "C:"},
        {"C:.", "C:"},
        {"C:.\\", "C:"},
        {"C:games\\.\\psx\\", "C:games\\psx"},
        {"C:..", "C:.."},
        {"\\\\server\\share", "\\\\server\\share\\"},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"//server/share/isos//psx/", "\\\\server\\share\\isos\\psx"},
        {"\\\\server\\\\share\\.\\a", "\\\\server\\share\\a"},
        {"\\\\server\\share\\..\\a", "\\\\server\\share\\..\\a"},
        {"\\\\server", "\\\\server"},
        {"\\\\server\\", "\\\\server"},
        {"\\\\.\\pipe\\x", "\\\\.\\pipe\\x"},
        {"\\\\?\\C:\\x\\", "\\\\?\\C:\\x"},
        {"1:x", "1:x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normal_path(c.input, PathStyle::Windows), c.expected) << "input: " << c.input;
    }
}

TEST(NormalPath, IsStableOnItsOwnOutput) {
    // Under the Windows style "//x//y/" is itself a server and a share, so the first list covers a
    // root of that kind too.
    const std::string_view inputs[] = {"", "//x//y/", "///a/./b/", "a/../b/"};
    for (const auto input : inputs) {
        for (const auto style : {PathStyle::Posix, PathStyle::Windows}) {
            const std::string once = normal_path(input, style);
            EXPECT_EQ(normal_path(once, style), once) << "input: " << input;
        }
    }
    // The first pass adds a backslash to "\\s\sh"; the second must neither drop it nor add
    // another.
    const std::string_view windows_inputs[] = {"\\\\s\\sh", "C:", "C:x\\", "\\\\?\\C:\\"};
    for (const auto input : windows_inputs) {
        const std::string once = normal_path(input, PathStyle::Windows);
        EXPECT_EQ(normal_path(once, PathStyle::Windows), once) << "input: " << input;
    }
}

// Windows drops the blanks and dots that end the last component of a path it opens;
// POSIX keeps every byte.
TEST(NormalDirectoryPath, DropsTheEndingWindowsDrops) {
    struct Case {
        std::string_view input;
        std::string_view windows;
        std::string_view posix;
    };
    const Case cases[] = {
        {"C:\\isos", "C:\\isos", "C:\\isos"},
        {"C:\\isos ", "C:\\isos", "C:\\isos "},
        {"C:\\isos.", "C:\\isos", "C:\\isos."},
        {"C:\\isos. . ", "C:\\isos", "C:\\isos. . "},
        {"C:\\isos \\", "C:\\isos", "C:\\isos \\"},
        {"C:\\isos\\...", "C:\\isos", "C:\\isos\\..."},
        {"C:\\x \\ .", "C:\\x", "C:\\x \\ ."},
        {"C:\\a \\isos", "C:\\a \\isos", "C:\\a \\isos"},
        {"C:\\. \\", "C:\\", "C:\\. \\"},
        {"C:isos.", "C:isos", "C:isos."},
        {"C: ", "C:", "C: "},
        {"isos ", "isos", "isos "},
        {" isos", " isos", " isos"},
        {"..", "..", ".."},
        {"isos\\..", "isos\\..", "isos\\.."},
        {"...", ".", "..."},
        {"", ".", "."},
        {"/isos/ /", "\\isos", "/isos/ "},
        {"\\\\server\\share\\isos .", "\\\\server\\share\\isos", "\\\\server\\share\\isos ."},
        {"\\\\server\\share\\ ", "\\\\server\\share\\", "\\\\server\\share\\ "},
        {"\\\\?\\C:\\isos ", "\\\\?\\C:\\isos ", "\\\\?\\C:\\isos "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normal_directory_path(c.input, PathStyle::Windows), c.windows)
            << "input: '" << c.input << "'";
        // The POSIX result is still normalized, so "/isos/ /" loses its closing slash but keeps
        // the component that is a single blank.
        EXPECT_EQ(normal_directory_path(c.input, PathStyle::Posix), c.posix)
            << "input: '" << c.input << "'";
    }
}

struct JoinCase {
    std::string_view dir;
    std::string_view name;
    std::string_view expected;
};

TEST(JoinPath, Posix) {
    // The directory is normalized before the name is added: "isos//psx/." becomes "isos/psx"
    // first. A directory that comes out as "." adds nothing, and "/" or "//" already ends in a
    // separator and gets no second one.
    const JoinCase cases[] = {
        {"", "game.iso", "game.iso"},
        {".", "game.iso", "game.iso"},
        {"./", "game.iso", "game.iso"},
        {"/", "game.iso", "/game.iso"},
        {"//", "game.iso", "//game.iso"},
        {"///", "game.iso", "/game.iso"},
        {"/isos/", "game.iso", "/isos/game.iso"},
        {"isos//psx/.", "game.iso", "isos/psx/game.iso"},
        {"..", "game.iso", "../game.iso"},
        // The name is kept byte for byte, even where it looks like a path of its own.
        {"d", "-x .iso", "d/-x .iso"},
        {"d", "a\\b.iso", "d/a\\b.iso"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(join_path(c.dir, c.name, PathStyle::Posix), c.expected) << "dir: " << c.dir;
    }
}

TEST(JoinPath, Windows) {
    // "C:" is joined without a separator, because "C:\game.iso" would be a file in the root of the
    // drive and not in its current directory. "C:isos" does get one, and a share gets just one
    // although its normal form already ends in a backslash.
    const JoinCase cases[] = {
        {"", "game.iso", "game.iso"},
        {".", "game.iso", "game.iso"},
        {".\\", "game.iso", "game.iso"},
        {"C:\\", "game.iso", "C:\\game.iso"},
        {"C:/", "game.iso", "C:\\game.iso"},
        {"C:", "game.iso", "C:game.iso"},
        {"C:isos", "game.iso", "C:isos\\game.iso"},
        {"\\", "game.iso", "\\game.iso"},
        {"D:/isos//psx/", "game.iso", "D:\\isos\\psx\\game.iso"},
        {"\\\\server\\share", "game.iso", "\\\\server\\share\\game.iso"},
        {"//server/share/", "game.iso", "\\\\server\\share\\game.iso"},
        {"\\\\server\\share\\isos", "game.iso", "\\\\server\\share\\isos\\game.iso"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(join_path(c.dir, c.name, PathStyle::Windows), c.expected) << "dir: " << c.dir;
    }
}

TEST(PathStyle, NativeStyleIsTheBuildPlatforms) {
#ifdef _WIN32
    EXPECT_EQ(native_path_style(), PathStyle::Windows);
#else
    EXPECT_EQ(native_path_style(), PathStyle::Posix);
#endif
    // Without a style argument both functions must follow the platform of the build.
    EXPECT_EQ(normal_path("a/./b/"), normal_path("a/./b/", native_path_style()));
    EXPECT_EQ(join_path("", "x.iso"), "x.iso");
}

} // namespace
} // namespace brenvik
