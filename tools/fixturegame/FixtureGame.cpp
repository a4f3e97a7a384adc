// The fixture game linked into the runner executable until the game's own code exists: its
// link entry and the description of its data file (objects and rooms by compiled function name).
#include "tools/fixturegame/FixtureGame.h"

#include "tests/GameLink/TestGame.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" void Game_InitCompiledCodeLink(CompiledCodeLink* link)
{
    testgame::InitCompiledCodeLink(link);
    // The running program keeps no event log.
    testgame::seen.logEvents = false;
}

namespace fixturegame {

namespace {

datafile::ObjectSpec Object(const char* name, std::vector<datafile::EventSpec> events, bool persistent = false)
{
    datafile::ObjectSpec o;
    o.name = name;
    o.events = std::move(events);
    o.persistent = persistent;
    return o;
}

datafile::RoomInstanceSpec Placed(int32_t x, int32_t y, int32_t object, int32_t id)
{
    datafile::RoomInstanceSpec i;
    i.x = x;
    i.y = y;
    i.object = object;
    i.id = id;
    return i;
}

} // namespace

// A 32 x 32 PNG: an opaque disc in two colours on a transparent ground.
std::vector<uint8_t> DiscPng()
{
    std::vector<uint8_t> pixels(32 * 32 * 4, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int dx = x - 16, dy = y - 16;
            if (dx * dx + dy * dy > 15 * 15) continue;
            uint8_t* p = &pixels[(y * 32 + x) * 4];
            p[0] = dx < 0 ? 0xFF : 0x40;
            p[1] = 0x80;
            p[2] = dy < 0 ? 0xFF : 0x40;
            p[3] = 0xFF;
        }
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 32;
    image.height = 32;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> png(size);
    png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr);
    png.resize(size);
    return png;
}

// The peer scene: `count` oMover instances with the disc sprite at spread positions in a
// 1024 x 768 room, and an oMeter that measures the frames and ends the game.
void DescribePeerScene(datafile::DataFileWriter& writer, int32_t count)
{
    datafile::TexturePageSpec page;
    page.data = DiscPng();
    writer.AddTexturePage(page);
    datafile::TexturePageEntrySpec entry;
    entry.width = entry.height = entry.cropWidth = entry.cropHeight = 32;
    entry.originalWidth = entry.originalHeight = 32;
    writer.AddTexturePageEntry(entry);
    datafile::SpriteSpec disc;
    disc.name = "sprDisc";
    disc.width = disc.height = 32;
    disc.bboxRight = disc.bboxBottom = 31;
    disc.originX = disc.originY = 16;
    disc.frames = {0};
    writer.AddSprite(disc);

    datafile::ObjectSpec mover = Object("oMover", {{0, 0, "ksl_Object_oMover_Create_0"}, {3, 0, "ksl_Object_oMover_Step_0"}});
    mover.sprite = 0;
    writer.AddObject(mover);                                                  // 5
    writer.AddObject(Object("oMeter", {{3, 0, "ksl_Object_oMeter_Step_0"}})); // 6

    datafile::HeaderSpec& h = writer.Header();
    h.windowWidth = 1024;
    h.windowHeight = 768;
    h.roomOrder = {2};
    datafile::RoomSpec room;
    room.name = "rmPeer";
    room.width = 1024;
    room.height = 768;
    room.speed = 60;
    room.colour = 0x202020;
    uint32_t seed = 12345;
    for (int32_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int32_t x = static_cast<int32_t>((seed >> 8) % 1024);
        seed = seed * 1664525u + 1013904223u;
        const int32_t y = static_cast<int32_t>((seed >> 8) % 768);
        room.instances.push_back(Placed(x, y, 5, 200000 + i));
    }
    room.instances.push_back(Placed(0, 0, 6, 200000 + count));
    writer.AddRoom(room);
}

// Objects: 0 oPlayer, 1 oBullet, 2 oTracer, 3 oKeeper (persistent), 4 oEnder.
void DescribeObjects(datafile::DataFileWriter& writer)
{
    writer.AddObject(Object("oPlayer", {{0, 0, "ksl_Object_oPlayer_Create_0"}}));
    writer.AddObject(Object("oBullet", {{0, 0, "ksl_Object_oBullet_Create_0"}}));
    writer.AddObject(Object("oTracer", {{14, 0, "ksl_Object_oTracer_PreCreate_0"},
                                        {0, 0, "ksl_Object_oTracer_Create_0"},
                                        {3, 0, "ksl_Object_oTracer_Step_0"},
                                        {7, 2, "ksl_Object_oTracer_Other_2"},
                                        {7, 4, "ksl_Object_oTracer_Other_4"},
                                        {7, 5, "ksl_Object_oTracer_Other_5"}}));
    writer.AddObject(Object("oKeeper", {{0, 0, "ksl_Object_oKeeper_Create_0"}, {7, 4, "ksl_Object_oKeeper_Other_4"}}, true));
    writer.AddObject(Object("oEnder", {{3, 0, "ksl_Object_oEnder_Step_0"}}));
}

void Describe(datafile::DataFileWriter& writer, const std::string& variant)
{
    datafile::HeaderSpec& h = writer.Header();
    h.gameName = "fixture";
    h.displayName = "Fixture Game";
    h.windowWidth = 640;
    h.windowHeight = 480;
    h.roomOrder = {0, 1};
    DescribeObjects(writer);

    datafile::RoomSpec start;
    start.name = "rmStart";
    start.speed = 60;
    start.creationCode = "ksl_Room_rmStart_Create";
    datafile::RoomInstanceSpec tracer = Placed(100, 100, 2, 100001);
    tracer.creationCode = "ksl_Inst_tracer_Create";
    tracer.preCreationCode = "ksl_Inst_tracer_PreCreate";
    start.instances = {tracer, Placed(200, 100, 3, 100002)};
    if (variant == "short") start.instances.push_back(Placed(0, 0, 4, 100003));
    writer.AddRoom(start);

    datafile::RoomSpec second;
    second.name = "rmSecond";
    second.speed = 60;
    second.instances = {Placed(50, 50, 2, 100010)};
    writer.AddRoom(second);

    // "peerN": the peer-comparison scene with N moving sprites, entered first.
    if (variant.rfind("peer", 0) == 0) DescribePeerScene(writer, std::max(0, atoi(variant.c_str() + 4)));
}

} // namespace fixturegame

// The data-file tool's hook: the linked game describes its own data file.
void Game_DescribeDataFile(datafile::DataFileWriter& writer, const std::string& variant)
{
    fixturegame::Describe(writer, variant);
}
