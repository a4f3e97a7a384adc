// Bound checks of the layer list of a ROOM entry.
#ifndef RUNNER_ROOM_ROOM_LAYERDATA_H
#define RUNNER_ROOM_ROOM_LAYERDATA_H

#include <cstdint>
#include <string>

class ImageBounds;

// Follows every offset LoadRoomLayers will: the list, each layer record with its type data,
// the asset lists and their records, names and tilemap cells. False with the reason in
// *error on damage; an offset of 0 is an empty list.
bool ValidateRoomLayers(const ImageBounds& image, uint32_t list, std::string* error);

#endif
