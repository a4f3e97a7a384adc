// The font table: every CFontTQ by index with its resource name, filled from the FONT chunk.
#ifndef RUNNER_FONT_FONT_MAIN_H
#define RUNNER_FONT_FONT_MAIN_H

#include "Files/Font/Font_Class.h"

#include <cstdint>
#include <string>

struct ChunkView;
class ImageBounds;

// Before any chunk is read: deletes every font and name and empties the table.
void Font_Init();
// The FONT reader of the data-file dispatch. The whole chunk is checked first (records,
// names, texture-page entries, glyph records with their kerning pairs, glyph order); a
// damaged chunk answers false with the reason and leaves the table as it was. Otherwise the
// table is rebuilt with exactly the chunk's slot count; offset 0 leaves a slot empty.
bool Font_Load(const ChunkView& chunk, const ImageBounds& image, std::string* error);
// At program end: frees every font's own texture slot, then empties the table as Font_Init.
void Font_Shutdown();

// Slots, empty ones included; filled slots.
int32_t Font_Count();
int32_t Font_CountLoaded();
bool Font_Exists(int32_t index);
// The resource name, or "<undefined>".
const char* Font_GetName(int32_t index);
// The lowest filled slot whose resource name equals name byte for byte; -1 when none.
int32_t Font_Find(const char* name);
CFontTQ* Font_Get(int32_t index);
// False for an index out of range or an empty slot; otherwise deletes the font and its name
// and leaves the slot empty for good.
bool Font_Delete(int32_t index);

// Number of code points before the terminating 0.
int32_t CodePointStringLength(const uint32_t* text);

#endif
