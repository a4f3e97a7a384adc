// Keyboard and mouse state: the pending input fed by the window loop, this frame's input,
// the key map and the recording and playback of input frames.
#ifndef RUNNER_IO_IO_MAIN_H
#define RUNNER_IO_IO_MAIN_H

#include <cstdint>

// Virtual-key codes the module itself uses (the full vk_ family is in the constant table).
constexpr int32_t VK_NOKEY = 0;
constexpr int32_t VK_ANYKEY = 1;
constexpr int32_t VK_BACKSPACE = 8;
constexpr int32_t VK_SHIFT = 16;
constexpr int32_t VK_CONTROL = 17;
constexpr int32_t VK_ALT = 18;
constexpr int32_t VK_LSHIFT = 160;
constexpr int32_t VK_RSHIFT = 161;
constexpr int32_t VK_LCONTROL = 162;
constexpr int32_t VK_RCONTROL = 163;
constexpr int32_t VK_LALT = 164;
constexpr int32_t VK_RALT = 165;

constexpr int32_t kKeyCount = 256;
constexpr int32_t kMouseDevices = 10;
constexpr int32_t kMouseButtons = 3;            // 1 left, 2 right, 3 middle
constexpr int32_t kKeyboardStringMax = 1024;    // characters of keyboard_string
constexpr int32_t kInputFrameRecordSize = 5086; // bytes of one recorded frame

// This frame's input, fixed for a whole step; the fields in the order a recording stores them.
struct InputFrame {
    int32_t keyboardLastChar;
    int32_t keyboardString[kKeyboardStringMax + 1];  // code points, ended by 0
    int32_t keyboardLastKey;
    int32_t keyboardKey;
    uint8_t keyDown[kKeyCount];
    uint8_t keyReleased[kKeyCount];
    uint8_t keyPressed[kKeyCount];
    int32_t mouseLastButton[kMouseDevices];
    int32_t mouseButton[kMouseDevices];
    uint8_t mouseDown[kMouseDevices][kMouseButtons];
    uint8_t mouseReleased[kMouseDevices][kMouseButtons];
    uint8_t mousePressed[kMouseDevices][kMouseButtons];
    uint8_t wheelUp[kMouseDevices];
    uint8_t wheelDown[kMouseDevices];
    uint8_t reserved[8];
    int32_t pointerX;   // device 0, window pixels
    int32_t pointerY;
};

// What the feeding operations write between frames; read only by IO_ApplyPendingInput.
struct PendingInput {
    int32_t keyboardLastChar;
    int32_t keyboardString[kKeyboardStringMax + 1];
    int32_t keyboardStringLength;
    int32_t keyboardLastKey;
    int32_t keyboardKey;
    int32_t previousKey;            // the key held before the current one
    uint8_t keyDown[kKeyCount];
    uint8_t keyReleased[kKeyCount];
    uint8_t keyPressed[kKeyCount];
    // device 0 only
    int32_t mouseLastButton;
    int32_t mouseButton;
    uint8_t mouseDown[kMouseButtons];
    uint8_t mouseReleased[kMouseButtons];
    uint8_t mousePressed[kMouseButtons];
    uint8_t wheelUp;
    uint8_t wheelDown;
    int32_t mouseX;                 // written directly by the window loop
    int32_t mouseY;
};

extern InputFrame g_InputFrame;
extern PendingInput g_PendingInput;
// Every mouse device's pointer position in window pixels.
extern int32_t g_MousePosX[kMouseDevices];
extern int32_t g_MousePosY[kMouseDevices];

// Modules of the input family that live elsewhere (gamepads, virtual keys and touch points)
// install their entry points here; a null entry is skipped.
struct InputModuleHooks {
    void (*clearTouchPoints)();
    void (*createVirtualKeys)();
    void (*freeVirtualKeys)();
    void (*updateVirtualKeys)();
    void (*pollGamepads)();
    void (*releaseGamepads)();
};
extern InputModuleHooks g_InputModuleHooks;

// Lifecycle.
void IO_Init();
void IO_End();
// Once per frame step, first: this frame's input from a recorded frame or the pending input.
void IO_Update();
// The variant that only applies the pending input, polls the gamepads and the virtual keys.
void IO_UpdatePendingOnly();
void IO_ApplyPendingInput();
void ClearInput();
void ClearKeyboardString();
void ClearKeyStates();
void ClearMouseDeviceState(int32_t device);

// Feeding (window loop, keyboard_key_press / keyboard_key_release).
int32_t KeysymToVirtualKey(uint32_t keysym, int8_t ch);
void KeyDownKeysym(uint32_t keysym, int8_t ch);
void KeyUpKeysym(uint32_t keysym, int8_t ch);
void KeyDown(int32_t code);
void KeyUp(int32_t code);
void AddKeyboardChar(int32_t ch);
void MouseButtonDown(int32_t button);
void MouseButtonUp(int32_t button);
// The window loop's pointer writes: the pending position of device 0 in window pixels.
inline void SetPendingMousePosition(int32_t x, int32_t y)
{
    g_PendingInput.mouseX = x;
    g_PendingInput.mouseY = y;
}

// Queries and setters of this frame's state; out-of-range arguments answer false or 0 and
// setters ignore them.
bool IsKeyDown(int32_t code);
bool IsKeyPressed(int32_t code);
bool IsKeyReleased(int32_t code);
void ClearKey(int32_t code);
int32_t GetKeyboardLastChar();
void SetKeyboardLastChar(int32_t ch);
// UTF-8 text in a module buffer that the next call overwrites.
const char* GetKeyboardString();
// A null text empties it; otherwise at most the first 1024 code points (both copies).
void SetKeyboardString(const char* text);
int32_t GetKeyboardLastKey();
void SetKeyboardLastKey(int32_t code);
int32_t GetKeyboardKey();
void SetKeyboardKey(int32_t code);
int32_t GetMouseLastButton(int32_t device);
void SetMouseLastButton(int32_t button, int32_t device);
int32_t GetMouseButton(int32_t device);
void SetMouseButton(int32_t button, int32_t device);
bool IsMouseButtonDown(int32_t button, int32_t device);
bool IsMouseButtonPressed(int32_t button, int32_t device);
bool IsMouseButtonReleased(int32_t button, int32_t device);
bool IsMouseWheelUp(int32_t device);
bool IsMouseWheelDown(int32_t device);
void ClearMouseButtonState(int32_t button, int32_t device);
int32_t GetKeyMap(int32_t code);
void SetKeyMap(int32_t code, int32_t mapped);
void ResetKeyMap();

// Flips code execution on a fresh press (wasDown false, isDown true) and reports the state.
void ToggleVMExecution(bool wasDown, bool isDown);
// gp_face1..gp_padr and gp_axislh..gp_axisrv to device indices; other values unchanged.
int32_t MapGamepadButtonConstant(int32_t value);
int32_t MapGamepadAxisConstant(int32_t value);

// Recording and playback of input frames (one 5,086-byte little-endian record per step).
enum class InputFrameResult {
    Done,       // a whole frame was written or read
    NoFile,     // nothing open, or playback already ended
    Ended,      // playback reached the end of the file at a frame boundary
    Failed,     // a short write, or a frame cut short by the end of the file
};
InputFrameResult WriteInputFrame();
InputFrameResult ReadInputFrame();
// Whether a recording or playback file is open, and which mode the input runs in.
bool IsInputFileOpen();
bool IsRecordingInput();
bool IsPlayingBackInput();
// The last failure of the recording file (Failed results), kept until IO_Init.
bool InputFileFailed();

// Whole-record packing, in file order (kInputFrameRecordSize bytes).
void PackInputFrame(const InputFrame& frame, uint8_t* out);
void UnpackInputFrame(const uint8_t* in, InputFrame* frame);

#endif
