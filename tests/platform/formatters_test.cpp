/*
 * Checks the byte-count and local-time formatters, one against a table of sizes and their expected
 * text, the other against what strftime prints for the same instant in the same time zone.
 */
#include "platform/Formatters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <string>

namespace tarnwick::platform {
namespace {

// Units are decimal, so 1024 bytes still reads "1 KB", and values round to the nearest unit: 1499
// gives "1 KB" and 1500 gives "2 KB". MB shows one decimal (1,234,567 gives "1.2 MB") and GB two
// (1,205,000,000 gives "1.21 GB"). GB is the top unit, and negative counts keep their sign down to
// INT64_MIN.
TEST(FormatByteCount, FileStyleWithDecimalUnitsUpToGigabytes) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1024, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},  // rounding up moves to the next unit
        {1'000'000, "1 MB"},
        {1'234'567, "1.2 MB"},
        {999'960'000, "1 GB"},
        {1'250'000'000, "1.25 GB"},
        {1'205'000'000, "1.21 GB"},
        {7'000'000'000'000, "7,000 GB"},  // never TB
        {INT64_MAX, "9,223,372,036.85 GB"},
        {-5, "-5 bytes"},
        {INT64_MIN, "-9,223,372,036.85 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatByteCount(c.bytes), c.text) << c.bytes;
}

// The expected text comes from the C library's own formatter.
std::string strftimeLocal(std::time_t when, const char* format) {
    // localtime_r uses the process's time zone, so the expected text follows the machine's local
    // time just as formatLocalTime's output does.
    std::tm local{};
    ::localtime_r(&when, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, format, &local);
    return buffer;
}

TEST(FormatLocalTime, FillsTheFixedFieldsAndCopiesTheRest) {
    // The hour, minute and second offsets are all nonzero, and 999 ms is added, so the seconds
    // shown must come from truncating, not rounding, to match strftime of the whole second.
    const std::time_t when = 1'700'000'000 + 7 * 3600 + 8 * 60 + 9;
    const auto point =
        std::chrono::system_clock::from_time_t(when) + std::chrono::milliseconds(999);

    EXPECT_EQ(formatLocalTime(point, "HH-mm-ss"), strftimeLocal(when, "%H-%M-%S"));
    EXPECT_EQ(formatLocalTime(point, "yyyy-MM-dd HH:mm:ss"),
              strftimeLocal(when, "%Y-%m-%d %H:%M:%S"));
    // Single letters are not patterns, so the bracketed text and "T" pass through unchanged.
    EXPECT_EQ(formatLocalTime(point, "[y M d H m s] T"), "[y M d H m s] T");
    EXPECT_EQ(formatLocalTime(point, ""), "");
}

}  // namespace
}  // namespace tarnwick::platform
