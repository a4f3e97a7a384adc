// Builds the SCPT and OBJT chunk payloads of the test game in a data-file image, taking every
// code index by name from the game's compiled-script table.
#ifndef RUNNER_TESTS_GAMELINK_GAMEIMAGE_H
#define RUNNER_TESTS_GAMELINK_GAMEIMAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace testgame {

struct EventSpec {
    int32_t type;
    int32_t subtype;
    const char* function;   // compiled function name
};

struct ObjectSpec {
    const char* name;
    int32_t parent;
    bool solid;
    std::vector<EventSpec> events;
};

// A little-endian image with offset 0 kept free (0 means "none" in chunk offsets).
class GameImage {
public:
    GameImage() : m_bytes(8, 0) {}
    uint32_t U32(uint32_t v);
    uint32_t String(const std::string& s);
    uint32_t Here() const { return static_cast<uint32_t>(m_bytes.size()); }
    void PatchU32(uint32_t at, uint32_t v);
    const uint8_t* Data() const { return m_bytes.data(); }

    // SCPT payload of scripts named by their compiled functions; answers the payload offset.
    uint32_t AddScripts(const std::vector<std::string>& functions, uint32_t* length);
    // OBJT payload of the objects (format version 9 records); answers the payload offset.
    uint32_t AddObjects(const std::vector<ObjectSpec>& objects);

private:
    std::vector<uint8_t> m_bytes;
};

// The test game's objects: oPlayer (0) and oBullet (1).
std::vector<ObjectSpec> TestGameObjects();

} // namespace testgame

#endif
