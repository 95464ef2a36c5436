#include "tools/output_lock.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <utility>

// The lock that tells every instance of the program which outputs a tool still writes.
namespace brenvik {
namespace {

// A key that no other run of these tests uses at the same time.
std::string fresh_key(const std::string& name) {
    static const std::string run = std::to_string(std::random_device()());
    return "/brenvik lock test " + run + "/" + name;
}

TEST(OutputLock, OneHolderPerOutputUntilItLetsGo) {
    const std::string key = fresh_key("NEW.ZSO");
    std::optional<OutputLock> first = OutputLock::take(key);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(first->end().has_value()) << "no lock could be made on this system";

    EXPECT_FALSE(OutputLock::take(key).has_value());
    const std::optional<OutputLock> other = OutputLock::take(fresh_key("NEW.CSO"));
    EXPECT_TRUE(other.has_value() && other->end().has_value());

    OutputLock moved = std::move(*first);
    first.reset();
    EXPECT_FALSE(OutputLock::take(key).has_value()) << "a moved lock is still held";

    moved = OutputLock();
    EXPECT_TRUE(OutputLock::take(key).has_value());
}

TEST(OutputLock, NamesTellKeysApart) {
    const std::string name = output_lock_name("/games/NEW.ZSO");
    EXPECT_EQ(name, output_lock_name("/games/NEW.ZSO"));
    for (const char* other : {"/games/NEW.CSO", "/games/new.zso", "/games/NEW.ZSO/", ""}) {
        EXPECT_NE(name, output_lock_name(other)) << other;
    }
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos);
}

} // namespace
} // namespace brenvik
