// The process-wide tile mask; it outlives room changes.
#include "Files/Room/Room_TilemapFunctions.h"

namespace {

uint32_t s_globalTileMask = TILE_MASK_DEFAULT;

} // namespace

uint32_t GetGlobalTileMask() { return s_globalTileMask; }

void SetGlobalTileMask(uint32_t mask) { s_globalTileMask = mask; }
