#pragma once

#include <spawn.h>

namespace brenvik {

// The file actions and attributes of one posix_spawn call, released however the start
// ends.
class SpawnSetup {
public:
    SpawnSetup() {
        actions_ready_ = posix_spawn_file_actions_init(&actions) == 0;
        attributes_ready_ = posix_spawnattr_init(&attributes) == 0;
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        if (actions_ready_) {
            posix_spawn_file_actions_destroy(&actions);
        }
        if (attributes_ready_) {
            posix_spawnattr_destroy(&attributes);
        }
    }
    bool ready() const { return actions_ready_ && attributes_ready_; }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

private:
    bool actions_ready_ = false;
    bool attributes_ready_ = false;
};

} // namespace brenvik
