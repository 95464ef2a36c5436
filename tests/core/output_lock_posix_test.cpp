#include "process/output_lock.h"
#include "support/temp_tree.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <variant>

// Where the lock cannot be taken for a reason other than another holder, no tool may start
// on the output: a second writer would corrupt it.
namespace brenvik {
namespace {

class RuntimeDirectory {
public:
    explicit RuntimeDirectory(const std::string& path) {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            old_ = old;
        }
        setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeDirectory() {
        if (old_) {
            setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

private:
    std::optional<std::string> old_;
};

TEST(OutputLockPosix, ALockFileThatCannotBeOpenedRefusesTheOutput) {
    TempTree tree("brenvik-lock-");
    const RuntimeDirectory runtime(tree.root());
    const std::string key = "/games/game.chd";
    ASSERT_EQ(mkdir((tree.root() + "/brenvik").c_str(), 0700), 0);
    // In the way of the lock file: a directory cannot be opened for writing.
    const std::string in_the_way = tree.root() + "/brenvik/" + output_lock_name(key);
    ASSERT_EQ(mkdir(in_the_way.c_str(), 0700), 0);

    const OutputLockResult taken = OutputLock::take(key);
    const auto* failure = std::get_if<OutputLockFailure>(&taken);
    ASSERT_NE(failure, nullptr) << "the lock failed open";
    EXPECT_NE(failure->description.find(in_the_way), std::string::npos) << failure->description;

    EXPECT_TRUE(std::holds_alternative<OutputLock>(OutputLock::take("/games/other.chd")));
}

} // namespace
} // namespace brenvik
