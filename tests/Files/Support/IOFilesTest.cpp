// File layer: save-area and bundle mapping, the whitelist, whole-file reads and writes, stream files, buffered files.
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

    // The save-area file as bytes, or "<missing>".
    std::string SavedBytes(const char* name) const
    {
        int32_t size = 0;
        char* data = ReadWholeFile((Prefix() + name).c_str(), &size);
        if (!data) return "<missing>";
        std::string bytes(data, static_cast<size_t>(size));
        MEM_FREE(data);
        return bytes;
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

// Names whose ".." parts climb out of the save area or the bundle act as missing files:
// nothing is read, found, written or removed outside.
TEST_F(IOFilesTest, ParentPartsCannotLeaveTheSaveAreaOrTheBundle)
{
    GetSaveAreaPrefix();  // makes the folders
    WriteFile(m_root + "/game/secret.txt", "outside the bundle");
    WriteFile(m_home + "/.config/victim.txt", "outside the save area");

    const std::string p = Prefix();
    const std::string refused[] = {
        "../victim.txt",
        "..\\Victim.txt",
        "sub/../../victim.txt",
        "assets/../victim.txt",
        p + "../victim.txt",
        "..",
        "a/..",
    };
    for (const std::string& name : refused) {
        char out[kMappedPathSize] = "junk";
        EXPECT_EQ(MakeSaveAreaPath(out, name.c_str()), -1) << name;
        EXPECT_STREQ(out, "") << name;
        EXPECT_FALSE(SaveAreaFileExists(name.c_str())) << name;
        EXPECT_EQ(ReadSaveAreaFile(name.c_str(), nullptr), nullptr) << name;
        EXPECT_FALSE(WriteSaveAreaFile(name.c_str(), "x", 1)) << name;
        EXPECT_FALSE(DeleteSaveAreaFile(name.c_str())) << name;
        EXPECT_EQ(BufferedFileOpen(name.c_str(), "r"), nullptr) << name;
    }
    int32_t size = 0;
    char* still = ReadWholeFile((m_home + "/.config/victim.txt").c_str(), &size);
    ASSERT_NE(still, nullptr);
    EXPECT_STREQ(still, "outside the save area");
    MEM_FREE(still);

    for (const char* name : {"../secret.txt", "Levels\\..\\..\\secret.txt", "assets/../secret.txt"}) {
        char out[kMappedPathSize] = "junk";
        EXPECT_EQ(MakeBundlePath(out, name), -1) << name;
        EXPECT_STREQ(out, "") << name;
        EXPECT_FALSE(BundleFileExists(name)) << name;
        EXPECT_EQ(ReadBundleFile(name, nullptr), nullptr) << name;
    }

    // Dots that are not a parent part map as usual.
    EXPECT_EQ(SavePath("a..b/...\\C.txt"), p + "a..b/.../c.txt");
    EXPECT_EQ(SavePath("./x/.hidden"), p + "./x/.hidden");
    EXPECT_EQ(BundlePath("..data/x"), "assets/..data/x");

    // Outside paths: a prefix entry does not cover a climb out of it; an exact entry and a
    // switched-off sandbox use the name as given.
    AddPathWhitelistEntry(&g_FileSystemWhitelist, "/srv/RunnerIoClimb/", true);
    AddPathWhitelistEntry(&g_FileSystemWhitelist, "/srv/RunnerIoExact/../Chosen.txt", false);
    EXPECT_EQ(SavePath("/srv/RunnerIoClimb/../etc/passwd"), "");
    EXPECT_EQ(SavePath("/srv/RunnerIoClimb/In.txt"), "/srv/RunnerIoClimb/In.txt");
    EXPECT_EQ(SavePath("/srv/RunnerIoExact/../Chosen.txt"), "/srv/RunnerIoExact/../Chosen.txt");
    SetFileSandboxOff(true);
    EXPECT_EQ(SavePath("/tmp/../tmp/X.txt"), "/tmp/../tmp/X.txt");
    EXPECT_EQ(SavePath("../victim.txt"), "../victim.txt");
}

// Bytes that never reach the disk make the write fail.
TEST_F(IOFilesTest, FailedWritesAreReported)
{
    struct stat st {};
    if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
    SetFileSandboxOff(true);
    EXPECT_FALSE(WriteSaveAreaFile("/dev/full", "some bytes", 10));
    CBufferedFile* f = BufferedFileOpen("/dev/full", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(BufferedFileWrite("abc", 1, 3, f), 3);
    EXPECT_FALSE(BufferedFileClose(f));
}

// A file that gives fewer bytes than its size says (sysfs files claim a page) is not
// handed on as a whole file.
TEST_F(IOFilesTest, ShortReadsAreReported)
{
    std::string path;
    for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        struct stat st {};
        if (stat(candidate, &st) == 0 && st.st_size > 64 && access(candidate, R_OK) == 0) {
            path = candidate;
            break;
        }
    }
    if (path.empty()) GTEST_SKIP() << "no file that reads shorter than its size";
    int32_t size = -7;
    testing::internal::CaptureStdout();
    char* data = ReadWholeFile(path.c_str(), &size);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(data, nullptr);
    MEM_FREE(data);
    EXPECT_EQ(size, -7);
    EXPECT_EQ(out, "read underflow detected");
}

TEST_F(IOFilesTest, BufferedFilesReadTheBundleAndWriteTheSaveArea)
{
    WriteFile("assets/both.txt", "bundle copy of the file");
    ASSERT_TRUE(WriteSaveAreaFile("both.txt", "save copy", 9));
    ASSERT_TRUE(WriteSaveAreaFile("saved.txt", "saved only", 10));

    char bytes[64] = {};
    CBufferedFile* f = BufferedFileOpen("Both.TXT", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(BufferedFileRead(bytes, 1, 6, f), 6);
    EXPECT_EQ(std::string(bytes, 6), "bundle");
    EXPECT_EQ(BufferedFileTell(f), 6);
    EXPECT_TRUE(BufferedFileClose(f));
    EXPECT_EQ(SavedBytes("both.txt"), "save copy");  // read-only: nothing written back

    f = BufferedFileOpen("saved.txt", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(BufferedFileRead(bytes, 1, 64, f), 10);
    EXPECT_EQ(std::string(bytes, 10), "saved only");
    BufferedFileClose(f);

    EXPECT_EQ(BufferedFileOpen("missing.txt", "r"), nullptr);
    EXPECT_EQ(BufferedFileOpen(nullptr, "w"), nullptr);

    struct Case { const char* mode; const char* write; const char* expected; };
    const Case cases[] = {
        {"r+", "0123456789", "0123456789"},           // the bundle copy read, only what was written goes back
        {"r+", "", ""},                               // nothing written: an empty file
        {"w", "new", "new"},                          // the old file is never read
        {"a", "+tail", "bundle copy of the file+tail"}, // everything, from the end
        {"+", "plus", "plus"},
    };
    for (const Case& c : cases) {
        f = BufferedFileOpen("both.txt", c.mode);
        ASSERT_NE(f, nullptr) << c.mode;
        int32_t n = static_cast<int32_t>(strlen(c.write));
        EXPECT_EQ(BufferedFileWrite(c.write, 1, n, f), n) << c.mode;
        EXPECT_TRUE(BufferedFileClose(f)) << c.mode;
        EXPECT_EQ(SavedBytes("both.txt"), c.expected) << c.mode;
    }
    // A file only in the save area appends to itself; a new name is created with its folders.
    f = BufferedFileOpen("saved.txt", "ab");
    ASSERT_NE(f, nullptr);
    BufferedFileWriteText(f, "!");
    EXPECT_TRUE(BufferedFileClose(f));
    EXPECT_EQ(SavedBytes("saved.txt"), "saved only!");
    f = BufferedFileOpen("New\\Dir\\File.txt", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(BufferedFileClose(f));
    EXPECT_EQ(SavedBytes("new/dir/file.txt"), "");
    // A write-back name that leads out of the save area fails at close.
    f = BufferedFileOpen("../escape.txt", "w");
    ASSERT_NE(f, nullptr);
    BufferedFileWrite("x", 1, 1, f);
    EXPECT_FALSE(BufferedFileClose(f));
    EXPECT_NE(access((m_home + "/.config/escape.txt").c_str(), F_OK), 0);
}

TEST_F(IOFilesTest, BufferedFilesSkipTheByteOrderMarkInTextMode)
{
    WriteFile("assets/bom.txt", "\xEF\xBB\xBFhi");
    WriteFile("assets/short.txt", "\xEF\xBB");
    struct Case { const char* name; const char* mode; int32_t position; };
    const Case cases[] = {
        {"bom.txt", "rt", 3}, {"bom.txt", "r", 0}, {"bom.txt", "tr+", 3}, {"short.txt", "rt", 0},
    };
    for (const Case& c : cases) {
        CBufferedFile* f = BufferedFileOpen(c.name, c.mode);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(BufferedFileTell(f), c.position) << c.name << " " << c.mode;
        EXPECT_EQ(f->m_text, strchr(c.mode, 't') != nullptr);
        f->m_writeBack = false;
        BufferedFileClose(f);
    }
}

TEST_F(IOFilesTest, BufferedFileCharactersLinesAndSeeks)
{
    WriteFile("assets/chars.bin", std::string("a\r\nb\xFF", 5));
    CBufferedFile* f = BufferedFileOpen("chars.bin", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(BufferedFileEoln(f));
    EXPECT_EQ(BufferedFileGetc(f), 'a');
    EXPECT_TRUE(BufferedFileEoln(f));  // CR
    EXPECT_EQ(BufferedFileTell(f), 1);
    BufferedFileGetc(f);
    EXPECT_TRUE(BufferedFileEoln(f));  // LF
    BufferedFileGetc(f);
    EXPECT_EQ(BufferedFileGetc(f), 'b');
    EXPECT_FALSE(BufferedFileEof(f));
    EXPECT_EQ(BufferedFileGetc(f), -1);  // the byte 0xFF
    EXPECT_TRUE(BufferedFileEof(f));
    EXPECT_TRUE(BufferedFileEoln(f));
    for (int32_t expected = 6; expected <= 8; ++expected) {
        EXPECT_EQ(BufferedFileGetc(f), -1);
        EXPECT_EQ(BufferedFileTell(f), expected);
    }

    struct Case { int32_t offset, origin, position; };
    const Case seeks[] = {{2, 0, 2}, {1, 1, 3}, {-2, 1, 1}, {1, 2, 4}, {0, 2, 5}, {0, 7, 5}, {3, 9, 5}};
    for (const Case& c : seeks) {
        EXPECT_EQ(BufferedFileSeek(f, c.offset, c.origin), c.position) << c.offset << "," << c.origin;
        EXPECT_EQ(BufferedFileTell(f), c.position);
    }
    BufferedFileSeek(f, 0, 0);
    uint16_t words[4] = {};
    EXPECT_EQ(BufferedFileRead(words, 2, 4, f), 2);  // a half element at the end is not counted
    EXPECT_EQ(BufferedFileTell(f), 5);
    EXPECT_EQ(BufferedFileRead(words, 2, 4, f), 0);
    BufferedFileClose(f);
}

TEST_F(IOFilesTest, BufferedFileNumbers)
{
    WriteFile("assets/nums.txt", " \t3.5\n-2e3x \n 0x10 12");
    CBufferedFile* f = BufferedFileOpen("nums.txt", "r");
    ASSERT_NE(f, nullptr);
    struct Step { double value; int32_t used, position; };
    const Step steps[] = {
        {3.5, 3, 5},       // white space skipped, then "3.5"
        {-2000, 4, 10},    // stops at the x
        {0, 0, 10},        // nothing to read at the x
    };
    for (const Step& s : steps) {
        double v = 99;
        EXPECT_EQ(BufferedFileReadReal(f, &v), s.used);
        EXPECT_EQ(v, s.value);
        EXPECT_EQ(BufferedFileTell(f), s.position);
    }
    BufferedFileGetc(f);
    double v = 0;
    EXPECT_EQ(BufferedFileReadReal(f, &v), 4);
    EXPECT_EQ(v, 16);
    // The last number ends with the file: no byte past the end is looked at.
    EXPECT_EQ(BufferedFileReadReal(f, &v), 2);
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(BufferedFileEof(f));
    EXPECT_EQ(BufferedFileReadReal(f, &v), 0);
    BufferedFileClose(f);
}

TEST_F(IOFilesTest, BufferedFileTextTurnsBareLineFeedsIntoPairs)
{
    struct Case { const char* text; const char* stored; int32_t written; };
    const Case cases[] = {
        {"a\nb\r\nc", "a\r\nb\r\nc", 7},
        {"\n\n", "\r\n\r\n", 4},
        {"\r\n", "\r\n", 2},
        {"\r\r\n\n", "\r\r\n\r\n", 5},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        CBufferedFile* f = BufferedFileOpen("text.txt", "w");  // no 't': converted all the same
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(BufferedFileWriteText(f, c.text), c.written) << c.stored;
        EXPECT_TRUE(BufferedFileClose(f));
        EXPECT_EQ(SavedBytes("text.txt"), c.stored);
    }
}

} // namespace
