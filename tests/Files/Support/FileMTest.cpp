// Linux path routines, directory creation, the monotonic clock, sleeping and the game clock.
#include "Files/Support/Linux/Support_FileM.h"

#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Take(char* text)
{
    std::string s = text ? text : "<null>";
    MEM_FREE(text);
    return s;
}

bool IsDir(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FileMPaths, NameExtensionAndDrive)
{
    struct Case { const char* path; const char* name; const char* ext; };
    const Case cases[] = {
        {"dir\\sub/file.txt", "file.txt", ".txt"},
        {"file.txt", "file.txt", ".txt"},
        {"archive.tar.gz", "archive.tar.gz", ".gz"},
        {"noext", "noext", ""},
        {"dir.d/file", "file", ".d/file"},
        {"dir/", "", ""},
        {"/abs/.hidden", ".hidden", ".hidden"},
        {"r\xC3\xA9p/f\xC3\xAF" "le.d\xC3\xA4t", "f\xC3\xAF" "le.d\xC3\xA4t", ".d\xC3\xA4t"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Take(ExtractFileName(c.path)), c.name) << c.path;
        EXPECT_EQ(Take(ExtractFileExt(c.path)), c.ext) << c.path;
        EXPECT_EQ(Take(ExtractFileDrive(c.path)), c.path) << c.path;
    }
    EXPECT_EQ(Take(ExtractFileName(nullptr)), "");
    EXPECT_EQ(Take(ExtractFileExt(nullptr)), "");
}

TEST(FileMPaths, EnvironmentAndTempDirectory)
{
    const char* name = "RUNNER_FILEM_TEST_VARIABLE";
    unsetenv(name);
    EXPECT_EQ(GetEnvironmentVariable(name), nullptr);
    setenv(name, "", 1);
    EXPECT_EQ(Take(GetEnvironmentVariable(name)), "");
    setenv(name, "value 1", 1);
    EXPECT_EQ(Take(GetEnvironmentVariable(name)), "value 1");
    unsetenv(name);

    std::string temp = Take(GetTempDirectory());
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
    EXPECT_TRUE(DirectoryExists(temp.c_str()));
}

class DirectoryTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/runner_filem_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + m_root + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    // CreateDirectoryTree works on a writable buffer that it may trim.
    static bool Create(std::string path, std::string* trimmed = nullptr)
    {
        std::vector<char> buffer(path.begin(), path.end());
        buffer.push_back('\0');
        bool ok = CreateDirectoryTree(buffer.data());
        if (trimmed) *trimmed = buffer.data();
        return ok;
    }
    std::string m_root;
};

TEST_F(DirectoryTreeTest, CreatesEveryMissingLevel)
{
    std::string trimmed;
    EXPECT_TRUE(Create(m_root + "/a/b/", &trimmed));
    EXPECT_EQ(trimmed, m_root + "/a/b");
    EXPECT_TRUE(IsDir(m_root + "/a"));
    EXPECT_TRUE(IsDir(m_root + "/a/b"));
    EXPECT_TRUE(DirectoryExists((m_root + "/a/b").c_str()));
    // Again: the directory is there already.
    EXPECT_TRUE(Create(m_root + "/a/b/"));
    // Backslashes separate levels too, and a doubled trailing separator (as the save-area
    // prefix has) still answers true once the folder is made.
    EXPECT_TRUE(Create(m_root + "/c\\d"));
    EXPECT_TRUE(IsDir(m_root + "/c"));
    EXPECT_TRUE(Create(m_root + "/e/f//"));
    EXPECT_TRUE(IsDir(m_root + "/e/f"));

    EXPECT_TRUE(CreateDirectoryForFile((m_root + "/g/h/file.dat").c_str()));
    EXPECT_TRUE(IsDir(m_root + "/g/h"));
    EXPECT_FALSE(IsDir(m_root + "/g/h/file.dat"));
}

TEST_F(DirectoryTreeTest, FailsWhereNoDirectoryCanBeMade)
{
    std::string file = m_root + "/plain";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_FALSE(Create(file + "/sub/deeper"));
    EXPECT_FALSE(DirectoryExists(file.c_str()));
    EXPECT_FALSE(DirectoryExists((m_root + "/missing").c_str()));
    EXPECT_FALSE(DirectoryExists(nullptr));

    EXPECT_FALSE(CreateDirectoryTree(nullptr));
    EXPECT_FALSE(Create(""));
    // One or two characters are taken to exist; three or more without a separator have
    // an empty parent and are never made.
    EXPECT_TRUE(Create("/x"));
    EXPECT_TRUE(Create("ab"));
    EXPECT_TRUE(Create("/"));
    EXPECT_FALSE(Create("runner_no_such_dir_qq"));
    EXPECT_FALSE(IsDir("runner_no_such_dir_qq"));
}

TEST(FileMClock, TimeBaseAndMonotonicReadings)
{
    ResetTimeBase();
    EXPECT_EQ(g_StartStamp, g_TimeBase);
    EXPECT_GT(g_TimeBase, 0);
    int64_t previous = GetTimeMicroseconds();
    EXPECT_GE(previous, 0);
    EXPECT_LT(previous, 1000000);
    for (int i = 0; i < 1000; ++i) {
        int64_t now = GetTimeMicroseconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(FileMClock, SleepDurationIsCappedAndNeverNegative)
{
    struct Case { int64_t asked, slept; };
    const Case cases[] = {{-1, 0}, {INT64_MIN, 0}, {0, 0}, {1, 1}, {999999, 999999},
                          {3000000, 3000000}, {3000001, 3000000}, {5000000, 3000000}, {INT64_MAX, 3000000}};
    for (const Case& c : cases) EXPECT_EQ(SleepDurationFor(c.asked), c.slept) << c.asked;
}

TEST(FileMClock, SleepsLastAtLeastTheTimeAsked)
{
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    SleepMicroseconds(-1, true);
    SleepMicroseconds(-1, false);
    SleepMicroseconds(0, true);
    // Generous bounds: a loaded machine may deschedule the test, and only a real sleep could
    // take whole seconds.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));

    for (bool precise : {true, false}) {
        start = Clock::now();
        SleepMicroseconds(3500, precise);
        auto elapsed = Clock::now() - start;
        EXPECT_GE(elapsed, std::chrono::microseconds(3500)) << precise;
        EXPECT_LT(elapsed, std::chrono::milliseconds(2000)) << precise;
    }
}

TEST(FileMGameClock, FixedRateAdvancesByWholeFrames)
{
    CGameClock clock;
    clock.SetFrameRate(60);
    int64_t first = clock.m_lastStamp;
    for (int i = 1; i <= 3; ++i) {
        clock.Tick();
        EXPECT_EQ(clock.m_lastStamp, first + 16666 * i);
        EXPECT_EQ(clock.m_lastDelta, 16666);
    }
    EXPECT_EQ(clock.m_accumulated, 3 * 16666);
    EXPECT_EQ(clock.GetFrameRate(), 60.0);

    clock.m_paused = true;
    clock.Tick();
    EXPECT_EQ(clock.m_accumulated, 3 * 16666);
    EXPECT_EQ(clock.m_lastStamp, first + 4 * 16666);

    clock.SetFrameRate(7);
    EXPECT_FALSE(clock.m_paused);
    EXPECT_EQ(clock.m_accumulated, 0);
    clock.Tick();
    EXPECT_EQ(clock.m_lastDelta, 142857);
    EXPECT_EQ(clock.GetFrameRate(), 7.0);
}

TEST(FileMGameClock, WallClockMeasuresFrames)
{
    ResetTimeBase();
    CGameClock clock;
    clock.SetFrameRate(60);
    clock.Tick();
    clock.SetFrameRate(0);
    EXPECT_EQ(clock.m_accumulated, 0);
    EXPECT_EQ(clock.m_lastDelta, 0);
    EXPECT_EQ(clock.m_lastStamp, 0);
    EXPECT_EQ(clock.GetFrameRate(), 30.0);

    // The first frame after a reset measures from the time base.
    SleepMicroseconds(1000, false);
    int64_t before = GetTimeMicroseconds();
    clock.Tick();
    EXPECT_GE(clock.m_lastDelta, before);
    EXPECT_EQ(clock.m_lastStamp, clock.m_lastDelta);

    SleepMicroseconds(2000, false);
    clock.Tick();
    EXPECT_GE(clock.m_lastDelta, 2000);
    EXPECT_DOUBLE_EQ(clock.GetFrameRate(), 1000000.0 / static_cast<double>(clock.m_lastDelta));
    EXPECT_GE(clock.m_accumulated, clock.m_lastDelta + 1000);

    clock.m_lastDelta = 20000;
    EXPECT_DOUBLE_EQ(clock.GetFrameRate(), 50.0);
}

} // namespace
