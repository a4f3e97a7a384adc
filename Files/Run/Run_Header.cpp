// The general header chunk: bound checks, the dispatcher's read and the pre-scan.
#include "Files/Room/Room_Table.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Startup.h"

#include "Files/Javascript/JS_Runtime.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Support/Linux/Support_FileM.h"
#include "Files/Support/Support_Various.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"

#include <cstdio>
#include <cstring>

GameHeader g_GameHeader;
HeaderScanState g_HeaderScan;
bool LayerSystemOn = false;

namespace {

// Payload bytes the fixed fields of header version v occupy (before the room order).
uint32_t FixedFieldsEnd(uint8_t v)
{
    if (v >= 14) return 128;
    if (v >= 13) return 124;
    if (v >= 12) return 120;
    if (v > 10) return 112;
    if (v >= 10) return 104;
    if (v >= 8) return 72;
    return 48;
}

std::string Describe(const char* format, uint64_t a, uint64_t b)
{
    char text[160];
    snprintf(text, sizeof text, format, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    return text;
}

std::string TextAt(const ImageBounds& image, uint32_t offset)
{
    return std::string(reinterpret_cast<const char*>(image.Base() + offset));
}

uint32_t OptionFlagsAsRead(const uint8_t* payload)
{
    uint32_t flags = ReadU32(payload + 68);
    if (g_CommandLine.inAWindow) flags &= ~HEADER_FLAG_FULLSCREEN;
    return flags;
}

// The fields both passes read: names, ids, header mode, Steam switch, the version-dependent
// words, window size and option flags.
void ReadHeaderIdentity(const uint8_t* payload, uint32_t length, const ImageBounds& image)
{
    GameHeader& h = g_GameHeader;
    h.payload = payload;
    h.debugOff = payload[0];
    h.version = payload[1];
    const uint8_t v = h.version;
    const uint32_t config = ReadU32(payload + 8);
    h.configName = config ? TextAt(image, config) : "Default";
    h.gameName = TextAt(image, ReadU32(payload + 40));
    h.gameId = ReadI32(payload + 20);
    // The mode and Steam bits are taken in every version, when the chunk reaches that far.
    const uint32_t modeFlags = length >= 72 ? ReadU32(payload + 68) : 0;
    h.headerMode = HeaderModeFromFlags(modeFlags, h.headerMode);
    if (modeFlags & HEADER_FLAG_STEAM) h.steamSwitch = true;
    h.value112 = -1;
    if (v >= 10) {
        const uint32_t display = ReadU32(payload + 100);
        if ((h.headerMode == 2 || h.headerMode == 3) && display) h.displayName = TextAt(image, display);
        if (v > 10) {
            memcpy(&h.value104, payload + 104, 8);
            if (v >= 12) memcpy(&h.value112, payload + 112, 8);
        }
        if (v >= 13) h.steamAppId = ReadI32(payload + 120);
        if (v >= 14) h.debuggerPort = ReadI32(payload + 124);
    }
    h.majorVersion = ReadI32(payload + 44);
    if (v >= 8) {
        h.windowWidth = ReadI32(payload + 60);
        h.windowHeight = ReadI32(payload + 64);
        h.optionFlags = OptionFlagsAsRead(payload);
        h.objectRuntime = (h.optionFlags & HEADER_FLAG_OBJECT_RUNTIME) != 0;
    }
    LayerSystemOn = h.majorVersion > 1;
    SetGameDataMajorVersion2(LayerSystemOn);
}

} // namespace

uint32_t HeaderRoomOrderOffset(uint8_t version)
{
    if (version < 8) return 44;
    if (version < 10) return 100;
    if (version == 10) return 104;
    if (version == 11) return 112;
    if (version == 12) return 120;
    if (version == 13) return 124;
    return 128;
}

// 0x200 and 0x400 together give 4; otherwise 0x200 wins over 0x400, then 0x800.
int32_t HeaderModeFromFlags(uint32_t flags, int32_t current)
{
    const bool a = flags & HEADER_FLAG_MODE_1, b = flags & HEADER_FLAG_MODE_2;
    if (a && b) return 4;
    if (a) return 1;
    if (b) return 2;
    if (flags & HEADER_FLAG_MODE_3) return 3;
    return current;
}

// The fixed fields of the version, the room order with its count, the game speed, and the
// three name strings must all lie inside the chunk or the file.
bool ValidateGeneralChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error)
{
    if (length < 48) {
        *error = Describe("general header too short: %llu bytes, at least %llu needed", length, 48);
        return false;
    }
    const uint8_t v = payload[1];
    const uint64_t fixed = FixedFieldsEnd(v);
    if (length < fixed) {
        *error = Describe("general header too short for its version: %llu bytes, %llu needed", length, fixed);
        return false;
    }
    const uint32_t r = HeaderRoomOrderOffset(v);
    if (length < static_cast<uint64_t>(r) + 4) {
        *error = Describe("general header too short for its room order: %llu bytes, %llu needed", length, r + 4);
        return false;
    }
    const int32_t rooms = ReadI32(payload + r);
    uint64_t need = static_cast<uint64_t>(r) + 4 + 4 * static_cast<uint64_t>(rooms < 0 ? 0 : rooms);
    if (rooms < 0 || length < need) {
        *error = Describe("room order of %llu rooms runs past the general header (%llu bytes)", static_cast<uint32_t>(rooms), length);
        return false;
    }
    if (v >= 14 && ReadI32(payload + 44) > 1 && length < need + 44) {
        *error = Describe("general header too short for its game speed: %llu bytes, %llu needed", length, need + 44);
        return false;
    }
    const uint32_t config = ReadU32(payload + 8);
    if (config && !image.IsString(config)) {
        *error = Describe("configuration name offset %llu outside the file (%llu bytes)", config, image.Size());
        return false;
    }
    const uint32_t name = ReadU32(payload + 40);
    if (!name || !image.IsString(name)) {
        *error = Describe("game name offset %llu outside the file (%llu bytes)", name, image.Size());
        return false;
    }
    if (v >= 10) {
        const uint32_t display = ReadU32(payload + 100);
        if (display && !image.IsString(display)) {
            *error = Describe("display name offset %llu outside the file (%llu bytes)", display, image.Size());
            return false;
        }
    }
    return true;
}

// The identity fields again, then the instance and tile id counters, the room order, the
// object runtime and, for version 14 with major version 2 or later, the game speed.
bool ReadGeneralChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image)
{
    GameHeader& h = g_GameHeader;
    ReadHeaderIdentity(payload, length, image);
    memcpy(h.guid, payload + 24, sizeof h.guid);
    h.lastInstanceId = ReadI32(payload + 12);
    h.lastTileId = ReadI32(payload + 16);
    LastInstanceId = h.lastInstanceId;

    const uint32_t r = HeaderRoomOrderOffset(h.version);
    const int32_t rooms = ReadI32(payload + r);
    h.roomOrder.resize(static_cast<size_t>(rooms));
    for (int32_t i = 0; i < rooms; ++i) h.roomOrder[static_cast<size_t>(i)] = ReadI32(payload + r + 4 + 4 * static_cast<size_t>(i));
    Room_SetOrder(h.roomOrder.data(), rooms);
    Room_SetLastTileId(h.lastTileId);
    h.read = true;

    if (h.objectRuntime) g_JSRuntimeEnabled = true;
    if (h.version >= 14 && h.majorVersion > 1) {
        h.gameSpeed = ReadF32(payload + r + 44 + 4 * static_cast<size_t>(rooms));
        GameClock.SetFrameRate(h.gameSpeed);
    } else {
        h.gameSpeed = 0.0f;
    }
    return true;
}

// A damaged container or header stops the pre-scan before anything is taken from it.
bool GetHeaderInformation(const uint8_t* image, size_t size)
{
    std::string error;
    if (!image || size < 9 || !ValidateContainer(image, size, &error)) return false;
    const ImageBounds bounds(image, size);
    bool ok = true;
    WalkChunks(image, size, [&](const ChunkView& c) {
        if (c.length == 0) return true;
        if (c.tag == ChunkTag("GEN7") || c.tag == ChunkTag("GEN8") || c.tag == ChunkTag("GENL")) {
            g_TraceConsole->Output("Get Header Information\n");
            if (!ValidateGeneralChunk(c.payload, c.length, bounds, &error)) {
                ok = false;
                return false;
            }
            ReadHeaderIdentity(c.payload, c.length, bounds);
            g_HeaderScan.newLayout = g_GameHeader.version > 14;
            g_HeaderScan.formatNumber = DATA_FORMAT_CURRENT;
            g_TraceConsole->Output("InitKSLFunctions\n");
            RegisterBuiltinFamilies();
        } else if (c.tag == ChunkTag("CODE")) {
            g_TraceConsole->Output("Code_Load()\n");
            g_HeaderScan.codeChunkPresent = true;
        } else if (c.tag == ChunkTag("STRG")) {
            g_TraceConsole->Output("ID_STRG\n");
            const uint32_t count = ReadU32(c.payload);
            if (c.length < 4 || (c.length - 4) / 4 < count) {
                ok = false;
                return false;
            }
            // Each entry: u32 length, the text, a NUL.
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t at = ReadU32(c.payload + 4 + 4 * static_cast<size_t>(i));
                if (!bounds.Has(at, 4) || !bounds.Has(static_cast<uint64_t>(at) + 4, static_cast<uint64_t>(ReadU32(image + at)) + 1) ||
                    image[static_cast<uint64_t>(at) + 4 + ReadU32(image + at)] != 0) {
                    ok = false;
                    return false;
                }
            }
            g_HeaderScan.stringOffsets = c.payload + 4;
            g_HeaderScan.stringCount = count;
        }
        return true;
    });
    return ok;
}

void ResetHeader()
{
    g_GameHeader = GameHeader {};
    g_HeaderScan = HeaderScanState {};
    LayerSystemOn = false;
    SetGameDataMajorVersion2(false);
}
