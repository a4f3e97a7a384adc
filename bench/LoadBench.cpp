// Loading a game data file of 1,000 objects and a 20,000-instance room, and entering that
// room, each beside a plain copy of the same image with one read of every record.
#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_GC.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Table.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Options.h"
#include "Files/Script/Script_Main.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"
#include "tools/datafile/DataFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kObjects = 1000;
constexpr int kInstances = 20000;
constexpr int32_t kFirstId = 100001;

RValue* LoadStep(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**) { return result; }

// The bench's compiled-script table: one step function per object, each with its id slot.
struct ScriptTable {
    std::vector<std::string> names;
    std::vector<NameIdEntry> slots;
    std::vector<CompiledScriptEntry> entries;

    ScriptTable()
    {
        names.reserve(kObjects);
        slots.reserve(kObjects);
        entries.reserve(kObjects);
        for (int i = 0; i < kObjects; ++i) names.push_back("ksl_Object_oLoad" + std::to_string(i) + "_Step_0");
        for (int i = 0; i < kObjects; ++i) slots.push_back({names[i].c_str(), 100000 + i});
        for (int i = 0; i < kObjects; ++i) entries.push_back({names[i].c_str(), &LoadStep, &slots[i]});
    }
};

// The data-file image, written once, and the link the loader binds it against.
struct LoadWorld {
    ScriptTable table;
    CompiledCodeLink link {};
    std::vector<uint8_t> image;
    std::string error;

    LoadWorld()
    {
        MemoryManager::Init();
        g_GC.multithreaded = g_GC.requestedMultithreaded = false;
        if (!g_GlobalObject) GC_CreateRoots(16);
        link.compiledFunctionCount = kObjects;
        link.compiledScripts = table.entries.data();
        link.stackTraceChain = &g_StackTraceHead;

        datafile::DataFileWriter w(table.entries.data(), kObjects);
        w.Header().roomOrder = {0};
        w.Header().lastInstanceId = kFirstId + kInstances;
        for (int i = 0; i < kObjects; ++i) {
            datafile::ObjectSpec o;
            o.name = "oLoad" + std::to_string(i);
            o.events = {{3, 0, table.names[i]}};
            w.AddObject(std::move(o));
        }
        datafile::RoomSpec room;
        room.name = "rmLoad";
        room.width = 2000;
        room.height = 2000;
        room.instances.reserve(kInstances);
        for (int i = 0; i < kInstances; ++i) {
            datafile::RoomInstanceSpec n;
            n.x = i % 2000;
            n.y = i / 10;
            n.object = i % kObjects;
            n.id = kFirstId + i;
            room.instances.push_back(n);
        }
        w.AddRoom(std::move(room));
        if (!w.Build(&image, &error) && error.empty()) error = "the writer failed";
    }
};

LoadWorld& World()
{
    static LoadWorld world;
    return world;
}

// The loader prints a few lines on the process console per load; while this lives they go
// to /dev/null so the report stays readable (the printing itself is still timed).
class QuietStdout {
public:
    QuietStdout()
    {
        fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~QuietStdout()
    {
        fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int m_saved = -1;
};

bool LoadImage(const LoadWorld& w)
{
    GameData_LoadMemory(w.image.data(), w.image.size());
    return ProcessChunks(g_GameData.image, g_GameData.size);
}

// Everything a load made, in the order the loader's tests take it down.
void UnloadImage()
{
    Room_Init();
    Script_Free();
    Object_FreeAll();
    FreeCodeObjectTable();
    FreeGameData();
    ResetOptions();
    ResetHeader();
}

// The loaded game is checked once per run: every object with its step event, the room with
// every placement.
bool LoadedWhole(std::string* why)
{
    int withStep = 0;
    for (int i = 0; i < kObjects; ++i) {
        CObjectDef* o = Object_Get(i);
        if (o && o->FindEvent(3, 0)) ++withStep;
    }
    if (withStep != kObjects) {
        *why = "objects with a step event: " + std::to_string(withStep);
        return false;
    }
    CRoom* room = Room_Get(0);
    if (!room || !room->m_instanceRecords || room->m_instanceRecords->count != kInstances) {
        *why = "the room's placements were not read";
        return false;
    }
    return true;
}

void BM_LoadGameData(benchmark::State& state)
{
    LoadWorld& w = World();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    InstallCompiledCodeLink(&w.link);
    QuietStdout quiet;
    for (auto _ : state) {
        const bool ok = LoadImage(w);
        state.PauseTiming();
        std::string why;
        if (!ok || !LoadedWhole(&why)) {
            state.SkipWithError(ok ? why.c_str() : "ProcessChunks failed");
            UnloadImage();
            break;
        }
        UnloadImage();
        state.ResumeTiming();
    }
    ResetCompiledCodeLink();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(w.image.size()));
    state.counters["objects"] = kObjects;
    state.counters["instances"] = kInstances;
}
BENCHMARK(BM_LoadGameData)->Unit(benchmark::kMillisecond);

// The load, then the room entered (its placements made live instances) and freed.
void BM_LoadAndEnterRoom(benchmark::State& state)
{
    LoadWorld& w = World();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    InstallCompiledCodeLink(&w.link);
    QuietStdout quiet;
    for (auto _ : state) {
        const bool ok = LoadImage(w);
        auto* room = new CRoom();
        Room_SetCurrent(room);
        room->CopyFrom(Room_Get(0), false, true);
        const int32_t live = room->m_active.count;
        Room_SetCurrent(nullptr);
        delete room;
        state.PauseTiming();
        GC_CollectAll();
        UnloadImage();
        if (!ok || live != kInstances) {
            state.SkipWithError(ok ? "the room did not get every instance" : "ProcessChunks failed");
            break;
        }
        state.ResumeTiming();
    }
    ResetCompiledCodeLink();
    state.counters["instances"] = kInstances;
}
BENCHMARK(BM_LoadAndEnterRoom)->Unit(benchmark::kMillisecond);

// The same image copied and every object and placement record read once, without the runner.
void BM_CopyAndTouchRecords(benchmark::State& state)
{
    LoadWorld& w = World();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    const size_t size = w.image.size();
    std::vector<uint8_t> copy(size);
    for (auto _ : state) {
        memcpy(copy.data(), w.image.data(), size);
        const uint8_t* image = copy.data();
        uint64_t sum = 0;
        int64_t records = 0;
        // Reads `words` words of the record at offset, when they lie inside the image.
        auto touch = [&](uint32_t offset, uint32_t words) {
            if (offset == 0 || static_cast<uint64_t>(offset) + 4ull * words > size) return;
            for (uint32_t k = 0; k < words; ++k) sum += ReadU32(image + offset + 4 * k);
            ++records;
        };
        // Every record of a pointer list: the count, then the offsets.
        auto touchList = [&](uint32_t list, uint32_t words) {
            if (list == 0 || static_cast<uint64_t>(list) + 4 > size) return;
            const uint32_t count = ReadU32(image + list);
            for (uint32_t k = 0; k < count && static_cast<uint64_t>(list) + 8 + 4ull * k <= size; ++k)
                touch(ReadU32(image + list + 4 + 4 * k), words);
        };
        WalkChunks(image, size, [&](const ChunkView& c) {
            const uint32_t body = c.offset + 8;
            if (c.tag == ChunkTag("OBJT")) touchList(body, 16);
            if (c.tag == ChunkTag("ROOM") && c.length >= 8) {
                const uint32_t room = ReadU32(image + body + 4);
                touch(room, 24);
                if (room != 0 && static_cast<uint64_t>(room) + 52 <= size) touchList(ReadU32(image + room + 48), 12);
            }
            return true;
        });
        if (records < kObjects + kInstances) {
            state.SkipWithError("the records were not found in the image");
            break;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_CopyAndTouchRecords)->Unit(benchmark::kMillisecond);

} // namespace
