#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <variant>
#include <vector>

#include "TempDir.h"
#include "TestPlatform.h"
#include "core/plist/PropertyList.h"
#include "platform/RegularFile.h"

namespace tarnwick {
namespace {

using platform::FileReadFailure;
using testing::TempDir;

const std::string kPlist =
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key><string>b</string>"
    "</dict></plist>";

std::optional<FileReadFailure> failureReading(const std::string& path, std::size_t max) {
    auto result = platform::readRegularFile(path, max);
    if (auto* failure = std::get_if<FileReadFailure>(&result)) return *failure;
    return std::nullopt;
}

TEST(ReadRegularFile, ReadsStoredFilesOnlyAndNeverBlocks) {
    TempDir dir;
    const std::string plain = dir.writeFile("Info.plist", kPlist);
    dir.makeSymlink("Linked.plist", plain);
    const std::string fifo = dir / "Pipe.plist";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string sparse = dir / "Sparse.plist";
    {
        const int fd = ::open(sparse.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{3} << 30), 0);  // 3 GiB, no blocks written
        ::close(fd);
    }
    dir.makeDir("Folder.plist");
    dir.makeSymlink("Loop.plist", dir / "Loop.plist");

    struct Case {
        std::string path;
        std::optional<FileReadFailure> failure;
    };
    std::vector<Case> cases = {
        {plain, std::nullopt},
        {dir / "Linked.plist", std::nullopt},
        {fifo, FileReadFailure::notRegularFile},
        {"/dev/zero", FileReadFailure::notRegularFile},
        {dir / "Folder.plist", FileReadFailure::notRegularFile},
        {sparse, FileReadFailure::tooLarge},
        {dir / "Loop.plist", FileReadFailure::missing},
        {dir / "Missing.plist", FileReadFailure::missing},
        {std::string("Info\0plist", 10), FileReadFailure::missing},
    };
    if (auto kernelFile = testing::kernelInterfaceFile())
        cases.push_back({*kernelFile, FileReadFailure::pseudoFileSystem});
    for (const Case& c : cases) {
        EXPECT_EQ(failureReading(c.path, PlistLimits{}.maxBytes), c.failure) << c.path;
        EXPECT_EQ(PropertyList::readFile(c.path).has_value(), !c.failure) << c.path;
    }
}

TEST(ReadRegularFile, TheLimitIsTheLargestFileRead) {
    TempDir dir;
    const std::string path = dir.writeFile("Info.plist", kPlist);
    EXPECT_EQ(failureReading(path, kPlist.size()), std::nullopt);
    EXPECT_EQ(failureReading(path, kPlist.size() - 1), FileReadFailure::tooLarge);

    PlistLimits limits;
    limits.maxBytes = kPlist.size() - 1;
    EXPECT_FALSE(PropertyList::readFile(path, limits));
    EXPECT_EQ(PropertyList::readFile(path)->root()["A"].string(), "b");
}

}  // namespace
}  // namespace tarnwick
