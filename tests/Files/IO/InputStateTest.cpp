// Keyboard and mouse state: feeding, the per-frame update, typed text, the key map and input recording.
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class InputStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }

    void SetUp() override
    {
        g_CommandLine.recordInput = g_CommandLine.playbackInput = false;
        g_CommandLine.inputFile = nullptr;
        IO_Init();
        // The first update of a pass copies this frame's state over the pending one.
        IO_Update();
    }

    void TearDown() override
    {
        IO_End();
        g_CommandLine.recordInput = g_CommandLine.playbackInput = false;
        if (g_CommandLine.inputFile) MEM_FREE(g_CommandLine.inputFile);
        g_CommandLine.inputFile = nullptr;
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove(m_path, ec);
    }

    // A fresh temporary path for a recording; removed after the test.
    const char* TempPath()
    {
        m_path = (std::filesystem::temp_directory_path() /
                  ("input_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin"))
                     .string();
        return m_path.c_str();
    }

    // Restarts the input module recording to or playing back from path.
    void StartInputFile(const char* path, bool playback)
    {
        IO_End();
        if (g_CommandLine.inputFile) MEM_FREE(g_CommandLine.inputFile);
        const size_t n = strlen(path) + 1;
        g_CommandLine.inputFile = static_cast<char*>(MEM_ALLOC(n));
        memcpy(g_CommandLine.inputFile, path, n);
        g_CommandLine.recordInput = !playback;
        g_CommandLine.playbackInput = playback;
        IO_Init();
    }

    // Records the first frame of a pass (nothing fed before it survives it) and keeps it.
    void RecordFirstFrame(std::vector<InputFrame>* recorded)
    {
        IO_Update();
        recorded->push_back(g_InputFrame);
    }

    std::string m_path;
};

TEST_F(InputStateTest, KeysymTranslation)
{
    struct Row {
        uint32_t keysym;
        int8_t ch;
        int32_t code;
    } rows[] = {
        {'a', 'a', 'A'},        // letters give the upper-case code whichever case was typed
        {'A', 'A', 'A'},
        {'7', '7', '7'},
        {0xffb5, '5', 101},     // KP_5 by the table, not its character
        {0xff8d, 13, 13},       // KP_Enter: no table entry, its character
        {0xffc8, 0, 128},       // F11
        {0xffbe, 0, 112},       // F1
        {0xffe1, 0, 160},       // Shift_L
        {0xffea, 0, 165},       // Alt_R
        {0xfe03, 0, 165},       // ISO_Level3_Shift
        {0x002c, ',', 188},
        {0xffff, 127, 46},      // Delete
        {0x1234, 0, 0},         // neither table entry nor character
        {0xe9, -23, -23},       // a Latin-1 letter stays outside 0..255
    };
    for (const Row& r : rows) EXPECT_EQ(KeysymToVirtualKey(r.keysym, r.ch), r.code) << std::hex << r.keysym;

    // A character code outside 0..255 is ignored by the key operations.
    KeyDownKeysym(0xe9, -23);
    IO_Update();
    EXPECT_EQ(GetKeyboardKey(), 0);
    EXPECT_EQ(GetKeyboardLastKey(), 0);
}

TEST_F(InputStateTest, KeyEdgesLastExactlyOneFrame)
{
    KeyDown('A');
    EXPECT_FALSE(IsKeyDown('A')) << "feeding changes only the pending state";
    IO_Update();
    EXPECT_TRUE(IsKeyPressed('A'));
    EXPECT_TRUE(IsKeyDown('A'));
    EXPECT_EQ(GetKeyboardKey(), 'A');
    EXPECT_EQ(GetKeyboardLastKey(), 'A');

    KeyDown('A');  // a second down while held is no new press
    IO_Update();
    EXPECT_FALSE(IsKeyPressed('A'));
    EXPECT_TRUE(IsKeyDown('A'));

    KeyUp('A');
    IO_Update();
    EXPECT_TRUE(IsKeyReleased('A'));
    EXPECT_FALSE(IsKeyDown('A'));
    EXPECT_EQ(GetKeyboardKey(), 0);
    IO_Update();
    EXPECT_FALSE(IsKeyReleased('A'));
    EXPECT_EQ(GetKeyboardLastKey(), 'A');

    // Pressed and released between two frames: seen as released only.
    KeyDown('B');
    KeyUp('B');
    IO_Update();
    EXPECT_FALSE(IsKeyPressed('B'));
    EXPECT_TRUE(IsKeyReleased('B'));
    EXPECT_FALSE(IsKeyDown('B'));
}

TEST_F(InputStateTest, KeyboardKeyFallsBackToTheKeyStillHeld)
{
    KeyDown('A');
    IO_Update();
    EXPECT_EQ(GetKeyboardKey(), 'A');
    KeyDown('B');
    IO_Update();
    EXPECT_EQ(GetKeyboardKey(), 'B');
    KeyUp('B');
    IO_Update();
    EXPECT_EQ(GetKeyboardKey(), 'A');
    KeyUp('A');
    IO_Update();
    EXPECT_EQ(GetKeyboardKey(), 0);

    // The earlier key is not restored when it is no longer held.
    KeyDown('A');
    KeyDown('B');
    KeyUp('A');
    KeyUp('B');
    IO_Update();
    EXPECT_EQ(GetKeyboardKey(), 0);
}

TEST_F(InputStateTest, ModifierSidesFoldIntoTheGenericKey)
{
    KeyDown(VK_LSHIFT);
    IO_Update();
    EXPECT_TRUE(IsKeyDown(VK_SHIFT));
    EXPECT_TRUE(IsKeyPressed(VK_SHIFT));
    EXPECT_TRUE(IsKeyDown(VK_LSHIFT));
    KeyDown(VK_RCONTROL);
    IO_Update();
    EXPECT_TRUE(IsKeyDown(VK_CONTROL));
    EXPECT_FALSE(IsKeyPressed(VK_SHIFT));
    EXPECT_TRUE(IsKeyDown(VK_SHIFT));
    KeyUp(VK_LSHIFT);
    IO_Update();
    EXPECT_FALSE(IsKeyDown(VK_SHIFT));
    EXPECT_FALSE(IsKeyDown(VK_LSHIFT));
    EXPECT_TRUE(IsKeyReleased(VK_SHIFT));
    EXPECT_TRUE(IsKeyReleased(VK_LSHIFT));
    EXPECT_TRUE(IsKeyDown(VK_CONTROL));
    EXPECT_FALSE(IsKeyDown(VK_ALT));
}

TEST_F(InputStateTest, KeyMapRedirectsCodes)
{
    SetKeyMap('A', 'Z');
    EXPECT_EQ(GetKeyMap('A'), 'Z');
    EXPECT_EQ(GetKeyMap(300), 300);
    KeyDown('A');
    IO_Update();
    EXPECT_TRUE(IsKeyDown('Z'));
    EXPECT_FALSE(IsKeyDown('A'));
    SetKeyMap('B', 999);  // a mapping outside 0..255 makes the key ignored
    KeyDown('B');
    IO_Update();
    EXPECT_EQ(GetKeyboardLastKey(), 'Z');
    ResetKeyMap();
    EXPECT_EQ(GetKeyMap('A'), 'A');
}

TEST_F(InputStateTest, TypedTextRules)
{
    AddKeyboardChar('h');
    AddKeyboardChar('i');
    AddKeyboardChar(9);    // control characters change nothing but the last character
    AddKeyboardChar(0);    // no text: not even that
    IO_Update();
    EXPECT_STREQ(GetKeyboardString(), "hi");
    EXPECT_EQ(GetKeyboardLastChar(), 9);

    AddKeyboardChar(8);
    AddKeyboardChar(8);
    AddKeyboardChar(8);    // backspace on an empty text
    IO_Update();
    EXPECT_STREQ(GetKeyboardString(), "");
    EXPECT_EQ(GetKeyboardLastChar(), 8);

    AddKeyboardChar(0xE9); // a Latin-1 byte is its code point
    IO_Update();
    EXPECT_STREQ(GetKeyboardString(), "\xC3\xA9");
}

TEST_F(InputStateTest, TypedTextIsBoundedAt1024Characters)
{
    for (int i = 0; i < 1023; ++i) AddKeyboardChar('a' + i % 26);
    IO_Update();
    std::string text = GetKeyboardString();
    ASSERT_EQ(text.size(), 1023u);
    const char last = text.back();
    // The 1024th character restarts the text as the character before it and the new one.
    AddKeyboardChar('!');
    IO_Update();
    EXPECT_EQ(std::string(GetKeyboardString()), (std::string{last, '!'}));

    // A long script text keeps its first 1024 characters; multi-byte characters count as one.
    std::string longText;
    for (int i = 0; i < 1100; ++i) longText += "\xE2\x82\xAC";  // U+20AC
    SetKeyboardString(longText.c_str());
    EXPECT_EQ(std::string(GetKeyboardString()), longText.substr(0, 1024 * 3));
    // The pending copy is equal: the text survives the next frame and typing appends to it.
    SetKeyboardString("ab\xC3\xA9");
    AddKeyboardChar('c');
    IO_Update();
    EXPECT_STREQ(GetKeyboardString(), "ab\xC3\xA9" "c");
    SetKeyboardString(nullptr);
    IO_Update();
    EXPECT_STREQ(GetKeyboardString(), "");
}

TEST_F(InputStateTest, ScriptValuesBeforeTheFirstFrameSurviveIt)
{
    SetKeyboardString("hello");
    SetKeyboardLastChar('o');
    IO_Update();
    EXPECT_STREQ(GetKeyboardString(), "hello");
    EXPECT_EQ(GetKeyboardLastChar(), 'o');
}

TEST_F(InputStateTest, MouseButtonsAndWheel)
{
    SetPendingMousePosition(40, 30);
    MouseButtonDown(1);
    MouseButtonDown(4);
    IO_Update();
    EXPECT_TRUE(IsMouseButtonPressed(1, 0));
    EXPECT_TRUE(IsMouseButtonDown(1, 0));
    EXPECT_TRUE(IsMouseWheelUp(0));
    EXPECT_FALSE(IsMouseWheelDown(0));
    EXPECT_EQ(GetMouseButton(0), 1);
    EXPECT_EQ(GetMouseLastButton(0), 1);
    EXPECT_EQ(g_MousePosX[0], 40);
    EXPECT_EQ(g_InputFrame.pointerY, 30);

    MouseButtonUp(5);  // wheel releases are ignored
    IO_Update();
    EXPECT_FALSE(IsMouseButtonPressed(1, 0));
    EXPECT_TRUE(IsMouseButtonDown(1, 0));
    EXPECT_FALSE(IsMouseWheelUp(0));

    MouseButtonUp(1);
    IO_Update();
    EXPECT_TRUE(IsMouseButtonReleased(1, 0));
    EXPECT_FALSE(IsMouseButtonDown(1, 0));
    EXPECT_EQ(GetMouseButton(0), 0);
    EXPECT_EQ(GetMouseLastButton(0), 1);

    // Setters take buttons 1..3 only, so mouse_button cannot be set to 0.
    SetMouseButton(0, 0);
    SetMouseButton(3, 0);
    SetMouseButton(2, 10);
    SetMouseLastButton(4, 0);
    EXPECT_EQ(GetMouseButton(0), 3);
    EXPECT_EQ(GetMouseLastButton(0), 1);
    EXPECT_EQ(GetMouseButton(10), 0);
    EXPECT_FALSE(IsMouseButtonDown(0, 0));
    EXPECT_FALSE(IsMouseButtonDown(4, 0));
    EXPECT_FALSE(IsMouseWheelUp(-1));
}

TEST_F(InputStateTest, ClearInputEmptiesBothCopies)
{
    KeyDown('Q');
    AddKeyboardChar('q');
    MouseButtonDown(2);
    IO_Update();
    KeyDown('W');          // pending only
    MouseButtonDown(3);
    ClearInput();
    EXPECT_FALSE(IsKeyDown('Q'));
    EXPECT_EQ(GetMouseButton(0), 0);
    IO_Update();
    EXPECT_FALSE(IsKeyDown('W'));
    EXPECT_FALSE(IsKeyPressed('W'));
    EXPECT_FALSE(IsMouseButtonPressed(3, 0));
    EXPECT_STREQ(GetKeyboardString(), "");
    EXPECT_EQ(GetKeyboardLastKey(), 0);

    // ClearKey and ClearMouseButtonState reach the pending copy too.
    KeyDown('E');
    MouseButtonDown(1);
    ClearKey('E');
    ClearMouseButtonState(1, 0);
    IO_Update();
    EXPECT_FALSE(IsKeyPressed('E'));
    EXPECT_FALSE(IsMouseButtonPressed(1, 0));
}

TEST_F(InputStateTest, GamepadConstantMappers)
{
    EXPECT_EQ(MapGamepadButtonConstant(32769), 0);
    EXPECT_EQ(MapGamepadButtonConstant(32775), 0x5002);
    EXPECT_EQ(MapGamepadButtonConstant(32784), 0x1006);
    EXPECT_EQ(MapGamepadButtonConstant(32785), 32785);
    EXPECT_EQ(MapGamepadAxisConstant(32787), 3);
    EXPECT_EQ(MapGamepadAxisConstant(32768), 32768);
}

// Feeds a distinct input into each of a few frames.
void FeedFrame(int frame)
{
    switch (frame) {
    case 0:
        KeyDown('A');
        AddKeyboardChar('a');
        SetPendingMousePosition(10, 20);
        break;
    case 1:
        MouseButtonDown(2);
        MouseButtonDown(5);
        SetPendingMousePosition(-3, 700);
        break;
    case 2:
        KeyUp('A');
        KeyDown(VK_RSHIFT);
        MouseButtonUp(2);
        break;
    default:
        break;
    }
}

TEST_F(InputStateTest, RecordingIsPlayedBackFrameByFrame)
{
    const char* path = TempPath();
    StartInputFile(path, false);
    ASSERT_TRUE(IsInputFileOpen());
    ASSERT_TRUE(IsRecordingInput());
    std::vector<InputFrame> recorded;
    RecordFirstFrame(&recorded);
    for (int frame = 0; frame < 3; ++frame) {
        FeedFrame(frame);
        IO_Update();
        recorded.push_back(g_InputFrame);
    }
    EXPECT_FALSE(InputFileFailed());
    IO_End();

    // Layout: 5,086 bytes a frame, little-endian fields at their offsets.
    ASSERT_EQ(std::filesystem::file_size(path), 4u * kInputFrameRecordSize);
    FILE* f = fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(4 * kInputFrameRecordSize);
    ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
    const uint8_t* first = bytes.data() + kInputFrameRecordSize;
    EXPECT_EQ(first[0], 'a');                 // keyboard_lastchar
    EXPECT_EQ(first[4], 'a');                 // keyboard_string[0]
    EXPECT_EQ(first[4104], 'A');              // keyboard_lastkey
    EXPECT_EQ(first[4112 + 'A'], 1);          // key down
    EXPECT_EQ(first[4624 + 'A'], 1);          // key pressed
    EXPECT_EQ(first[5078], 10);               // pointer x
    EXPECT_EQ(first[5082], 20);               // pointer y
    const uint8_t* second = first + kInputFrameRecordSize;
    EXPECT_EQ(second[4880], 2);               // mouse_lastbutton of device 0
    EXPECT_EQ(second[4960 + 1], 1);           // right button down
    EXPECT_EQ(second[5060], 1);               // wheel down
    EXPECT_EQ(memcmp(second + 5078, "\xFD\xFF\xFF\xFF\xBC\x02\x00\x00", 8), 0);  // -3, 700
    const uint8_t* third = second + kInputFrameRecordSize;
    EXPECT_EQ(third[4368 + 'A'], 1);          // key released
    EXPECT_EQ(third[4368 + VK_SHIFT], 0);
    EXPECT_EQ(third[4112 + VK_SHIFT], 1);     // folded before recording

    // Playback ignores live input and reproduces every frame.
    StartInputFile(path, true);
    ASSERT_TRUE(IsPlayingBackInput());
    for (int frame = 0; frame < 4; ++frame) {
        KeyDown('X');
        IO_Update();
        EXPECT_EQ(memcmp(&g_InputFrame, &recorded[frame], sizeof(InputFrame)), 0) << "frame " << frame;
    }
    EXPECT_FALSE(IsKeyDown('X'));
    // The end of the file: held state stays, edge flags are clear, no failure.
    IO_Update();
    EXPECT_EQ(ReadInputFrame(), InputFrameResult::NoFile);
    EXPECT_TRUE(IsKeyDown(VK_RSHIFT));
    EXPECT_FALSE(IsKeyReleased('A'));
    EXPECT_FALSE(InputFileFailed());
}

TEST_F(InputStateTest, TruncatedPlaybackFileIsAFailure)
{
    const char* path = TempPath();
    StartInputFile(path, false);
    std::vector<InputFrame> recorded;
    RecordFirstFrame(&recorded);
    FeedFrame(0);
    IO_Update();
    const InputFrame first = g_InputFrame;
    FeedFrame(1);
    IO_Update();
    IO_End();
    // Cut the second frame in half.
    std::filesystem::resize_file(path, 2 * kInputFrameRecordSize + kInputFrameRecordSize / 2);

    StartInputFile(path, true);
    IO_Update();
    IO_Update();
    EXPECT_EQ(memcmp(&g_InputFrame, &first, sizeof first), 0);
    EXPECT_FALSE(InputFileFailed());
    IO_Update();  // the cut frame
    EXPECT_TRUE(InputFileFailed());
    // Nothing of the cut frame was applied; held values stay and the edges are clear.
    EXPECT_FALSE(IsMouseButtonDown(2, 0));
    EXPECT_EQ(g_InputFrame.pointerX, 10);
    EXPECT_TRUE(IsKeyDown('A'));
    EXPECT_FALSE(IsKeyPressed('A'));
    // Reading stops there.
    EXPECT_EQ(ReadInputFrame(), InputFrameResult::NoFile);
}

TEST_F(InputStateTest, FailedRecordingWriteIsReported)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    StartInputFile("/dev/full", false);
    ASSERT_TRUE(IsInputFileOpen());
    IO_Update();
    EXPECT_TRUE(InputFileFailed());
    EXPECT_EQ(WriteInputFrame(), InputFrameResult::Failed);
}

TEST_F(InputStateTest, MissingPlaybackFileMeansNoPlayback)
{
    StartInputFile("/nonexistent/dir/input.bin", true);
    EXPECT_FALSE(IsInputFileOpen());
    EXPECT_FALSE(IsPlayingBackInput());
    IO_Update();
    KeyDown('A');
    IO_Update();
    EXPECT_TRUE(IsKeyDown('A'));
}

}  // namespace
