// The whole-tree comparison every Mac-changing test relies on: a large file's
// hash is remembered, so a rewrite that keeps its size must still show.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TempDir.h"
#include "TreeSnapshot.h"

namespace tarnwick {
namespace {

void writeFile(const std::string& path, char fill) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(3u << 20, fill);
}

TEST(TreeSnapshot, ARewrittenLargeFileOfTheSameSizeDiffers) {
    testing::TempDir dir;
    const std::string file = dir.path() + "/large.bin";
    writeFile(file, 'a');
    const auto before = testing::TreeSnapshot::take(dir.path());
    EXPECT_EQ(testing::TreeSnapshot::differences(before, testing::TreeSnapshot::take(dir.path())),
              "");
    writeFile(file, 'b');
    EXPECT_NE(testing::TreeSnapshot::differences(before, testing::TreeSnapshot::take(dir.path())),
              "");
}

}  // namespace
}  // namespace tarnwick
