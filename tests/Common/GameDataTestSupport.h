// Helpers of the tests that read data files made by the writer: building a file, finding its
// chunks and records, loading it through the chunk walk, and freeing every table a load fills.
#ifndef RUNNER_TESTS_COMMON_GAMEDATATESTSUPPORT_H
#define RUNNER_TESTS_COMMON_GAMEDATATESTSUPPORT_H

#include "Files/Run/Run_GameData.h"
#include "tools/datafile/DataFileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace datatest {

using Bytes = std::vector<uint8_t>;

// The writer's file; a refused build fails the test with the writer's reason.
Bytes Build(const datafile::DataFileWriter& writer);

// Offset of the first chunk header with the tag, or 0 when the file holds none.
uint32_t FindChunk(const Bytes& file, const char* tag);

// Offset of record i of a chunk that opens with a counted list of record offsets.
uint32_t RecordOffset(const Bytes& file, const char* tag, int32_t i);

// Writes a little-endian word into the file: the damage of the refusal tests.
void PutU32(Bytes& file, size_t at, uint32_t value);

// A reader of the chunk dispatch.
using ChunkReader = bool (*)(const ChunkView& chunk, const ImageBounds& image, std::string* error);

// Runs one chunk's reader over the file where it lies, as the chunk walk hands the chunk on;
// the reason of a refusal goes to *error. A file without the chunk fails the test.
bool ReadChunk(const Bytes& file, const char* tag, ChunkReader reader, std::string* error = nullptr);

// Keeps a copy of the file as the loaded image and runs the chunk walk over it with standard
// output captured; the runner console's text goes to *out.
bool Load(const Bytes& file, std::string* out = nullptr);

// Frees what loads fill, the tables that point into the image before the image: rooms,
// backgrounds, sprites, fonts, scripts, objects, then the image, options, header and texture
// slots, and turns the layer system off again.
void FreeLoadedData();

// A texture-page entry of width x height at (x, y) on page `texture`, untrimmed: its crop and
// original sizes are its size.
datafile::TexturePageEntrySpec WholeEntry(int16_t x, int16_t y, int16_t width, int16_t height, int16_t texture = 0);

// A width x height PNG page; colour(x, y) gives each pixel as bytes R, G, B, A from the low
// byte up, the order pixels are read back in.
std::vector<uint8_t> PagePNG(int width, int height, const std::function<uint32_t(int x, int y)>& colour);

// A test over data the chunk walk loads: collection single-threaded, and every table a load
// fills freed after each test.
class LoadedDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override { FreeLoadedData(); }
};

} // namespace datatest

#endif
