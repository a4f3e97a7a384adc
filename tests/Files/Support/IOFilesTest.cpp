// File layer: save-area and bundle mapping, the whitelist, whole-file reads and writes, stream files.
#include "Files/IO/Linux/IO_Files.h"

#include "Files/Support/Linux/Support_FileM.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string s_console;

void CollectConsole(const char* text) { s_console += text; }

bool IsDir(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// HOME points into a fresh temporary folder and the working directory is a game folder
// there with an assets/ bundle; both are put back afterwards.
class IOFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }

    void SetUp() override
    {
        char pattern[] = "/tmp/runner_iofiles_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_home = m_root + "/home";
        ASSERT_EQ(mkdir(m_home.c_str(), 0775), 0);
        ASSERT_EQ(mkdir((m_root + "/game").c_str(), 0775), 0);
        ASSERT_EQ(mkdir((m_root + "/game/assets").c_str(), 0775), 0);

        const char* home = getenv("HOME");
        m_hadHome = home != nullptr;
        if (home) m_oldHome = home;
        setenv("HOME", m_home.c_str(), 1);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_oldCwd = cwd;
        ASSERT_EQ(chdir((m_root + "/game").c_str()), 0);

        SetSaveAreaGameName("IoGame");
        SetFileSandboxOff(false);
        s_console.clear();
        SetConsoleDebuggerSink(CollectConsole);
    }

    void TearDown() override
    {
        SetConsoleDebuggerSink(nullptr);
        SetFileSandboxOff(false);
        SetSaveAreaGameName(nullptr);
        EXPECT_EQ(chdir(m_oldCwd.c_str()), 0);
        if (m_hadHome) setenv("HOME", m_oldHome.c_str(), 1);
        else unsetenv("HOME");
        std::string command = "rm -rf '" + m_root + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    std::string Prefix() const { return m_home + "/.config/IoGame//"; }

    static std::string SavePath(const char* name)
    {
        char out[kMappedPathSize];
        MakeSaveAreaPath(out, name);
        return out;
    }
    static std::string BundlePath(const char* name)
    {
        char out[kMappedPathSize];
        MakeBundlePath(out, name);
        return out;
    }

    std::string m_root;
    std::string m_home;
    std::string m_oldHome;
    std::string m_oldCwd;
    bool m_hadHome = false;
};

TEST_F(IOFilesTest, SaveAreaPrefixIsBuiltMadeAndCached)
{
    EXPECT_STREQ(GetBundlePrefix(), "assets/");
    EXPECT_STREQ(GetWorkingDirectoryText(), "assets/");
    const char* prefix = GetSaveAreaPrefix();
    EXPECT_EQ(prefix, Prefix());
    EXPECT_TRUE(IsDir(m_home + "/.config/IoGame"));
    EXPECT_EQ(s_console, "SavePrePend " + Prefix() + " \n");
    EXPECT_EQ(GetSaveAreaPrefix(), prefix);
    EXPECT_EQ(s_console, "SavePrePend " + Prefix() + " \n");

    // Without HOME, or without a game name, the prefix is empty and nothing is cached.
    unsetenv("HOME");
    SetSaveAreaGameName("Other");
    EXPECT_STREQ(GetSaveAreaPrefix(), "");
    setenv("HOME", m_home.c_str(), 1);
    EXPECT_EQ(std::string(GetSaveAreaPrefix()), m_home + "/.config/Other//");
    SetSaveAreaGameName("");
    EXPECT_STREQ(GetSaveAreaPrefix(), "");
}

TEST_F(IOFilesTest, NamesMapIntoTheSaveAreaAndTheBundle)
{
    const std::string p = Prefix();
    struct Case { std::string name, save, bundle; };
    const Case cases[] = {
        {"Save\\Game1.DAT", p + "save/game1.dat", "assets/save/game1.dat"},
        {p + "Sub\\File.TXT", p + "sub/file.txt", ""},
        {"assets/Music/Track.ogg", p + "music/track.ogg", "assets/music/track.ogg"},
        {"Assets/X.txt", p + "assets/x.txt", "assets/assets/x.txt"},
        {"/tmp/Out.txt", p + "/tmp/out.txt", "assets//tmp/out.txt"},
        {"\xC3\x84" "B\\\xC3\x9Cn.TXT", p + "\xC3\x84" "b/\xC3\x9Cn.txt", "assets/\xC3\x84" "b/\xC3\x9Cn.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SavePath(c.name.c_str()), c.save) << c.name;
        if (!c.bundle.empty()) {
            EXPECT_EQ(BundlePath(c.name.c_str()), c.bundle) << c.name;
        }
    }

    char out[kMappedPathSize] = "junk";
    EXPECT_EQ(MakeSaveAreaPath(out, nullptr), -1);
    EXPECT_STREQ(out, "");
    strcpy(out, "junk");
    EXPECT_EQ(MakeBundlePath(out, 0, nullptr), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(MakeSaveAreaPath(out, 0, "A.TXT"), 0);
    EXPECT_EQ(std::string(out), p + "a.txt");
}

TEST_F(IOFilesTest, LongNamesStopAtTheBufferLimit)
{
    std::string name(3000, 'A');
    EXPECT_EQ(SavePath(name.c_str()).size(), static_cast<size_t>(kMappedPathSize - 1));
    EXPECT_EQ(BundlePath(name.c_str()), "assets/" + std::string(kMappedPathSize - 1 - 7, 'a'));
    // A multi-byte character that would not fit whole is left out.
    std::string wide = std::string(kMappedPathSize - 1 - 7 - 1, 'b') + "\xE2\x82\xAC";
    EXPECT_EQ(BundlePath(wide.c_str()).size(), static_cast<size_t>(kMappedPathSize - 2));
}

TEST_F(IOFilesTest, SandboxAndWhitelistKeepOutsidePaths)
{
    const std::string p = Prefix();
    SetFileSandboxOff(true);
    EXPECT_TRUE(IsFileSandboxOff());
    EXPECT_EQ(SavePath("/tmp/Out.txt"), "/tmp/Out.txt");
    EXPECT_EQ(SavePath("C:\\Dir\\F.txt"), "C:/Dir/F.txt");
    EXPECT_EQ(SavePath("assets/A.txt"), p + "a.txt");  // the working directory still maps
    EXPECT_EQ(BundlePath("/tmp/Out.txt"), "assets//tmp/out.txt");
    SetFileSandboxOff(false);

    AddPathWhitelistEntry(&g_FileSystemWhitelist, "/tmp/RunnerIoTest/Exact.TXT", false);
    AddPathWhitelistEntry(&g_FileSystemWhitelist, "/srv/RunnerIoTest Data/", true);
    EXPECT_EQ(SavePath("/tmp/RunnerIoTest/Exact.TXT"), "/tmp/RunnerIoTest/Exact.TXT");
    EXPECT_EQ(SavePath("/tmp/RunnerIoTest/Exact.TXT2"), p + "/tmp/runneriotest/exact.txt2");
    EXPECT_EQ(SavePath("/srv/RunnerIoTest Data/Sub\\Level1.DAT"), "/srv/RunnerIoTest Data/Sub/Level1.DAT");
    EXPECT_EQ(BundlePath("/srv/RunnerIoTest Data/L.DAT"), "assets//srv/runneriotest data/l.dat");
}

TEST(PathWhitelist, ExactAndPrefixEntries)
{
    PathWhitelist list;
    AddPathWhitelistEntry(&list, "/a/\xC3\x9Cn", false);
    AddPathWhitelistEntry(&list, "/p/Dir", true);
    ASSERT_NE(list.head, nullptr);
    EXPECT_STREQ(list.head->text, "/p/Dir");  // newest first
    EXPECT_EQ(list.head->prefix, 1);

    struct Case { const char* path; bool whitelisted, prefixed; };
    const Case cases[] = {
        {"/a/\xC3\x9Cn", true, false},
        {"/a/\xC3\x9Cn/x", false, false},
        {"/a/\xC3\xBCn", false, false},
        {"/p/Dir", true, true},
        {"/p/Dir/file", true, true},
        {"/p/Dirx", true, true},
        {"/p/Di", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPathWhitelisted(&list, c.path), c.whitelisted) << c.path;
        EXPECT_EQ(IsPrefixWhitelisted(&list, c.path), c.prefixed) << c.path;
    }
    EXPECT_FALSE(IsPathWhitelisted(&list, nullptr));
    EXPECT_FALSE(IsPathWhitelisted(nullptr, "/p/Dir"));

    while (PathWhitelistEntry* e = list.head) {
        list.head = e->next;
        MEM_FREE(e->text);
        MEM_FREE(e);
    }
}

TEST_F(IOFilesTest, SaveAreaFilesRoundTrip)
{
    std::string data(300, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    EXPECT_FALSE(SaveAreaFileExists("Dir\\Sub/Data.BIN"));
    ASSERT_TRUE(WriteSaveAreaFile("Dir\\Sub/Data.BIN", data.data(), static_cast<int32_t>(data.size())));
    EXPECT_TRUE(IsDir(Prefix() + "dir/sub"));
    EXPECT_TRUE(SaveAreaFileExists("DIR/SUB/data.bin"));
    EXPECT_TRUE(SaveAreaFileExists("assets/dir/sub/DATA.bin"));
    EXPECT_TRUE(SaveAreaFileExists("Dir"));  // a folder counts

    int32_t size = -1;
    char* read = ReadSaveAreaFile("dir/sub/data.bin", &size);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(size, 300);
    EXPECT_EQ(std::string(read, 300), data);
    EXPECT_EQ(read[300], '\0');
    MEM_FREE(read);

    // A shorter write replaces the file; an empty one leaves an empty file.
    ASSERT_TRUE(WriteSaveAreaFile("dir/sub/data.bin", "xy", 2));
    read = ReadSaveAreaFile("dir/sub/data.bin", &size);
    EXPECT_EQ(size, 2);
    EXPECT_STREQ(read, "xy");
    MEM_FREE(read);
    ASSERT_TRUE(WriteSaveAreaFile("empty.txt", nullptr, 0));
    read = ReadSaveAreaFile("empty.txt", nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read[0], '\0');
    MEM_FREE(read);

    EXPECT_TRUE(DeleteSaveAreaFile("DIR/sub/Data.bin"));
    EXPECT_FALSE(SaveAreaFileExists("dir/sub/data.bin"));
    EXPECT_FALSE(DeleteSaveAreaFile("dir/sub/data.bin"));
    EXPECT_EQ(ReadSaveAreaFile("dir/sub/data.bin", &size), nullptr);
    EXPECT_FALSE(DeleteSaveAreaFile(nullptr));
    EXPECT_FALSE(SaveAreaFileExists(nullptr));

    // A folder is neither readable as a file nor writable over.
    EXPECT_EQ(ReadWholeFile((Prefix() + "dir").c_str(), &size), nullptr);
    EXPECT_FALSE(WriteSaveAreaFile("dir/sub", "z", 1));
    EXPECT_EQ(ReadWholeFile(nullptr, nullptr), nullptr);
}

TEST_F(IOFilesTest, BundleFilesAndTheCombinedLookup)
{
    ASSERT_EQ(mkdir("assets/levels", 0775), 0);
    WriteFile("assets/levels/one.txt", "level one");
    EXPECT_TRUE(BundleFileExists("Levels\\One.TXT"));
    EXPECT_TRUE(BundleFileExists("assets/levels/one.txt"));
    EXPECT_FALSE(BundleFileExists("levels/two.txt"));
    EXPECT_FALSE(BundleFileExists(nullptr));
    int32_t size = 0;
    char* read = ReadBundleFile("LEVELS/one.txt", &size);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(size, 9);
    EXPECT_STREQ(read, "level one");
    MEM_FREE(read);
    EXPECT_EQ(ReadBundleFile("levels/missing.txt", &size), nullptr);

    ASSERT_TRUE(WriteSaveAreaFile("saved.dat", "s", 1));
    EXPECT_TRUE(FileExistsInSaveOrBundle("levels/one.txt"));
    EXPECT_TRUE(FileExistsInSaveOrBundle("Saved.dat"));
    EXPECT_FALSE(FileExistsInSaveOrBundle("nowhere.dat"));
}

// A stream loads from the save area first, else from the bundle, skipping a header.
TEST_F(IOFilesTest, StreamFilesGoThroughTheFileLayer)
{
    ASSERT_TRUE(WriteSaveAreaFile("blob.bin", "HDRsave-bytes", 13));
    WriteFile("assets/blob.bin", "HDRbundle-bytes");
    WriteFile("assets/only.bin", "HDRbundle-only");

    CMemoryStream s;
    s.WriteInt32(5);
    s.LoadFile("blob.bin", 3);
    ASSERT_EQ(s.GetSize(), 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetData()), 10), "save-bytes");
    EXPECT_EQ(s.GetPosition(), 4);  // the position is left alone

    s.LoadFile("ONLY.bin", 3);
    ASSERT_EQ(s.GetSize(), 11);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetData()), 11), "bundle-only");

    s.LoadFile("only.bin", 14);  // the whole file skipped
    EXPECT_EQ(s.GetSize(), 0);
    s.LoadFile("only.bin", 15);  // more than the file: nothing loaded
    EXPECT_EQ(s.GetSize(), 0);
    s.LoadFile("missing.bin", 0);
    EXPECT_EQ(s.GetData(), nullptr);

    // SaveFile writes the bytes up to the position, to the path as given.
    CMemoryStream out;
    out.WriteString("abc");
    std::string path = m_root + "/Saved.Bin";
    out.SaveFile(path.c_str());
    int32_t size = 0;
    char* read = ReadWholeFile(path.c_str(), &size);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(memcmp(read, "\x03\0\0\0abc", 7), 0);
    MEM_FREE(read);
    CMemoryStream empty;
    std::string none = m_root + "/none.bin";
    empty.SaveFile(none.c_str());
    EXPECT_EQ(access(none.c_str(), F_OK), -1);
}

} // namespace
