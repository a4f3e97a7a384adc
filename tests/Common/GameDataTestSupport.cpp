// Building, walking, loading and freeing the data files of the tests.
#include "Common/GameDataTestSupport.h"

#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_GC.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/TextureTestSupport.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Table.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Options.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace datatest {

Bytes Build(const datafile::DataFileWriter& writer)
{
    Bytes file;
    std::string error;
    EXPECT_TRUE(writer.Build(&file, &error)) << error;
    return file;
}

// Walks the chunk headers after the FORM header; a length running past the end stops the walk.
uint32_t FindChunk(const Bytes& file, const char* tag)
{
    for (size_t at = 8; at + 8 <= file.size(); at += 8 + static_cast<size_t>(ReadChunkWord(file.data() + at + 4)))
        if (memcmp(file.data() + at, tag, 4) == 0) return static_cast<uint32_t>(at);
    return 0;
}

// The list follows the chunk header (8 bytes) and the count (4 bytes).
uint32_t RecordOffset(const Bytes& file, const char* tag, int32_t i)
{
    return ReadChunkWord(file.data() + FindChunk(file, tag) + 12 + 4 * static_cast<size_t>(i));
}

void PutU32(Bytes& file, size_t at, uint32_t value) { memcpy(file.data() + at, &value, 4); }

bool ReadChunk(const Bytes& file, const char* tag, ChunkReader reader, std::string* error)
{
    const uint32_t at = FindChunk(file, tag);
    if (at == 0) {
        ADD_FAILURE() << "no chunk " << tag << " in the file";
        return false;
    }
    const ChunkView chunk {ReadChunkWord(file.data() + at), at, ReadChunkWord(file.data() + at + 4), file.data() + at + 8};
    std::string reason;
    const bool ok = reader(chunk, ImageBounds(file.data(), file.size()), &reason);
    if (error) *error = reason;
    return ok;
}

bool Load(const Bytes& file, std::string* out)
{
    GameData_LoadMemory(file.data(), file.size());
    testing::internal::CaptureStdout();
    const bool ok = ProcessChunks(g_GameData.image, g_GameData.size);
    fflush(stdout);
    const std::string text = testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return ok;
}

// Rooms, backgrounds, sprites and fonts hold pointers into the image and texture slots, so they
// go first; the texture slots go last, after the pages' image.
void FreeLoadedData()
{
    Room_FreeAll();
    Background_Free();
    Sprite_FreeAll();
    Font_Init();
    Script_Free();
    Object_FreeAll();
    FreeGameData();
    ResetOptions();
    ResetHeader();
    Texture_FreeAll();
    LayerSystemOn = false;
}

datafile::TexturePageEntrySpec WholeEntry(int16_t x, int16_t y, int16_t width, int16_t height, int16_t texture)
{
    datafile::TexturePageEntrySpec e;
    e.x = x;
    e.y = y;
    e.width = e.cropWidth = e.originalWidth = width;
    e.height = e.cropHeight = e.originalHeight = height;
    e.texture = texture;
    return e;
}

std::vector<uint8_t> PagePNG(int width, int height, const std::function<uint32_t(int x, int y)>& colour)
{
    texturetest::PngSpec s;
    s.width = width;
    s.height = height;
    s.rows.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            for (int k = 0; k < 4; ++k) s.rows.push_back(static_cast<uint8_t>(c >> (8 * k)));
        }
    return texturetest::EncodePNG(s);
}

void LoadedDataTest::SetUpTestSuite() { MemoryManager::Init(); }

void LoadedDataTest::SetUp() { g_GC.multithreaded = g_GC.requestedMultithreaded = false; }

} // namespace datatest
