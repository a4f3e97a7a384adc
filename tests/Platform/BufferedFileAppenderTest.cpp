// BufferedFileAppender: when bytes reach the file, in what order, and that the file is not held open.
#include "Platform/BufferedFileAppender.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class BufferedFileAppenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "appender-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = (dir / "trace.bin").string();
    }
    void TearDown() override
    {
        appender.Destroy();
        fs::remove_all(dir);
    }

    std::string FileText() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool FileExists() const { return fs::exists(path); }

    fs::path dir;
    std::string path;
    BufferedFileAppender appender;
};

TEST_F(BufferedFileAppenderTest, UnbufferedAppendsGoStraightToTheFile)
{
    ASSERT_TRUE(appender.Init(path.c_str(), 0));
    EXPECT_TRUE(appender.Append("abc", 3));
    EXPECT_EQ(FileText(), "abc");
    EXPECT_TRUE(appender.Append("de", 2));
    EXPECT_EQ(FileText(), "abcde");
}

TEST_F(BufferedFileAppenderTest, BytesStayBufferedUntilTheBufferWouldFill)
{
    ASSERT_TRUE(appender.Init(path.c_str(), 100));
    const std::string first(90, 'a');
    const std::string second(20, 'b');
    EXPECT_TRUE(appender.Append(first.data(), 90));
    EXPECT_FALSE(FileExists());
    EXPECT_EQ(appender.used, 90);

    // 90 + 20 reaches the capacity: the 90 go out first, the 20 are buffered.
    EXPECT_TRUE(appender.Append(second.data(), 20));
    EXPECT_EQ(FileText(), first);
    EXPECT_EQ(appender.used, 20);

    EXPECT_TRUE(appender.Flush());
    EXPECT_EQ(FileText(), first + second);
    EXPECT_EQ(appender.used, 0);
    EXPECT_TRUE(appender.Flush());
    EXPECT_EQ(FileText(), first + second);
}

TEST_F(BufferedFileAppenderTest, PiecesTooLargeForTheBufferFollowTheBufferedBytes)
{
    ASSERT_TRUE(appender.Init(path.c_str(), 16));
    EXPECT_TRUE(appender.Append("head", 4));
    const std::string big(40, 'x');
    EXPECT_TRUE(appender.Append(big.data(), 40));
    EXPECT_EQ(FileText(), "head" + big);
    EXPECT_EQ(appender.used, 0);
    EXPECT_TRUE(appender.Append("tail", 4));
    EXPECT_EQ(FileText(), "head" + big);
}

TEST_F(BufferedFileAppenderTest, ManySmallPiecesArriveInOrderAndDestroyFlushes)
{
    ASSERT_TRUE(appender.Init(path.c_str(), 64));
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        const std::string piece = std::to_string(i) + ";";
        expected += piece;
        ASSERT_TRUE(appender.Append(piece.data(), static_cast<int>(piece.size())));
        ASSERT_LT(appender.used, appender.capacity);
    }
    appender.Destroy();
    EXPECT_EQ(FileText(), expected);
}

TEST_F(BufferedFileAppenderTest, FileIsNotHeldOpenBetweenWriteOuts)
{
    // Appending to a file that someone else replaced lands in the new file.
    ASSERT_TRUE(appender.Init(path.c_str(), 0));
    EXPECT_TRUE(appender.Append("one", 3));
    fs::remove(path);
    EXPECT_TRUE(appender.Append("two", 3));
    EXPECT_EQ(FileText(), "two");
}

TEST_F(BufferedFileAppenderTest, AppendsToAnExistingFileAndReportsAnUnwritablePath)
{
    {
        std::ofstream out(path, std::ios::binary);
        out << "old:";
    }
    ASSERT_TRUE(appender.Init(path.c_str(), 8));
    EXPECT_TRUE(appender.Append("new", 3));
    EXPECT_TRUE(appender.Flush());
    EXPECT_EQ(FileText(), "old:new");

    BufferedFileAppender broken;
    const std::string missing = (dir / "no-such-dir" / "x.bin").string();
    ASSERT_TRUE(broken.Init(missing.c_str(), 0));
    EXPECT_FALSE(broken.Append("abc", 3));
}

} // namespace
