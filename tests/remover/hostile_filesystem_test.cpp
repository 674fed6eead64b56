// Moving to the Trash while the file system works against the move: mounts
// that appear after the target was validated, folders the user cannot read,
// hard links, a linked or full Trash. Every case compares the whole simulated
// Mac before and after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "RemoverTestSupport.h"
#include "TreeSnapshot.h"
#include "core/remover/SafetyRemover.h"
#include "core/system/PathSafety.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using namespace SafetyRemover;
using testing::BuiltMac;
using testing::kVendorMac;
using testing::relativeTo;
using testing::TreeSnapshot;

// The Mac handed to the unprivileged user, so that only the file system's
// own rules, not ownership, decide what may move.
BuiltMac& ownedByTheUser(BuiltMac& mac) {
    testing::changeOwnerTree(mac.root(), testing::kNobodyUid, testing::kNobodyGid);
    return mac;
}

// Between validation and the move a volume is mounted, or another folder is
// bound, inside the target: carried into the Trash it would be wiped with the
// Trash, so the move refuses; once unmounted the same move goes through.
TEST(HostileFileSystem, AMountAppearingInsideATargetAfterValidationStopsTheMove) {
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    const struct {
        const char* name;
        bool bind;
    } cases[] = {{"a tmpfs volume", false}, {"a bind mount of the Documents folder", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltMac mac(kVendorMac);
        ownedByTheUser(mac);
        const std::string target = mac.host().homePath("Library/Application Support/Vendor");
        const std::string mountPoint = target + "/Plugins";
        auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
            const auto validation = PathSafety::validateForDeletion(mac.host(), target, false);
            if (!validation.isSafe) return "not safe before the mount: " + validation.reason;
            if (c.bind) {
                if (auto failure = testing::bindMount(mac.host().homePath("Documents"), mountPoint);
                    !failure.empty())
                    return failure;
            } else if (auto failure = testing::mountScratchVolume(mountPoint); !failure.empty()) {
                return failure;
            } else {
                testing::writeText(mountPoint + "/volume.txt", "on the volume");
            }
            const auto before = TreeSnapshot::take(mac.root());
            const auto refused = testing::runAsUnprivilegedUser([&]() -> std::string {
                const auto line = moveToTrash(mac.host(), target, false);
                if (line.succeeded) return "moved with a volume inside";
                if (!line.detail.starts_with(
                        "Safety stop: active volume mounted inside target (") ||
                    line.detail.find(mountPoint) == std::string::npos)
                    return "unexpected refusal: " + line.detail;
                return {};
            });
            if (!refused.passed) return refused.message;
            if (auto changed = TreeSnapshot::differences(before, TreeSnapshot::take(mac.root()));
                !changed.empty())
                return "the refused move changed the Mac:\n" + changed;

            if (auto failure = testing::unmount(mountPoint); !failure.empty()) return failure;
            const auto unmounted = TreeSnapshot::take(mac.root());
            const auto moved = testing::runAsUnprivilegedUser([&]() -> std::string {
                const auto line = moveToTrash(mac.host(), target, false);
                return line.succeeded ? std::string() : "move after unmounting: " + line.detail;
            });
            if (!moved.passed) return moved.message;
            const auto expected =
                unmounted.withMoved(relativeTo(mac, target), "Users/alex/.Trash/Vendor");
            return TreeSnapshot::differences(expected, TreeSnapshot::take(mac.root()));
        });
        EXPECT_TRUE(outcome.passed) << outcome.message;
    }
}

// A rename moves a folder as one piece: folders inside it that the user cannot
// read or enter go along whole, and a folder the system will not rename stays
// whole where it was.
TEST(HostileFileSystem, FoldersTheUserCannotReadMoveWholeOrNotAtAll) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    const struct {
        const char* name;
        const char* lockedFolder;  // inside the target
        unsigned mode;
        bool rootOwned;
        bool moves;
    } cases[] = {
        {"a subfolder without any permission", "Plugins", 0000, false, true},
        {"another user's private subfolder", "Plugins", 0700, true, true},
        // Linux must rewrite "..", so the folder itself has to be writable.
        {"the target itself unwritable", "", 0500, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltMac mac(kVendorMac);
        ownedByTheUser(mac);
        const std::string target = mac.host().homePath("Library/Application Support/Vendor");
        const std::string locked = *c.lockedFolder ? target + "/" + c.lockedFolder : target;
        if (c.rootOwned) testing::changeOwnerTree(locked, 0, 0);
        ::chmod(locked.c_str(), c.mode);
        const auto before = TreeSnapshot::take(mac.root());

        auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
            const auto line = moveToTrash(mac.host(), target, false);
            if (line.succeeded != c.moves) return "unexpected outcome: " + line.detail;
            if (!c.moves && line.detail.find("you don\u2019t have permission") == std::string::npos)
                return "unclear refusal: " + line.detail;
            return {};
        });
        EXPECT_TRUE(outcome.passed) << outcome.message;
        const auto expected =
            c.moves ? before.withMoved(relativeTo(mac, target), "Users/alex/.Trash/Vendor")
                    : before;
        EXPECT_EQ(TreeSnapshot::differences(expected, TreeSnapshot::take(mac.root())), "");
    }
}

// A file with a second name elsewhere: moving the item moves that one name;
// the other still holds the same content.
TEST(HostileFileSystem, AHardLinkElsewhereKeepsItsNameAndContent) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    BuiltMac mac(kVendorMac);
    ownedByTheUser(mac);
    const std::string folder = mac.host().homePath("Library/Application Support/Vendor");
    const std::string cacheFile = mac.host().homePath("Library/Caches/com.vendor.app/Cache.db");
    ASSERT_EQ(::link((folder + "/settings.json").c_str(),
                     mac.host().homePath("Documents/settings-link.json").c_str()),
              0);
    ASSERT_EQ(::link(cacheFile.c_str(), mac.host().homePath("Documents/Cache-link.db").c_str()), 0);
    const auto before = TreeSnapshot::take(mac.root());

    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        for (const auto& path : {folder, cacheFile})
            if (const auto line = moveToTrash(mac.host(), path, false); !line.succeeded)
                return path + ": " + line.detail;
        return {};
    });
    ASSERT_TRUE(outcome.passed) << outcome.message;
    const auto expected = before.withMoved(relativeTo(mac, folder), "Users/alex/.Trash/Vendor")
                              .withMoved(relativeTo(mac, cacheFile), "Users/alex/.Trash/Cache.db");
    EXPECT_EQ(TreeSnapshot::differences(expected, TreeSnapshot::take(mac.root())), "");
    struct stat status {};
    ASSERT_EQ(::lstat(mac.host().homePath("Documents/settings-link.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_nlink, 2u);  // the same file, not a copy
}

// The home's ".Trash" is a link or not a folder at all: nothing moves, nothing
// is put where the link points, and the reason says why.
TEST(HostileFileSystem, ATrashThatIsALinkOrAFileReceivesNothing) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    const struct {
        const char* name;
        const char* linkTo;  // "inside", "outside", "missing"; null for a file
    } cases[] = {{"a link into the Documents folder", "inside"},
                 {"a link out of the Mac", "outside"},
                 {"a dangling link", "missing"},
                 {"a file", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltMac mac(kVendorMac);
        const std::string trash = mac.host().homePath(".Trash");
        const std::string outside = mac.scratch() / "outside";
        fs::create_directories(outside);
        fs::remove_all(trash);
        if (!c.linkTo)
            testing::writeText(trash, "not a folder");
        else if (std::string(c.linkTo) == "inside")
            fs::create_directory_symlink(mac.host().homePath("Documents/Precious"), trash);
        else
            fs::create_directory_symlink(
                std::string(c.linkTo) == "outside" ? outside : mac.scratch() / "gone", trash);
        ownedByTheUser(mac);
        testing::changeOwnerTree(outside, testing::kNobodyUid, testing::kNobodyGid);
        const auto macBefore = TreeSnapshot::take(mac.root());
        const auto outsideBefore = TreeSnapshot::take(outside);

        auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
            const auto line = moveToTrash(
                mac.host(), mac.host().homePath("Library/Caches/com.vendor.app"), false);
            if (line.succeeded) return "moved into " + line.detail;
            if (!line.detail.starts_with("Safety stop: the Trash folder " + trash))
                return "unclear refusal: " + line.detail;
            return {};
        });
        EXPECT_TRUE(outcome.passed) << outcome.message;
        EXPECT_EQ(TreeSnapshot::differences(macBefore, TreeSnapshot::take(mac.root())), "");
        EXPECT_EQ(TreeSnapshot::differences(outsideBefore, TreeSnapshot::take(outside)), "");
        EXPECT_FALSE(fs::exists(fs::symlink_status(mac.scratch() / "gone")));
    }
}

// On another volume the Trash is "{volume}/.Trashes/{uid}": a link at either
// level, even to a folder on that same volume, receives nothing.
TEST(HostileFileSystem, AVolumeTrashThatIsALinkReceivesNothing) {
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    for (const char* linked : {".Trashes", ".Trashes/65534"}) {
        SCOPED_TRACE(linked);
        BuiltMac mac(kVendorMac);
        const std::string volume = mac.path("/Volumes/Ext");
        fs::create_directories(volume);
        auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
            if (auto failure = testing::mountScratchVolume(volume); !failure.empty())
                return failure;
            testing::writeText(volume + "/Tool.app/Contents/Info.plist", "plist");
            fs::create_directories(volume + "/Elsewhere");
            fs::create_directories(fs::path(volume + "/" + linked).parent_path());
            fs::create_directory_symlink(volume + "/Elsewhere", volume + "/" + linked);
            ownedByTheUser(mac);
            const auto before = TreeSnapshot::take(mac.root());
            const auto moved = testing::runAsUnprivilegedUser([&]() -> std::string {
                const auto line = moveToTrash(mac.host(), volume + "/Tool.app", false);
                if (line.succeeded) return "moved: " + line.detail;
                if (!line.detail.starts_with("Safety stop: the Trash folder " + volume +
                                             "/.Trashes/65534 or a folder on the way"))
                    return "unclear refusal: " + line.detail;
                return {};
            });
            if (!moved.passed) return moved.message;
            return TreeSnapshot::differences(before, TreeSnapshot::take(mac.root()));
        });
        EXPECT_TRUE(outcome.passed) << outcome.message;
    }
}

// Fills a mounted tmpfs until the system refuses another file or byte.
void fillVolume(const std::string& volume, bool inodes) {
    for (int i = 0;; ++i) {
        const std::string file = volume + "/filler-" + std::to_string(i);
        if (inodes) {
            const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) return;
            ::close(fd);
        } else {
            std::ofstream out(file, std::ios::binary);
            const std::string block(64 * 1024, 'f');
            while (out.write(block.data(), block.size())) {
            }
            if (i > 0 && fs::file_size(file) == 0) return;
        }
    }
}

// A full volume: the Trash on a volume of its own is refused (the move never
// becomes a copy and a delete); a full volume that has no Trash yet cannot
// make one and nothing moves; a full volume whose Trash exists still takes the
// item, since a rename needs no space.
TEST(HostileFileSystem, AFullTrashVolumeIsNeverFilledByCopying) {
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    const struct {
        const char* name;
        bool trashOnItsOwnVolume;
        bool inodesFull;
        bool trashExists;
        const char* refusal;  // null when the item moves
    } cases[] = {
        {"home Trash on a full volume of its own", true, false, true,
         "Safety stop: target and Trash are on different volumes"},
        {"volume out of inodes without a Trash", false, true, false,
         "\u201CTool.app\u201D couldn\u2019t be moved to the Trash: No space left on device"},
        {"volume out of space with its Trash", false, false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltMac mac(kVendorMac);
        const std::string volume = mac.path("/Volumes/Full");
        fs::create_directories(volume);
        ownedByTheUser(mac);
        const std::string trash =
            c.trashOnItsOwnVolume ? mac.host().homePath(".Trash") : volume + "/.Trashes/65534";
        const std::string item = c.trashOnItsOwnVolume
                                     ? mac.host().homePath("Library/Caches/com.vendor.app")
                                     : volume + "/Tool.app";
        auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
            const std::string mountPoint = c.trashOnItsOwnVolume ? trash : volume;
            if (auto failure = testing::mountScratchVolume(
                    mountPoint, c.inodesFull ? "size=1m,nr_inodes=16" : "size=256k");
                !failure.empty())
                return failure;
            if (!c.trashOnItsOwnVolume) testing::writeText(item + "/Contents/MacOS/Tool", "binary");
            if (c.trashExists) fs::create_directories(trash);
            fillVolume(mountPoint, c.inodesFull);
            testing::changeOwnerTree(mountPoint, testing::kNobodyUid, testing::kNobodyGid);
            const auto before = TreeSnapshot::take(mac.root());

            const auto moved = testing::runAsUnprivilegedUser([&]() -> std::string {
                const auto line = moveToTrash(mac.host(), item, false);
                if (c.refusal && line.succeeded) return "moved onto the full volume";
                if (c.refusal && line.detail != c.refusal) return "unclear refusal: " + line.detail;
                if (!c.refusal && !line.succeeded) return "not moved: " + line.detail;
                return {};
            });
            if (!moved.passed) return moved.message;
            const auto expected =
                c.refusal
                    ? before
                    : before.withMoved(relativeTo(mac, item), relativeTo(mac, trash) + "/Tool.app");
            return TreeSnapshot::differences(expected, TreeSnapshot::take(mac.root()));
        });
        EXPECT_TRUE(outcome.passed) << outcome.message;
    }
}

// A volume that cannot rename without replacing: the move is refused with the
// reason and nothing changes; it is never retried as a plain rename, which
// could replace what lies in the Trash under the same name.
TEST(HostileFileSystem, AVolumeWithoutExclusiveRenamesRefusesTheMove) {
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    BuiltMac mac(kVendorMac);
    const std::string volume = mac.path("/Volumes/Plain");
    fs::create_directories(volume);
    const std::string item = volume + "/Tool.app";
    auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
        if (auto error = testing::mountVolumeWithoutExclusiveRenames(volume); !error.empty())
            return error;
        std::string failure;
        std::error_code ec;
        fs::create_directories(item + "/Contents/MacOS", ec);
        if (!ec) fs::create_directories(volume + "/.Trashes/" + std::to_string(::geteuid()), ec);
        if (ec) {
            failure = "folders on the volume: " + ec.message();
        } else {
            const auto before = TreeSnapshot::take(mac.root());
            const auto line = moveToTrash(mac.host(), item, false);
            // The volume's own lists of processes change by themselves.
            auto after = TreeSnapshot::take(mac.root());
            auto expected = before;
            for (const auto& [path, entry] : after.entries())
                if (path.ends_with("/cgroup.procs") || path.ends_with("/tasks"))
                    expected = expected.withEntry(path, entry);
            if (line.succeeded)
                failure = "moved onto a volume without exclusive renames";
            else if (line.detail != "Safety stop: the volume holding " + item +
                                        " cannot rename without replacing, so nothing was moved")
                failure = "unclear refusal: " + line.detail;
            else
                failure = TreeSnapshot::differences(expected, after);
        }
        if (auto error = testing::releaseVolumeWithoutExclusiveRenames(volume); failure.empty())
            failure = error;
        return failure;
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

}  // namespace
}  // namespace tarnwick
