#include "base/wide_text.h"
#include "process/output_lock.h"

#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <windows.h>

// Where the lock's name is taken by an object of another kind, or one this user may not
// open, whoever made it may be writing the output: no tool may start on it.
namespace brenvik {
namespace {

TEST(OutputLockWin32, ANameHeldByAnotherKindOfObjectRefusesTheOutput) {
    const std::string key =
        "C:\\games\\lock test " + std::to_string(GetCurrentProcessId()) + "\\game.chd";
    const std::string name = "Local\\" + output_lock_name(key);
    const HANDLE mutex =
        CreateMutexW(nullptr, FALSE, std::wstring(name.begin(), name.end()).c_str());
    ASSERT_NE(mutex, nullptr) << system_message(GetLastError());

    const OutputLockResult taken = OutputLock::take(key);
    const auto* failure = std::get_if<OutputLockFailure>(&taken);
    EXPECT_NE(failure, nullptr) << "the lock failed open";
    EXPECT_TRUE(failure == nullptr || !failure->description.empty());

    CloseHandle(mutex);
    EXPECT_TRUE(std::holds_alternative<OutputLock>(OutputLock::take(key)));
}

} // namespace
} // namespace brenvik
