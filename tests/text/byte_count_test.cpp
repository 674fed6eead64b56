#include <gtest/gtest.h>

#include <cstdint>

#include "core/text/ByteCount.h"

namespace tarnwick::text {
namespace {

TEST(FormatBytes, UsesDecimalUnitsUpToGigabytes) {
    EXPECT_EQ(formatBytes(-5), formatBytes(0));
    EXPECT_EQ(formatBytes(INT64_MIN), formatBytes(0));
    EXPECT_EQ(formatBytes(1'500'000), "1.5 MB");
    EXPECT_EQ(formatBytes(7'000'000'000'000), "7,000 GB");
}

}  // namespace
}  // namespace tarnwick::text
