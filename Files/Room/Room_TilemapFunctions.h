// Tile words and the process-wide tile mask that tilemap drawing and the tile built-ins apply.
#ifndef RUNNER_ROOM_ROOM_TILEMAPFUNCTIONS_H
#define RUNNER_ROOM_ROOM_TILEMAPFUNCTIONS_H

#include <cstdint>

// The fields of a tilemap cell's word.
constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;      // 0 = empty
constexpr uint32_t TILE_MIRROR = 0x10000000;       // swap left and right
constexpr uint32_t TILE_FLIP = 0x20000000;         // swap top and bottom
constexpr uint32_t TILE_ROTATE = 0x40000000;       // quarter turn clockwise
// Every bit but bit 31: the mask of a new tilemap and the global mask's default.
constexpr uint32_t TILE_MASK_DEFAULT = 0x7FFFFFFF;

// The global tile mask, ANDed with every tile word drawn.
uint32_t GetGlobalTileMask();
void SetGlobalTileMask(uint32_t mask);

#endif
