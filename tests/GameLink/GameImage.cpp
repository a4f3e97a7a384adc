// Chunk payloads of the test game, built in memory.
#include "GameImage.h"

#include "TestGame.h"

#include <algorithm>
#include <stdexcept>

namespace testgame {

uint32_t GameImage::U32(uint32_t v)
{
    uint32_t at = Here();
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return at;
}

uint32_t GameImage::String(const std::string& s)
{
    uint32_t at = Here();
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    m_bytes.push_back(0);
    return at;
}

void GameImage::PatchU32(uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

static uint32_t CodeIndexOrThrow(const char* name)
{
    int32_t index = CodeIndexOf(name);
    if (index < 0) throw std::runtime_error(std::string("no compiled function ") + name);
    return static_cast<uint32_t>(index);
}

uint32_t GameImage::AddScripts(const std::vector<std::string>& functions, uint32_t* length)
{
    std::vector<uint32_t> records;
    for (const std::string& f : functions) {
        uint32_t name = String(f);
        uint32_t record = U32(name);
        U32(CodeIndexOrThrow(f.c_str()));
        records.push_back(record);
    }
    uint32_t payload = U32(static_cast<uint32_t>(records.size()));
    for (uint32_t r : records) U32(r);
    *length = Here() - payload;
    return payload;
}

uint32_t GameImage::AddObjects(const std::vector<ObjectSpec>& objects)
{
    std::vector<uint32_t> records;
    for (const ObjectSpec& o : objects) {
        // Event lists by type, each record {subtype, action list}; the action record holds
        // the code index at byte 32.
        int32_t types = 0;
        for (const EventSpec& e : o.events) types = std::max(types, e.type + 1);
        std::vector<uint32_t> listOffsets(types, 0);
        for (int32_t t = 0; t < types; ++t) {
            std::vector<uint32_t> eventRecords;
            for (const EventSpec& e : o.events) {
                if (e.type != t) continue;
                uint32_t action = Here();
                for (int i = 0; i < 8; ++i) U32(0);
                U32(CodeIndexOrThrow(e.function));
                uint32_t record = U32(static_cast<uint32_t>(e.subtype));
                U32(1);
                U32(action);
                eventRecords.push_back(record);
            }
            listOffsets[t] = U32(static_cast<uint32_t>(eventRecords.size()));
            for (uint32_t r : eventRecords) U32(r);
        }
        uint32_t name = String(o.name);
        uint32_t record = U32(name);
        U32(static_cast<uint32_t>(-1));               // sprite
        U32(1);                                        // visible
        U32(o.solid ? 1 : 0);                          // solid
        U32(0);                                        // depth
        U32(0);                                        // persistent
        U32(static_cast<uint32_t>(o.parent));          // parent
        U32(static_cast<uint32_t>(-1));               // mask
        for (int i = 0; i < 9; ++i) U32(0);            // physics: uses .. vertex count
        U32(0);                                        // friction
        U32(0);                                        // awake
        U32(0);                                        // kinematic
        U32(static_cast<uint32_t>(types));
        for (uint32_t l : listOffsets) U32(l);
        records.push_back(record);
    }
    uint32_t payload = U32(static_cast<uint32_t>(records.size()));
    for (uint32_t r : records) U32(r);
    return payload;
}

std::vector<ObjectSpec> TestGameObjects()
{
    return {
        {"oPlayer", -1, false,
         {{0, 0, "ksl_Object_oPlayer_Create_0"},
          {3, 0, "ksl_Object_oPlayer_Step_0"},
          {7, 10, "ksl_Object_oPlayer_Other_10"}}},
        {"oBullet", -1, false, {{0, 0, "ksl_Object_oBullet_Create_0"}}},
    };
}

} // namespace testgame
