#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace brenvik {
namespace {

// Windows takes paths of more than 260 characters only from a program whose manifest declares
// it long-path aware. Every program of ours carries the same manifest, so this one reads its
// own: a build that left it out, or a linker that took another in its place, fails here.
TEST(ManifestWin32, DeclaresTheProgramLongPathAware) {
    // The process's manifest: CREATEPROCESS_MANIFEST_RESOURCE_ID (1) of type RT_MANIFEST (24),
    // spelled for the W call.
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no manifest";
    const HGLOBAL loaded = LoadResource(nullptr, found);
    ASSERT_NE(loaded, nullptr);
    const std::string text(static_cast<const char*>(LockResource(loaded)),
                           SizeofResource(nullptr, found));

    const std::string setting =
        "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
        "</longPathAware>";
    EXPECT_NE(text.find(setting), std::string::npos) << text;
}

} // namespace
} // namespace brenvik
