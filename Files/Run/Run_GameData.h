// The game data file container: the loaded image, its bound checks, the chunk walk and dispatch.
#ifndef RUNNER_RUN_RUN_GAMEDATA_H
#define RUNNER_RUN_RUN_GAMEDATA_H

#include "Files/Code/Code_CodeObject.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct CompiledCodeLink;

// Bounds of the loaded image: every offset a reader follows is checked against it.
class ImageBounds {
public:
    ImageBounds(const uint8_t* base, size_t size) : m_base(base), m_size(size) {}
    const uint8_t* Base() const { return m_base; }
    size_t Size() const { return m_size; }
    // True when [offset, offset + length) lies inside the image.
    bool Has(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }
    // True when [p, p + length) lies inside the image.
    bool HasPointer(const uint8_t* p, uint64_t length) const
    {
        return p >= m_base && Has(static_cast<uint64_t>(p - m_base), length);
    }
    // True when a NUL-terminated text starts at offset and ends inside the image.
    bool IsString(uint64_t offset) const;

private:
    const uint8_t* m_base;
    size_t m_size;
};

// One chunk as the container walk found it.
struct ChunkView {
    uint32_t tag;          // four characters read as one little-endian word
    uint32_t offset;       // of the chunk header
    uint32_t length;       // payload bytes
    const uint8_t* payload;
};

// Builds a tag word from its four characters in file order.
constexpr uint32_t ChunkTag(const char (&s)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

// Sets *error to the format filled with up to three numbers (as %llu) and answers false: the
// readers' one way of naming what is damaged.
bool DataDamage(std::string* error, const char* format, uint64_t a, uint64_t b = 0, uint64_t c = 0);

// A chunk that starts with a u32 count followed by that many u32 words (record offsets) must
// hold them all; on damage answers false with the reason in *error.
bool CountedListFits(const ChunkView& c, uint64_t* count, std::string* error);

// Checks the FORM header, its length against the size, and every chunk header and length.
// On damage answers false with the reason in *error.
bool ValidateContainer(const uint8_t* image, size_t size, std::string* error);
// Calls fn(chunk) for each chunk of a container that passed ValidateContainer, in file
// order; fn answers false to stop the walk.
template <typename Fn>
void WalkChunks(const uint8_t* image, size_t size, Fn fn);

// Loader state kept for the run.
struct GameDataState {
    const uint8_t* image = nullptr;
    size_t size = 0;
    int64_t loadedSize = 0;             // size + 128
    bool ownsImage = false;             // the image came from GameData_LoadFile/LoadMemory
    std::string gamePath;
    int32_t globalScriptCount = 0;      // GLOB list
    const int32_t* globalScripts = nullptr;
    int32_t endScriptCount = 0;         // TQEN list
    const int32_t* endScripts = nullptr;
    const uint8_t* texturePages = nullptr;   // TPAG payload
    uint32_t texturePagesLength = 0;
    CompiledCodeLink* link = nullptr;
};
extern GameDataState g_GameData;

// Reads a data file whole into memory and keeps it as the image; prints
// "FAILED to load File %s\n" and answers false when it cannot.
bool GameData_LoadFile(const char* path);
// Keeps a copy of an in-memory image.
bool GameData_LoadMemory(const uint8_t* data, size_t size);
// Forgets the image and the loader's pointers into it.
void FreeGameData();

// Resets the tables, builds the variable tables from the link, walks and dispatches every
// chunk, then binds the compiled game's names. False for no image, a damaged file (message on
// the runner console) or an unknown chunk.
bool ProcessChunks(const uint8_t* image, size_t size);
// ProcessChunks over the loaded image.
bool LoadGameData();
// Set by the executable: the compiled game fills the link record with its tables.
extern InitCompiledCodeLinkFn g_FillCompiledCodeLink;
// "options.ini" beside the data file, when one was found; null otherwise.
extern class CIniFile* g_OptionsIni;
// Locates and reads the data file and its options file; exits with status 1 without one.
int RunnerLoadGame();
// Start-up's load step: a file that cannot be loaded prints "Failed to load the game\n" and
// ends the process with status 1.
void LoadGameDataOrExit();

// ---- template definitions

inline uint32_t ReadChunkWord(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

template <typename Fn>
void WalkChunks(const uint8_t* image, size_t size, Fn fn)
{
    size_t at = 8;
    while (at + 8 <= size) {
        ChunkView c {ReadChunkWord(image + at), static_cast<uint32_t>(at), ReadChunkWord(image + at + 4), image + at + 8};
        if (static_cast<uint64_t>(c.length) > size - at - 8) return;
        if (!fn(c)) return;
        at += 8 + static_cast<size_t>(c.length);
    }
}

#endif
