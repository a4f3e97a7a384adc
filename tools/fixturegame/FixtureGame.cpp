// The fixture game linked into the runner executable until the game's own code exists: its
// link entry and the description of its data file (objects and rooms by compiled function name).
#include "tools/fixturegame/FixtureGame.h"

#include "tests/GameLink/TestGame.h"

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
}

} // namespace fixturegame

// The data-file tool's hook: the linked game describes its own data file.
void Game_DescribeDataFile(datafile::DataFileWriter& writer, const std::string& variant)
{
    fixturegame::Describe(writer, variant);
}
