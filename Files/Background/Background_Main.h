// The background table: every CBackground by index with its name, the lookups, and the BGND chunk.
#ifndef RUNNER_BACKGROUND_BACKGROUND_MAIN_H
#define RUNNER_BACKGROUND_BACKGROUND_MAIN_H

#include "Files/Background/Background_Class.h"

#include <cstdint>
#include <string>

struct ChunkView;
class ImageBounds;

// Before the chunks are read: releases every background, name and both arrays.
void Background_Init();
// The BGND reader of the data-file dispatch: replaces the table with the chunk's backgrounds
// (offset 0 leaves a hole). Every record, name, texture-page entry and tile id table is checked
// against the image first; a damaged chunk answers false with the reason and leaves the table
// as it was.
bool Background_Load(const ChunkView& chunk, const ImageBounds& image, std::string* error);
// Start of graphics: backgrounds of the data file keep their texture-page entries, so the pass
// gives none of them a texture of its own.
void Background_CreateTextures();
// Shutdown: releases every background, name and both arrays.
void Background_Free();

// Number of slots, holes included.
int32_t Background_Count();
// True when 0 <= index < count and the slot is filled.
bool Background_Exists(int32_t index);
// The slot's background; null for a hole or an index outside the table.
CBackground* Background_Get(int32_t index);
// The slot's name; "<undefined>" when the background does not exist.
const char* Background_GetName(int32_t index);
// The lowest filled index with exactly that name (case-sensitive); -1 when none.
int32_t Background_Find(const char* name);

#endif
