// Keyboard and mouse state: feeding, the per-frame update, queries, the key map and input recording.
#include "Files/IO/IO_Main.h"

#include "Files/Code/Code_CodeObject.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Support/Support_Utf8.h"
#include "Platform/Console.h"

#include <cctype>
#include <cstdio>
#include <cstring>

InputFrame g_InputFrame;
PendingInput g_PendingInput;
int32_t g_MousePosX[kMouseDevices];
int32_t g_MousePosY[kMouseDevices];
InputModuleHooks g_InputModuleHooks;

namespace {

int32_t s_keyMap[kKeyCount];
bool s_pendingPrimed = false;   // IO_ApplyPendingInput has run once since IO_Init

// Recording and playback.
bool s_recording = false;
bool s_playback = false;
FILE* s_inputFile = nullptr;
bool s_playbackEnded = false;
bool s_inputFileFailed = false;

// UTF-8 form of keyboard_string: 1024 code points of up to 4 bytes and the NUL.
char s_keyboardStringUtf8[kKeyboardStringMax * 4 + 1];

bool KeyInRange(int32_t code) { return code >= 0 && code < kKeyCount; }
bool DeviceInRange(int32_t device) { return device >= 0 && device < kMouseDevices; }
bool ButtonInRange(int32_t button) { return button >= 1 && button <= kMouseButtons; }

// A key code through the key map; codes outside 0..255 map to themselves.
int32_t MapKey(int32_t code) { return KeyInRange(code) ? s_keyMap[code] : code; }

int32_t StringLength(const int32_t* text)
{
    int32_t n = 0;
    while (n < kKeyboardStringMax && text[n] != 0) ++n;
    return n;
}

void ClearFrameKeyboard(InputFrame& f)
{
    f.keyboardLastChar = 0;
    f.keyboardString[0] = 0;
    f.keyboardLastKey = 0;
    f.keyboardKey = 0;
    std::memset(f.keyDown, 0, sizeof f.keyDown);
    std::memset(f.keyReleased, 0, sizeof f.keyReleased);
    std::memset(f.keyPressed, 0, sizeof f.keyPressed);
}

void ClearPendingKeyboard(PendingInput& p)
{
    p.keyboardLastChar = 0;
    p.keyboardString[0] = 0;
    p.keyboardStringLength = 0;
    p.keyboardLastKey = 0;
    p.keyboardKey = 0;
    p.previousKey = 0;
    std::memset(p.keyDown, 0, sizeof p.keyDown);
    std::memset(p.keyReleased, 0, sizeof p.keyReleased);
    std::memset(p.keyPressed, 0, sizeof p.keyPressed);
}

void ClearFrameMouseDevice(InputFrame& f, int32_t device)
{
    f.mouseLastButton[device] = 0;
    f.mouseButton[device] = 0;
    std::memset(f.mouseDown[device], 0, kMouseButtons);
    std::memset(f.mouseReleased[device], 0, kMouseButtons);
    std::memset(f.mousePressed[device], 0, kMouseButtons);
    f.wheelUp[device] = 0;
    f.wheelDown[device] = 0;
}

void ClearPendingMouse(PendingInput& p)
{
    p.mouseLastButton = 0;
    p.mouseButton = 0;
    std::memset(p.mouseDown, 0, sizeof p.mouseDown);
    std::memset(p.mouseReleased, 0, sizeof p.mouseReleased);
    std::memset(p.mousePressed, 0, sizeof p.mousePressed);
    p.wheelUp = 0;
    p.wheelDown = 0;
}

// One generic modifier entry of a flag array from its two sides, each taken through the key map.
void FoldModifier(uint8_t* flags, int32_t generic, int32_t left, int32_t right)
{
    int32_t g = MapKey(generic), l = MapKey(left), r = MapKey(right);
    if (!KeyInRange(g)) return;
    bool on = (KeyInRange(l) && flags[l]) || (KeyInRange(r) && flags[r]);
    flags[g] = on ? 1 : 0;
}

void CloseInputFile()
{
    if (s_inputFile) fclose(s_inputFile);
    s_inputFile = nullptr;
}

// Opens the recording or playback file the command line asked for (playback wins).
void OpenInputFile()
{
    CloseInputFile();
    s_recording = g_CommandLine.recordInput;
    s_playback = g_CommandLine.playbackInput;
    s_playbackEnded = false;
    s_inputFileFailed = false;
    if (!(s_recording || s_playback) || !g_CommandLine.inputFile) {
        s_recording = s_playback = false;
        return;
    }
    if (s_playback) {
        s_recording = false;
        s_inputFile = fopen(g_CommandLine.inputFile, "rb");
    } else {
        s_inputFile = fopen(g_CommandLine.inputFile, "w+b");
    }
    if (s_inputFile)
        setvbuf(s_inputFile, nullptr, _IONBF, 0);
    else
        s_recording = s_playback = false;
}

void PutI32(uint8_t*& p, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
    p += 4;
}

int32_t GetI32(const uint8_t*& p)
{
    uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4;
    return static_cast<int32_t>(u);
}

void PutBytes(uint8_t*& p, const void* data, size_t n)
{
    std::memcpy(p, data, n);
    p += n;
}

void GetBytes(const uint8_t*& p, void* data, size_t n)
{
    std::memcpy(data, p, n);
    p += n;
}

}  // namespace

// ---- lifecycle

// Start-up step "IO Init": clears the input, resets the key map and opens the input file.
void IO_Init()
{
    if (g_InputModuleHooks.clearTouchPoints) g_InputModuleHooks.clearTouchPoints();
    ClearFrameKeyboard(g_InputFrame);
    ClearFrameMouseDevice(g_InputFrame, 0);
    ClearPendingKeyboard(g_PendingInput);
    ClearPendingMouse(g_PendingInput);
    s_pendingPrimed = false;
    ResetKeyMap();
    OpenInputFile();
    if (g_InputModuleHooks.createVirtualKeys) g_InputModuleHooks.createVirtualKeys();
}

void IO_End()
{
    if (g_InputModuleHooks.releaseGamepads) g_InputModuleHooks.releaseGamepads();
    CloseInputFile();
    s_recording = s_playback = false;
    if (g_InputModuleHooks.freeVirtualKeys) g_InputModuleHooks.freeVirtualKeys();
}

// The first input work of every frame step: edges cleared, then a recorded frame or the
// pending input with gamepads and virtual keys; the result recorded when asked.
void IO_Update()
{
    InputFrame& f = g_InputFrame;
    std::memset(f.keyReleased, 0, sizeof f.keyReleased);
    std::memset(f.keyPressed, 0, sizeof f.keyPressed);
    std::memset(f.mouseReleased, 0, sizeof f.mouseReleased);
    std::memset(f.mousePressed, 0, sizeof f.mousePressed);
    std::memset(f.wheelUp, 0, sizeof f.wheelUp);
    std::memset(f.wheelDown, 0, sizeof f.wheelDown);

    if (s_playback) {
        ReadInputFrame();
    } else {
        IO_ApplyPendingInput();
        if (g_InputModuleHooks.pollGamepads) g_InputModuleHooks.pollGamepads();
        if (g_InputModuleHooks.updateVirtualKeys) g_InputModuleHooks.updateVirtualKeys();
    }
    if (s_recording) WriteInputFrame();
}

void IO_UpdatePendingOnly()
{
    IO_ApplyPendingInput();
    if (g_InputModuleHooks.pollGamepads) g_InputModuleHooks.pollGamepads();
    if (g_InputModuleHooks.updateVirtualKeys) g_InputModuleHooks.updateVirtualKeys();
}

// Turns the pending input into this frame's input and clears the pending edges.
void IO_ApplyPendingInput()
{
    InputFrame& f = g_InputFrame;
    PendingInput& p = g_PendingInput;

    // What scripts set before the first frame survives it.
    if (!s_pendingPrimed) {
        s_pendingPrimed = true;
        p.keyboardLastChar = f.keyboardLastChar;
        std::memcpy(p.keyboardString, f.keyboardString, sizeof p.keyboardString);
        p.keyboardStringLength = StringLength(p.keyboardString);
        p.keyboardString[p.keyboardStringLength] = 0;
        p.keyboardLastKey = f.keyboardLastKey;
        p.keyboardKey = f.keyboardKey;
        std::memcpy(p.keyDown, f.keyDown, sizeof p.keyDown);
        std::memcpy(p.keyReleased, f.keyReleased, sizeof p.keyReleased);
        std::memcpy(p.keyPressed, f.keyPressed, sizeof p.keyPressed);
        p.mouseLastButton = f.mouseLastButton[0];
        p.mouseButton = f.mouseButton[0];
        std::memcpy(p.mouseDown, f.mouseDown[0], kMouseButtons);
        std::memcpy(p.mouseReleased, f.mouseReleased[0], kMouseButtons);
        std::memcpy(p.mousePressed, f.mousePressed[0], kMouseButtons);
        p.wheelUp = f.wheelUp[0];
        p.wheelDown = f.wheelDown[0];
    }

    g_MousePosX[0] = f.pointerX = p.mouseX;
    g_MousePosY[0] = f.pointerY = p.mouseY;

    for (uint8_t* flags : {p.keyPressed, p.keyReleased, p.keyDown}) {
        FoldModifier(flags, VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
        FoldModifier(flags, VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
        FoldModifier(flags, VK_ALT, VK_LALT, VK_RALT);
    }

    f.keyboardLastChar = p.keyboardLastChar;
    std::memcpy(f.keyboardString, p.keyboardString, sizeof f.keyboardString);
    f.keyboardLastKey = p.keyboardLastKey;
    f.keyboardKey = p.keyboardKey;
    std::memcpy(f.keyDown, p.keyDown, sizeof f.keyDown);
    for (int32_t i = 0; i < kKeyCount; ++i) {
        if (p.keyPressed[i]) f.keyPressed[i] = 1;
        if (p.keyReleased[i]) f.keyReleased[i] = 1;
    }

    f.mouseLastButton[0] = p.mouseLastButton;
    f.mouseButton[0] = p.mouseButton;
    std::memcpy(f.mouseDown[0], p.mouseDown, kMouseButtons);
    f.wheelUp[0] = p.wheelUp;
    f.wheelDown[0] = p.wheelDown;
    for (int32_t b = 0; b < kMouseButtons; ++b) {
        if (p.mousePressed[b]) f.mousePressed[0][b] = 1;
        if (p.mouseReleased[b]) f.mouseReleased[0][b] = 1;
    }

    std::memset(p.keyPressed, 0, sizeof p.keyPressed);
    std::memset(p.keyReleased, 0, sizeof p.keyReleased);
    std::memset(p.mousePressed, 0, sizeof p.mousePressed);
    std::memset(p.mouseReleased, 0, sizeof p.mouseReleased);
    p.wheelUp = p.wheelDown = 0;
}

// io_clear and the other resets: keyboard of both copies and mouse device 0 of both copies.
void ClearInput()
{
    ClearKeyStates();
    ClearMouseDeviceState(0);
}

void ClearKeyboardString()
{
    g_InputFrame.keyboardString[0] = 0;
    g_PendingInput.keyboardString[0] = 0;
    g_PendingInput.keyboardStringLength = 0;
}

void ClearKeyStates()
{
    ClearFrameKeyboard(g_InputFrame);
    ClearPendingKeyboard(g_PendingInput);
}

void ClearMouseDeviceState(int32_t device)
{
    if (!DeviceInRange(device)) return;
    ClearFrameMouseDevice(g_InputFrame, device);
    if (device == 0) ClearPendingMouse(g_PendingInput);
}

// ---- feeding

// An X key symbol and its text character (signed 8-bit) as a virtual-key code.
int32_t KeysymToVirtualKey(uint32_t keysym, int8_t ch)
{
    switch (keysym) {
    case 0x0012: return 93;
    case 0x0020: return 32;
    case 0x0023: return 222;
    case 0x0027: return 192;
    case 0x002c: return 188;
    case 0x002d: return 189;
    case 0x002e: return 190;
    case 0x002f: return 191;
    case 0x003b: return 186;
    case 0x003d: return 187;
    case 0x005b: return 219;
    case 0x005c: return 220;
    case 0x005d: return 221;
    case 0x0060: return 223;
    case 0xfe03: return 165;
    case 0xff08: return 8;
    case 0xff09: return 9;
    case 0xff0d: return 13;
    case 0xff13: return 19;
    case 0xff1b: return 27;
    case 0xff50: return 36;
    case 0xff51: return 37;
    case 0xff52: return 38;
    case 0xff53: return 39;
    case 0xff54: return 40;
    case 0xff55: return 33;
    case 0xff56: return 34;
    case 0xff57: return 35;
    case 0xff63: return 45;
    case 0xff67: return 93;
    case 0xff95: return 103;
    case 0xff96: return 100;
    case 0xff97: return 104;
    case 0xff98: return 102;
    case 0xff99: return 98;
    case 0xff9a: return 105;
    case 0xff9b: return 99;
    case 0xff9c: return 97;
    case 0xff9d: return 101;
    case 0xff9e: return 96;
    case 0xff9f: return 110;
    case 0xffaa: return 106;
    case 0xffab: return 107;
    case 0xffad: return 109;
    case 0xffae: return 110;
    case 0xffaf: return 111;
    case 0xffc8: return 128;
    case 0xffc9: return 129;
    case 0xffe1: return 160;
    case 0xffe2: return 161;
    case 0xffe3: return 162;
    case 0xffe4: return 163;
    case 0xffe5: return 20;
    case 0xffe9: return 164;
    case 0xffea: return 165;
    case 0xffeb: return 91;
    case 0xffec: return 92;
    case 0xffff: return 46;
    default: break;
    }
    if (keysym >= 0xffb0 && keysym <= 0xffb9) return 96 + int32_t(keysym - 0xffb0);
    if (keysym >= 0xffbe && keysym <= 0xffc7) return 112 + int32_t(keysym - 0xffbe);
    // toupper is only defined for unsigned-char values; a negative character stays outside
    // 0..255, so the key operations ignore it.
    if (ch < 0) return ch;
    return std::toupper(static_cast<unsigned char>(ch));
}

void KeyDownKeysym(uint32_t keysym, int8_t ch) { KeyDown(KeysymToVirtualKey(keysym, ch)); }
void KeyUpKeysym(uint32_t keysym, int8_t ch) { KeyUp(KeysymToVirtualKey(keysym, ch)); }

void KeyDown(int32_t code)
{
    code = MapKey(code);
    if (!KeyInRange(code)) return;
    PendingInput& p = g_PendingInput;
    if (p.keyboardKey != p.previousKey) p.previousKey = p.keyboardKey;
    p.keyboardLastKey = code;
    p.keyboardKey = code;
    if (p.keyDown[code] != 1) p.keyPressed[code] = 1;
    p.keyDown[code] = 1;
}

void KeyUp(int32_t code)
{
    code = MapKey(code);
    if (!KeyInRange(code)) return;
    PendingInput& p = g_PendingInput;
    if (p.keyboardKey == code) {
        int32_t prev = p.previousKey;
        p.keyboardKey = (prev != code && KeyInRange(prev) && p.keyDown[prev]) ? prev : 0;
    }
    p.keyDown[code] = 0;
    p.keyPressed[code] = 0;
    p.keyReleased[code] = 1;
}

// One typed character into the pending text: backspace removes, control characters are dropped.
void AddKeyboardChar(int32_t ch)
{
    PendingInput& p = g_PendingInput;
    int32_t low = ch & 0xFF;
    if (low != 0) p.keyboardLastChar = ch;
    if (p.keyboardStringLength >= kKeyboardStringMax - 1) {
        p.keyboardString[0] = p.keyboardString[p.keyboardStringLength - 1];
        p.keyboardStringLength = 1;
    }
    if (low == VK_BACKSPACE) {
        if (p.keyboardStringLength > 0) --p.keyboardStringLength;
    } else if (low >= 32) {
        p.keyboardString[p.keyboardStringLength++] = ch;
    }
    p.keyboardString[p.keyboardStringLength] = 0;
}

void MouseButtonDown(int32_t button)
{
    PendingInput& p = g_PendingInput;
    if (button == 4) {
        p.wheelUp = 1;
        return;
    }
    if (button == 5) {
        p.wheelDown = 1;
        return;
    }
    if (!ButtonInRange(button)) return;
    p.mouseLastButton = button;
    p.mouseButton = button;
    if (!p.mouseDown[button - 1]) p.mousePressed[button - 1] = 1;
    p.mouseDown[button - 1] = 1;
}

void MouseButtonUp(int32_t button)
{
    if (!ButtonInRange(button)) return;
    PendingInput& p = g_PendingInput;
    p.mouseButton = 0;
    p.mouseDown[button - 1] = 0;
    p.mousePressed[button - 1] = 0;
    p.mouseReleased[button - 1] = 1;
}

// ---- queries and setters

bool IsKeyDown(int32_t code) { return KeyInRange(code) && g_InputFrame.keyDown[code]; }
bool IsKeyPressed(int32_t code) { return KeyInRange(code) && g_InputFrame.keyPressed[code]; }
bool IsKeyReleased(int32_t code) { return KeyInRange(code) && g_InputFrame.keyReleased[code]; }

void ClearKey(int32_t code)
{
    if (!KeyInRange(code)) return;
    g_InputFrame.keyDown[code] = g_InputFrame.keyPressed[code] = g_InputFrame.keyReleased[code] = 0;
    g_PendingInput.keyDown[code] = g_PendingInput.keyPressed[code] = g_PendingInput.keyReleased[code] = 0;
}

int32_t GetKeyboardLastChar() { return g_InputFrame.keyboardLastChar; }

void SetKeyboardLastChar(int32_t ch)
{
    g_InputFrame.keyboardLastChar = ch;
    g_PendingInput.keyboardLastChar = ch;
}

const char* GetKeyboardString()
{
    char* out = s_keyboardStringUtf8;
    for (int32_t i = 0; i < kKeyboardStringMax && g_InputFrame.keyboardString[i] != 0; ++i) {
        int32_t c = g_InputFrame.keyboardString[i];
        // A code point no UTF-8 sequence holds is written as the replacement character.
        uint32_t cp = (c < 0 || c > 0x10FFFF) ? kUtf8TruncatedChar : static_cast<uint32_t>(c);
        EncodeUtf8Char(&out, cp);
    }
    *out = 0;
    return s_keyboardStringUtf8;
}

void SetKeyboardString(const char* text)
{
    int32_t n = 0;
    if (text) {
        const char* p = text;
        while (n < kKeyboardStringMax && *p) g_InputFrame.keyboardString[n++] = static_cast<int32_t>(DecodeUtf8Char(&p));
    }
    g_InputFrame.keyboardString[n] = 0;
    std::memcpy(g_PendingInput.keyboardString, g_InputFrame.keyboardString, sizeof g_PendingInput.keyboardString);
    g_PendingInput.keyboardStringLength = n;
}

int32_t GetKeyboardLastKey() { return g_InputFrame.keyboardLastKey; }

void SetKeyboardLastKey(int32_t code)
{
    g_InputFrame.keyboardLastKey = code;
    g_PendingInput.keyboardLastKey = code;
    g_PendingInput.keyboardKey = 0;
}

int32_t GetKeyboardKey() { return g_InputFrame.keyboardKey; }

void SetKeyboardKey(int32_t code)
{
    if (KeyInRange(code)) g_InputFrame.keyboardKey = code;
}

int32_t GetMouseLastButton(int32_t device) { return DeviceInRange(device) ? g_InputFrame.mouseLastButton[device] : 0; }

void SetMouseLastButton(int32_t button, int32_t device)
{
    if (DeviceInRange(device) && ButtonInRange(button)) g_InputFrame.mouseLastButton[device] = button;
}

int32_t GetMouseButton(int32_t device) { return DeviceInRange(device) ? g_InputFrame.mouseButton[device] : 0; }

void SetMouseButton(int32_t button, int32_t device)
{
    if (DeviceInRange(device) && ButtonInRange(button)) g_InputFrame.mouseButton[device] = button;
}

bool IsMouseButtonDown(int32_t button, int32_t device)
{
    return ButtonInRange(button) && DeviceInRange(device) && g_InputFrame.mouseDown[device][button - 1];
}

bool IsMouseButtonPressed(int32_t button, int32_t device)
{
    return ButtonInRange(button) && DeviceInRange(device) && g_InputFrame.mousePressed[device][button - 1];
}

bool IsMouseButtonReleased(int32_t button, int32_t device)
{
    return ButtonInRange(button) && DeviceInRange(device) && g_InputFrame.mouseReleased[device][button - 1];
}

bool IsMouseWheelUp(int32_t device) { return DeviceInRange(device) && g_InputFrame.wheelUp[device]; }
bool IsMouseWheelDown(int32_t device) { return DeviceInRange(device) && g_InputFrame.wheelDown[device]; }

void ClearMouseButtonState(int32_t button, int32_t device)
{
    if (!ButtonInRange(button) || !DeviceInRange(device)) return;
    int32_t b = button - 1;
    g_InputFrame.mouseDown[device][b] = g_InputFrame.mousePressed[device][b] = g_InputFrame.mouseReleased[device][b] = 0;
    if (device == 0) g_PendingInput.mouseDown[b] = g_PendingInput.mousePressed[b] = g_PendingInput.mouseReleased[b] = 0;
}

int32_t GetKeyMap(int32_t code) { return MapKey(code); }

void SetKeyMap(int32_t code, int32_t mapped)
{
    if (KeyInRange(code)) s_keyMap[code] = mapped;
}

void ResetKeyMap()
{
    for (int32_t i = 0; i < kKeyCount; ++i) s_keyMap[i] = i;
}

// ---- seldom-used helpers

void ToggleVMExecution(bool wasDown, bool isDown)
{
    if (wasDown || !isDown) return;
    g_ProcessConsole.Output(g_CodeExecutionEnabled ? "VM DISABLED\n" : "VM ENABLED\n");
    g_CodeExecutionEnabled = !g_CodeExecutionEnabled;
}

int32_t MapGamepadButtonConstant(int32_t value)
{
    static const int32_t kMap[16] = {0, 1, 2, 3, 4, 5, 0x5002, 0x5005, 6, 7, 9, 10, 0x3007, 0x1007, 0x3006, 0x1006};
    return (value >= 32769 && value <= 32784) ? kMap[value - 32769] : value;
}

int32_t MapGamepadAxisConstant(int32_t value)
{
    static const int32_t kMap[4] = {0, 1, 3, 4};
    return (value >= 32785 && value <= 32788) ? kMap[value - 32785] : value;
}

// ---- recording

void PackInputFrame(const InputFrame& f, uint8_t* out)
{
    uint8_t* p = out;
    PutI32(p, f.keyboardLastChar);
    for (int32_t c : f.keyboardString) PutI32(p, c);
    PutI32(p, f.keyboardLastKey);
    PutI32(p, f.keyboardKey);
    PutBytes(p, f.keyDown, sizeof f.keyDown);
    PutBytes(p, f.keyReleased, sizeof f.keyReleased);
    PutBytes(p, f.keyPressed, sizeof f.keyPressed);
    for (int32_t v : f.mouseLastButton) PutI32(p, v);
    for (int32_t v : f.mouseButton) PutI32(p, v);
    PutBytes(p, f.mouseDown, sizeof f.mouseDown);
    PutBytes(p, f.mouseReleased, sizeof f.mouseReleased);
    PutBytes(p, f.mousePressed, sizeof f.mousePressed);
    PutBytes(p, f.wheelUp, sizeof f.wheelUp);
    PutBytes(p, f.wheelDown, sizeof f.wheelDown);
    PutBytes(p, f.reserved, sizeof f.reserved);
    PutI32(p, f.pointerX);
    PutI32(p, f.pointerY);
}

void UnpackInputFrame(const uint8_t* in, InputFrame* f)
{
    const uint8_t* p = in;
    f->keyboardLastChar = GetI32(p);
    for (int32_t& c : f->keyboardString) c = GetI32(p);
    f->keyboardString[kKeyboardStringMax] = 0;   // a damaged record still ends the text
    f->keyboardLastKey = GetI32(p);
    f->keyboardKey = GetI32(p);
    GetBytes(p, f->keyDown, sizeof f->keyDown);
    GetBytes(p, f->keyReleased, sizeof f->keyReleased);
    GetBytes(p, f->keyPressed, sizeof f->keyPressed);
    for (int32_t& v : f->mouseLastButton) v = GetI32(p);
    for (int32_t& v : f->mouseButton) v = GetI32(p);
    GetBytes(p, f->mouseDown, sizeof f->mouseDown);
    GetBytes(p, f->mouseReleased, sizeof f->mouseReleased);
    GetBytes(p, f->mousePressed, sizeof f->mousePressed);
    GetBytes(p, f->wheelUp, sizeof f->wheelUp);
    GetBytes(p, f->wheelDown, sizeof f->wheelDown);
    GetBytes(p, f->reserved, sizeof f->reserved);
    f->pointerX = GetI32(p);
    f->pointerY = GetI32(p);
}

// Appends this frame's input to the recording and flushes it; a short write is a failure.
InputFrameResult WriteInputFrame()
{
    if (!s_inputFile || !s_recording) return InputFrameResult::NoFile;
    uint8_t record[kInputFrameRecordSize];
    PackInputFrame(g_InputFrame, record);
    size_t written = fwrite(record, 1, sizeof record, s_inputFile);
    if (written != sizeof record || fflush(s_inputFile) != 0) {
        if (!s_inputFileFailed) g_ProcessConsole.Output("Input recording: unable to write frame\n");
        s_inputFileFailed = true;
        return InputFrameResult::Failed;
    }
    return InputFrameResult::Done;
}

// Reads the next recorded frame into this frame's state. A frame cut short by the end of the
// file is dropped whole and ends the playback; so does a clean end of the file.
InputFrameResult ReadInputFrame()
{
    if (!s_inputFile || !s_playback || s_playbackEnded) return InputFrameResult::NoFile;
    uint8_t record[kInputFrameRecordSize];
    size_t got = fread(record, 1, sizeof record, s_inputFile);
    if (got != sizeof record) {
        s_playbackEnded = true;
        if (got == 0 && feof(s_inputFile)) return InputFrameResult::Ended;
        if (!s_inputFileFailed) g_ProcessConsole.Output("Input playback: recorded frame cut short\n");
        s_inputFileFailed = true;
        return InputFrameResult::Failed;
    }
    UnpackInputFrame(record, &g_InputFrame);
    return InputFrameResult::Done;
}

bool IsInputFileOpen() { return s_inputFile != nullptr; }
bool IsRecordingInput() { return s_recording; }
bool IsPlayingBackInput() { return s_playback; }
bool InputFileFailed() { return s_inputFileFailed; }
