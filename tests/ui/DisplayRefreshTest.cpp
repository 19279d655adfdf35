// The rate limit of the window's display refreshes, as a plain function.

#include "ui/DisplayRefresh.h"

#include <gtest/gtest.h>

TEST(DisplayRefresh, ARefreshWaitsOnlyForTheRestOfTheInterval) {
    struct Case {
        unsigned long long now, last, interval, delay;
    };
    const Case cases[] = {
        {1000, 0, 250, 0},       // the first refresh comes at once
        {1000, 900, 250, 150},   // 100 ms after the last one: the remaining 150 ms
        {1000, 750, 250, 0},     // exactly one interval later
        {5000, 1000, 250, 0},    // long after
        {1000, 1000, 250, 250},  // right after
        {1000, 2000, 250, 0},    // a tick count that went backwards never blocks
    };
    for (const Case& c : cases)
        EXPECT_EQ(RefreshDelayMs(c.now, c.last, c.interval), c.delay) << c.now << " " << c.last;
}
