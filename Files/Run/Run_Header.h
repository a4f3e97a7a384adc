// The general header chunk (GEN8, GEN7, GENL): header values kept for the run and the pre-scan.
#ifndef RUNNER_RUN_RUN_HEADER_H
#define RUNNER_RUN_RUN_HEADER_H

#include <cstdint>
#include <string>
#include <vector>

class ImageBounds;

// Option flag bits of the header word at 68.
constexpr uint32_t HEADER_FLAG_FULLSCREEN = 0x1;
constexpr uint32_t HEADER_FLAG_VSYNC = 0x2;
constexpr uint32_t HEADER_FLAG_RESIZABLE = 0x40;
constexpr uint32_t HEADER_FLAG_F11_FULLSCREEN = 0x80;
constexpr uint32_t HEADER_FLAG_MODE_1 = 0x200;
constexpr uint32_t HEADER_FLAG_MODE_2 = 0x400;
constexpr uint32_t HEADER_FLAG_MODE_3 = 0x800;
constexpr uint32_t HEADER_FLAG_STEAM = 0x1000;
constexpr uint32_t HEADER_FLAG_OBJECT_RUNTIME = 0x8000;

// Data-file format numbers: 800 from the pre-scan, 700 after a GEN7 or GENL chunk.
constexpr int32_t DATA_FORMAT_CURRENT = 800;
constexpr int32_t DATA_FORMAT_OLD = 700;

// Header values kept for the run.
struct GameHeader {
    const uint8_t* payload = nullptr;   // inside the data-file image
    uint8_t debugOff = 0;               // bit 0: built without debugging
    uint8_t version = 0;                // V
    std::string configName = "Default";
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    int32_t gameId = 0;
    uint8_t guid[16] = {};
    std::string gameName;
    int32_t majorVersion = 0;           // the word at 44 (read in every version)
    int32_t windowWidth = 1024;
    int32_t windowHeight = 768;
    uint32_t optionFlags = 0;
    int32_t headerMode = 0;
    bool steamSwitch = false;
    bool objectRuntime = false;         // option flag bit 15
    std::string displayName;
    int64_t value104 = 0;
    int64_t value112 = -1;
    int32_t steamAppId = 0;
    int32_t debuggerPort = 0;
    std::vector<int32_t> roomOrder;
    float gameSpeed = 0.0f;             // 0 when the header carries none
    bool read = false;                  // ReadGeneralChunk has run
};

// Loader values set beside the header.
struct HeaderScanState {
    int32_t formatNumber = DATA_FORMAT_CURRENT;
    bool newLayout = false;             // V > 14: new CODE, VARI and FUNC layouts
    bool codeChunkPresent = false;
    const uint8_t* stringOffsets = nullptr;   // STRG payload + 4
    uint32_t stringCount = 0;
};

extern GameHeader g_GameHeader;
extern HeaderScanState g_HeaderScan;
// On when the data's major version is 2 or later.
extern bool LayerSystemOn;

// Where the room order count sits for header version v.
uint32_t HeaderRoomOrderOffset(uint8_t version);
// The header mode the option flags select; current when none of the three bits is set.
int32_t HeaderModeFromFlags(uint32_t flags, int32_t current);

// Checks that every field and string the header readers follow lies inside the chunk and the
// file; on damage answers false with the reason in *error.
bool ValidateGeneralChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error);
// Reads the header with the room order and the game speed (dispatcher pass). The payload
// must have passed ValidateGeneralChunk.
bool ReadGeneralChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image);
// The pre-scan before the window exists: header, CODE presence, string table. Reads nothing
// from a damaged container or header (answers false then).
bool GetHeaderInformation(const uint8_t* image, size_t size);
// Back to the values of a process that read no header.
void ResetHeader();

#endif
