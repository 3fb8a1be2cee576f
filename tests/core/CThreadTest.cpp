#include "core/CThread.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {
class Counter : public CThread {
public:
    void Run() override { ++runs; }
    std::atomic<int> runs{0};
};
}  // namespace

TEST(CThread, StopWithoutStartReturnsAtOnce)
{
    Counter c;
    c.Stop();
    EXPECT_EQ(c.runs, 0);
    EXPECT_FALSE(c.HasThread());
}

TEST(CThread, EachStartRunsOnceAndStopJoins)
{
    Counter c;
    ASSERT_TRUE(c.Start(0));
    c.Stop();
    EXPECT_EQ(c.runs, 1);
    EXPECT_FALSE(c.HasThread());
    c.Stop();  // already ended and joined: returns at once
    ASSERT_TRUE(c.Start(0));
    c.Stop();
    EXPECT_EQ(c.runs, 2);
}

// Regression: a run that had ended by itself, with no Stop after it, left a joinable thread
// behind, and the next Start assigned over it, which ends the program.
TEST(CThread, StartAfterARunEndedByItselfRunsAgain)
{
    Counter c;
    ASSERT_TRUE(c.Start(0));
    while (c.runs.load() != 1) std::this_thread::yield();
    ASSERT_TRUE(c.Start(0));
    c.Stop();
    EXPECT_EQ(c.runs, 2);
    EXPECT_FALSE(c.HasThread());
}
