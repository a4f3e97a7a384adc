// Options chunk layouts (old and new), the name/value pairs and the "Linux" ini section.
#include "Files/Run/Run_Options.h"

#include "Files/Code/Code_ErrorReport.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Files/Support/Support_Ini.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

OptionValues g_Options;
OptionSettings g_OptionSettings;
int32_t g_OptionsHeaderVersion = 0;

namespace {

constexpr uint32_t kNewHeaderBytes = 64;
constexpr uint32_t kOldHeaderBytes = 144;

void FreePairs()
{
    for (int32_t i = 0; i < g_Options.pairCount; ++i) {
        MEM_FREE(g_Options.pairNames[i]);
        MEM_FREE(g_Options.pairValues[i]);
    }
    MEM_FREE(g_Options.pairNames);
    MEM_FREE(g_Options.pairValues);
    g_Options.pairNames = g_Options.pairValues = nullptr;
    g_Options.pairCount = 0;
}

// Where the pair count sits and where the pairs start, by layout.
void PairArea(const uint8_t* payload, uint32_t* countAt, uint32_t* pairsAt)
{
    const bool newLayout = ReadI32(payload) < 0;
    *countAt = newLayout ? 60 : 140;
    *pairsAt = newLayout ? 64 : 144;
}

const char* TextAt(const ImageBounds& image, uint32_t offset) { return reinterpret_cast<const char*>(image.Base() + offset); }

std::string Describe(const char* format, uint64_t a, uint64_t b)
{
    char text[160];
    snprintf(text, sizeof text, format, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    return text;
}

void ReadNewLayout(const uint8_t* p)
{
    uint64_t f;
    memcpy(&f, p + 8, sizeof f);
    auto bit = [f](int n) { return ((f >> n) & 1) != 0; };
    OptionValues& o = g_Options;
    o.startFullscreen = bit(0);
    o.switchA = bit(1);
    o.audioGroups = bit(2);
    o.switchB = bit(3);
    o.showCursor = bit(4);
    o.switchC = bit(5);
    o.switchD = bit(6);
    o.displayModeTest = bit(7);
    o.switchE = bit(8);
    for (int i = 0; i < 6; ++i) o.sixSwitches[i] = bit(9 + i);
    o.switchF = bit(15);
    o.switchG = bit(16);
    o.switchH = bit(17);
    o.switchI = bit(18);
    o.switchL = bit(20);
    o.everyErrorFatal = bit(21);
    o.unsetVariableValue = bit(22);
    o.switchM = bit(23);
    o.switchJ = bit(24);
    o.switchK = bit(25);
    o.fileSandboxOff = bit(28);
    o.numberA = ReadI32(p + 16);
    o.windowColour = ReadU32(p + 20);
    o.numberB = ReadI32(p + 24);
    o.numberC = ReadI32(p + 28);
    o.numberD = ReadI32(p + 32);
    o.numberE = ReadI32(p + 36);
    o.numberF = ReadI32(p + 40);
    o.numberG = ReadI32(p + 56) != 0 ? 1 : 0;
}

void ReadOldLayout(const uint8_t* p)
{
    auto on = [p](uint32_t at) { return ReadI32(p + at) != 0; };
    OptionValues& o = g_Options;
    o.startFullscreen = on(0);
    o.switchA = on(4);
    o.audioGroups = on(8);
    o.switchB = on(12);
    o.showCursor = on(16);
    o.numberA = ReadI32(p + 20);
    o.switchC = on(24);
    o.switchD = on(28);
    o.windowColour = ReadU32(p + 32);
    o.displayModeTest = on(36);
    o.numberB = ReadI32(p + 40);
    o.numberC = ReadI32(p + 44);
    o.numberD = ReadI32(p + 48);
    o.switchE = on(52);
    o.numberE = ReadI32(p + 56);
    for (int i = 0; i < 6; ++i) o.sixSwitches[i] = on(60 + 4 * static_cast<uint32_t>(i));
    o.numberF = ReadI32(p + 84);
    o.switchF = on(88);
    o.switchG = on(92);
    o.switchH = on(108);
    o.numberG = on(112) ? 1 : 0;
    o.switchI = on(116);
    o.switchL = on(124);
    o.everyErrorFatal = on(128);
    o.unsetVariableValue = on(132);
    if (g_OptionsHeaderVersion >= 5) o.switchM = on(136);
    o.switchJ = o.switchK = false;
}

// "True", "False", else the base-10 integer value (non-zero is true).
bool IniBool(const char* text)
{
    if (strcmp(text, "True") == 0) return true;
    if (strcmp(text, "False") == 0) return false;
    return strtol(text, nullptr, 10) != 0;
}

} // namespace

void ResetOptions()
{
    FreePairs();
    const OptionValues defaults;
    OptionValues& o = g_Options;
    // Initial values survive the reset.
    const bool audioGroups = o.audioGroups, j = o.switchJ, k = o.switchK, m = o.switchM, sandbox = o.fileSandboxOff;
    const char* nameText = o.nameText;
    o = defaults;
    o.audioGroups = audioGroups;
    o.switchJ = j;
    o.switchK = k;
    o.switchM = m;
    o.fileSandboxOff = sandbox;
    o.nameText = nameText;
    g_EveryErrorIsFatal = false;
    g_ErrorsShown = true;
}

bool ValidateOptionsChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error)
{
    if (length < 4) {
        *error = Describe("options chunk too short: %llu bytes, at least %llu needed", length, 4);
        return false;
    }
    const bool newLayout = ReadI32(payload) < 0;
    if (newLayout) {
        if (length < 8) {
            *error = Describe("options chunk too short: %llu bytes, at least %llu needed", length, 8);
            return false;
        }
        if (ReadI32(payload + 4) != 2) return true;
    }
    const uint32_t fixed = newLayout ? kNewHeaderBytes : kOldHeaderBytes;
    if (length < fixed) {
        *error = Describe("options chunk too short: %llu bytes, %llu needed", length, fixed);
        return false;
    }
    const uint32_t nameText = ReadU32(payload + (newLayout ? 52 : 104));
    if (nameText && !image.IsString(nameText)) {
        *error = Describe("options name text offset %llu outside the file (%llu bytes)", nameText, image.Size());
        return false;
    }
    uint32_t countAt, pairsAt;
    PairArea(payload, &countAt, &pairsAt);
    const int32_t count = ReadI32(payload + countAt);
    if (count < 0 || (length - pairsAt) / 8 < static_cast<uint32_t>(count)) {
        *error = Describe("options pair count %llu runs past the chunk (%llu bytes)", static_cast<uint32_t>(count), length);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* pair = payload + pairsAt + 8 * static_cast<size_t>(i);
        for (int side = 0; side < 2; ++side) {
            const uint32_t at = ReadU32(pair + 4 * side);
            if (at == 0 || !image.IsString(at)) {
                *error = Describe("options pair %llu names a text outside the file (offset %llu)", static_cast<uint32_t>(i), at);
                return false;
            }
        }
    }
    return true;
}

// Switches and numbers of the layout in use, then two passes over the pairs: the runner
// settings first, then every other pair copied into the kept arrays.
bool ReadOptionsChunk(const uint8_t* payload, uint32_t /*length*/, const ImageBounds& image)
{
    const bool newLayout = ReadI32(payload) < 0;
    if (newLayout && ReadI32(payload + 4) != 2) return false;
    if (newLayout) ReadNewLayout(payload);
    else ReadOldLayout(payload);
    if (g_CommandLine.inAWindow) g_Options.startFullscreen = false;
    g_EveryErrorIsFatal = g_Options.everyErrorFatal;
    const uint32_t nameText = ReadU32(payload + (newLayout ? 52 : 104));
    g_Options.nameText = nameText ? TextAt(image, nameText) : nullptr;

    uint32_t countAt, pairsAt;
    PairArea(payload, &countAt, &pairsAt);
    const int32_t count = ReadI32(payload + countAt);
    auto pairText = [&](int32_t i, int side) { return TextAt(image, ReadU32(payload + pairsAt + 8 * static_cast<size_t>(i) + 4 * side)); };

    int32_t kept = count;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = pairText(i, 0);
        if (strcmp(name, "@@SleepMargin") == 0) {
            g_CommandLine.sleepMargin = static_cast<int32_t>(strtol(pairText(i, 1), nullptr, 10));
            --kept;
        } else if (strcmp(name, "@@DrawColour") == 0) {
            const uint32_t colour = static_cast<uint32_t>(strtoul(pairText(i, 1), nullptr, 0));
            g_OptionSettings.drawColour = g_OptionSettings.defaultDrawColour = colour;
            g_OptionSettings.drawColourSet = true;
            SetDefaultDrawColour(colour);
            --kept;
        }
    }

    FreePairs();
    if (kept > 0) {
        g_Options.pairNames = static_cast<char**>(MEM_ALLOC_CLEAR(sizeof(char*) * static_cast<size_t>(kept)));
        g_Options.pairValues = static_cast<char**>(MEM_ALLOC_CLEAR(sizeof(char*) * static_cast<size_t>(kept)));
    }
    for (int32_t i = 0; i < count; ++i) {
        const char* name = pairText(i, 0);
        const char* value = pairText(i, 1);
        if (strcmp(name, "@@SleepMargin") == 0 || strcmp(name, "@@DrawColour") == 0) continue;
        const int32_t at = g_Options.pairCount++;
        g_Options.pairNames[at] = DuplicateString(name);
        g_Options.pairValues[at] = DuplicateString(value);
        if (strcmp(name, "VersionMajor") == 0) g_OptionSettings.versionMajor = static_cast<int32_t>(strtol(value, nullptr, 10));
        else if (strcmp(name, "VersionMinor") == 0) g_OptionSettings.versionMinor = static_cast<int32_t>(strtol(value, nullptr, 10));
    }
    return true;
}

// Missing keys leave their values as they are.
void ReadLinuxIniOptions(const CIniFile& ini)
{
    const char* section = "Linux";
    OptionSettings& s = g_OptionSettings;
    if (const char* v = ini.ReadString(section, "DisplayName")) {
        s.displayName = v;
        g_ProcessConsole.Output("INI DisplayName=%s\n", v);
    }
    if (const char* v = ini.ReadString(section, "OrientLandscape")) s.orientLandscape = IniBool(v);
    if (const char* v = ini.ReadString(section, "OrientLandscapeFlipped")) s.orientLandscapeFlipped = IniBool(v);
    if (const char* v = ini.ReadString(section, "OrientPortrait")) s.orientPortrait = IniBool(v);
    if (const char* v = ini.ReadString(section, "OrientPortraitFlipped")) s.orientPortraitFlipped = IniBool(v);
    // "Debug" acts as -debug; zero clears only the debug flag.
    if (const char* v = ini.ReadString(section, "Debug")) {
        if (strtol(v, nullptr, 10) != 0) {
            g_CommandLine.debug = true;
            g_CommandLine.debugFlags = kDebugFlagDebugger;
            if (g_InstallPhysicsAssertHandler) g_InstallPhysicsAssertHandler();
        } else {
            g_CommandLine.debug = false;
        }
    }
    if (const char* v = ini.ReadString(section, "Trace")) g_CommandLine.scriptTrace = strtol(v, nullptr, 10) != 0;
}
