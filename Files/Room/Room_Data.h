// Room data: the ROOM chunk of the game data file, its checks, and loading a room from it.
#ifndef RUNNER_ROOM_ROOM_DATA_H
#define RUNNER_ROOM_ROOM_DATA_H

#include <cstdint>
#include <string>

class CRoom;
class ImageBounds;
struct ChunkView;

// Follows every offset the reader will: the room table, each record, its strings and its
// four lists with their entries. False with the reason in *error on damage.
bool ValidateRoomsChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error);
// Builds one template room per entry into the room table. The payload must have passed
// ValidateRoomsChunk; instance records in the image are rewritten (their code fields).
bool ReadRoomsChunk(const uint8_t* payload, uint32_t length, uint8_t* image);

// The dispatcher's ROOM entry: validation, then the reader.
bool ReadRooms(const ChunkView& chunk, const ImageBounds& image, std::string* error);

#endif
