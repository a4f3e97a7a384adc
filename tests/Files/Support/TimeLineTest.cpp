// Timelines: moment search, script moments, removal, the table and its names.
#include "Files/TimeLine/TimeLine_Main.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class TimeLineTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        TimeLine_ClearAll();
    }
    void TearDown() override
    {
        TimeLine_Free();
        RuntimeTest::TearDown();
    }

    // A timeline with script moments at the times, moment k running script 100 + k.
    static CTimeLine* Make(std::initializer_list<int32_t> times)
    {
        CTimeLine* t = TimeLine_Get(TimeLine_Add());
        int32_t k = 0;
        for (int32_t time : times) t->AddMomentCode(time, 100 + k++);
        return t;
    }

    static std::vector<int32_t> Times(const CTimeLine* t)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < t->GetCount(); ++i) out.push_back(t->GetTime(i));
        return out;
    }
};

TEST_F(TimeLineTest, SearchesCompareThePositionWithTheTimes)
{
    CTimeLine* t = Make({10, 20, 30});
    struct Case {
        double position;
        int32_t first, last;
    };
    const Case cases[] = {
        {9.9, 0, -1}, {10, 0, 0}, {10.5, 1, 0}, {29.5, 2, 1}, {30, 2, 2}, {30.5, 3, 2}, {100, 3, 2}, {-5, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t->FirstMomentAtOrAfter(c.position), c.first) << c.position;
        EXPECT_EQ(t->LastMomentAtOrBefore(c.position), c.last) << c.position;
    }
    EXPECT_EQ(t->FirstMomentAtOrAfter(std::nan("")), 3);
    EXPECT_EQ(t->LastMomentAtOrBefore(std::nan("")), -1);

    CTimeLine* empty = Make({});
    EXPECT_EQ(empty->GetCount(), 0);
    EXPECT_EQ(empty->FirstMomentAtOrAfter(5), 0);
    EXPECT_EQ(empty->LastMomentAtOrBefore(5), -1);
    EXPECT_EQ(empty->GetTime(-1), 0);
    EXPECT_EQ(t->GetEvent(3), 0u);
}

// Script moments go in at their place in time order and carry id × 2 + 1; an existing time
// is left alone by insertion and retargeted by FindMomentIndex.
TEST_F(TimeLineTest, ScriptMomentsInsertInTimeOrder)
{
    struct Case {
        int32_t time;
        std::vector<int32_t> times;
        int32_t at;   // index of the new moment, -1 when nothing changes
    };
    const Case cases[] = {
        {15, {10, 15, 20, 30}, 1},
        {5, {5, 10, 20, 30}, 0},
        {40, {10, 20, 30, 40}, 3},
        {20, {10, 20, 30}, -1},
    };
    for (const Case& c : cases) {
        CTimeLine* t = Make({10, 20, 30});
        const uintptr_t middle = t->GetEvent(1);
        t->AddMomentCode(c.time, 7);
        EXPECT_EQ(Times(t), c.times) << c.time;
        if (c.at >= 0) {
            EXPECT_EQ(t->GetEvent(c.at), 15u) << c.time;
        }
        EXPECT_EQ(t->GetEvent(t->FindMoment(20)), middle) << c.time;
    }
    CTimeLine* t = Make({10, 20, 30});
    t->FindMomentIndex(20, 9);
    EXPECT_EQ(t->GetEvent(1), 19u);
    EXPECT_EQ(Times(t), std::vector<int32_t>({10, 20, 30}));
    t->AddMomentCode(40, -1);
    EXPECT_EQ(t->GetEvent(3), ~uintptr_t {0});
    EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(t->GetEvent(3))) >> 1, -1);
}

TEST_F(TimeLineTest, DeletingMomentsKeepsTheOthers)
{
    CTimeLine* t = Make({10, 20, 30});
    t->DeleteMoment(25);
    EXPECT_EQ(Times(t), std::vector<int32_t>({10, 20, 30}));
    t->DeleteMoment(20);
    EXPECT_EQ(Times(t), std::vector<int32_t>({10, 30}));
    EXPECT_EQ(t->GetEvent(0), 201u);
    EXPECT_EQ(t->GetEvent(1), 205u);
    t->DeleteMoment(30);
    EXPECT_EQ(Times(t), std::vector<int32_t>({10}));
    t->Clear();
    EXPECT_EQ(t->GetCount(), 0);
    EXPECT_EQ(t->FindMoment(10), -1);
}

// New timelines are named by their index; deleting one moves the later ones down.
TEST_F(TimeLineTest, TableNamesAndDeletion)
{
    for (int k = 0; k < 3; ++k) EXPECT_EQ(TimeLine_Add(), k);
    EXPECT_EQ(TimeLine_Add(), 3);
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
    EXPECT_EQ(TimeLine_Find("__newtimeline3"), 3);
    CTimeLine* third = TimeLine_Get(2);
    EXPECT_TRUE(TimeLine_Delete(1));
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_EQ(TimeLine_CountLive(), 3);
    EXPECT_EQ(TimeLine_Get(1), third);
    EXPECT_STREQ(TimeLine_GetName(1), "__newtimeline2");
    EXPECT_EQ(TimeLine_Find("__newtimeline1"), -1);
    for (int32_t bad : {5, -1}) {
        EXPECT_FALSE(TimeLine_Delete(bad));
        EXPECT_FALSE(TimeLine_Exists(bad));
        EXPECT_EQ(TimeLine_Get(bad), nullptr);
        EXPECT_STREQ(TimeLine_GetName(bad), "<undefined>");
    }
    TimeLine_ClearAll();
    EXPECT_EQ(TimeLine_Count(), 0);
}

} // namespace
