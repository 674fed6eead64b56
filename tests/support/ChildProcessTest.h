#pragma once

#include <functional>
#include <optional>
#include <string>

#include "TestPlatform.h"

namespace tarnwick::testing {

// A check run in a forked child: returns an empty string when it passed, else
// what went wrong.
using ChildCheck = std::function<std::string()>;

struct ChildOutcome {
    bool passed = false;
    std::string message;  // the failure, or why the check could not run
};

// Why the machine cannot drop to an unprivileged user, or nothing when it can.
std::optional<std::string> unprivilegedUserUnavailable();
// Runs `check` in a child that has dropped to the unprivileged user "nobody".
ChildOutcome runAsUnprivilegedUser(const ChildCheck& check);

// Why the machine cannot make a private mount namespace, or nothing when it can.
std::optional<std::string> privateMountNamespaceUnavailable();
// Runs `check` in a child with a private mount namespace, where it may mount freely.
ChildOutcome runInPrivateMountNamespace(const ChildCheck& check);

// Why setuid programs cannot gain root for a check here, or nothing when they can.
std::optional<std::string> setuidRootUnavailable();

// Runs `check` in a child where pidfd_open fails as on kernels without pidfds.
ChildOutcome runWithoutPidFds(const ChildCheck& check);

// The shapes a tree walk must not enter (inside a private mount namespace): a
// scratch volume at `volume` holding a 1 MiB file, and `tree` bound inside
// itself at `loop` (the same file system, so only a loop check ends a walk).
// Empty on success.
std::string mountVolumeAndLoop(const std::string& tree, const std::string& volume,
                               const std::string& loop);

}  // namespace tarnwick::testing

// Skips the current test with the reason when the machine cannot run it.
#define TARNWICK_REQUIRE(unavailable)                               \
    do {                                                            \
        if (auto reason_ = (unavailable)) GTEST_SKIP() << *reason_; \
    } while (0)
