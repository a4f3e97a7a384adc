// Readers of the code, variable and function chunks: entry counts, name registration and
// the patching of the bytecode's reference chains.
#ifndef RUNNER_RUN_RUN_CODE_H
#define RUNNER_RUN_RUN_CODE_H

#include <cstdint>
#include <string>

class ImageBounds;
struct ChunkView;

// Every reader checks each offset it follows against the payload and the image. On damage it
// answers false with the reason in *error; otherwise *error is left empty. Chains are patched
// in place, so the image must be the loader's own writable copy.

// CODE: records the entry count, walks each entry's bytecode and rewrites old-layout opcodes.
bool ReadCodeChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error);
// VARI: a payload of 31 bytes or less empties the variable tables and answers false (no
// error); otherwise registers every name and patches its chain. Unknown names end the process.
bool ReadVariablesChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error);
bool ReadVariablesChunkOld(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error);
// FUNC: looks every name up, patches its chain and (new layout) reads the code-locals list.
bool ReadFunctionsChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error);
bool ReadFunctionsChunkOld(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error);

// Old opcode (low five bits of the opcode byte) to its new number.
uint8_t ConvertOldOpcode(uint32_t oldOpcode);

// The readers in the shape of the chunk dispatch table: false only for a damaged payload.
bool DispatchCodeChunk(const ChunkView& chunk, const ImageBounds& image, std::string* error);
bool DispatchVariablesChunk(const ChunkView& chunk, const ImageBounds& image, std::string* error);
bool DispatchFunctionsChunk(const ChunkView& chunk, const ImageBounds& image, std::string* error);

#endif
