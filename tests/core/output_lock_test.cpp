/*
 * Takes locks on keys from a single process and checks who gets them, then checks the names made
 * from keys. A second take of a held key reports busy instead of waiting, and what counts as held
 * follows the lock object through moves until it is replaced.
 */
#include "process/output_lock.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>

// The lock that tells every instance of the program which outputs a tool still writes.
namespace brenvik {
namespace {

// A key that no other run of these tests uses at the same time.
std::string fresh_key(const std::string& name) {
    // Static, so the random number is drawn once and equal names give equal keys within one run.
    static const std::string run = std::to_string(std::random_device()());
    return "/brenvik lock test " + run + "/" + name;
}

bool busy(const OutputLockResult& result) {
    return std::holds_alternative<OutputLockBusy>(result);
}

TEST(OutputLock, OneHolderPerOutputUntilItLetsGo) {
    const std::string key = fresh_key("NEW.ZSO");
    OutputLockResult first = OutputLock::take(key);
    ASSERT_TRUE(std::holds_alternative<OutputLock>(first));
    OutputLock& held = std::get<OutputLock>(first);
    ASSERT_TRUE(held.end().has_value());

    EXPECT_TRUE(busy(OutputLock::take(key)));
    const OutputLockResult other = OutputLock::take(fresh_key("NEW.CSO"));
    EXPECT_TRUE(std::holds_alternative<OutputLock>(other) &&
                std::get<OutputLock>(other).end().has_value());

    OutputLock moved = std::move(held);
    // Destroys the moved-from lock inside the variant, which must not release what moved now
    // holds; the reference held dangles from here on.
    first = OutputLockBusy{};
    EXPECT_TRUE(busy(OutputLock::take(key))) << "a moved lock is still held";

    // Assigning an empty lock lets go of the old one, so the same key can be taken again.
    moved = OutputLock();
    EXPECT_TRUE(std::holds_alternative<OutputLock>(OutputLock::take(key)));
}

TEST(OutputLock, NamesTellKeysApart) {
    const std::string name = output_lock_name("/games/NEW.ZSO");
    EXPECT_EQ(name, output_lock_name("/games/NEW.ZSO"));
    // An ending, letter case or a closing slash is enough to make another name, and the empty key
    // has a name too.
    for (const char* other : {"/games/NEW.CSO", "/games/new.zso", "/games/NEW.ZSO/", ""}) {
        EXPECT_NE(name, output_lock_name(other)) << other;
    }
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos);
}

} // namespace
} // namespace brenvik
