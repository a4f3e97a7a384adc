// The game data file: loading the image, the container and payload bound checks, the chunk
// walk with its dispatch table, and the binding of the compiled game's names.
#include "Files/Room/Room_Table.h"
#include "Files/Run/Run_GameData.h"

#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Common.h"
#include "Files/IO/Linux/IO_Files.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Support/Support_Ini.h"
#include "Files/Code/Code_GC.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Data.h"
#include "Files/Run/Run_Code.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Options.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

GameDataState g_GameData;

bool ImageBounds::IsString(uint64_t offset) const
{
    return offset < m_size && memchr(m_base + offset, 0, m_size - offset) != nullptr;
}

namespace {

// A chunk reader: false means the payload is damaged and *error says why.
using ChunkHandler = bool (*)(const ChunkView& chunk, const ImageBounds& image, std::string* error);

struct TagText {
    char text[5];
};

TagText TagChars(uint32_t tag)
{
    TagText t {};
    for (int i = 0; i < 4; ++i) t.text[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
    return t;
}

std::string Describe(const char* format, const ChunkView& c, uint64_t a, uint64_t b)
{
    char text[200];
    snprintf(text, sizeof text, format, TagChars(c.tag).text, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    return text;
}


bool ReadHeaderChunk(const ChunkView& c, const ImageBounds& image, std::string* error)
{
    if (c.tag != ChunkTag("GEN8")) g_HeaderScan.formatNumber = DATA_FORMAT_OLD;
    if (!ValidateGeneralChunk(c.payload, c.length, image, error)) return false;
    return ReadGeneralChunk(c.payload, c.length, image);
}

// A new-layout chunk of another layout number answers false and is ignored, as the
// dispatcher always does; only damage stops the load.
bool ReadOptions(const ChunkView& c, const ImageBounds& image, std::string* error)
{
    g_OptionsHeaderVersion = g_GameHeader.version;
    if (!ValidateOptionsChunk(c.payload, c.length, image, error)) return false;
    ReadOptionsChunk(c.payload, c.length, image);
    return true;
}

// Every script record the reader will follow holds two words inside the file, and a non-zero
// name offset points at a terminated text.
bool ReadScripts(const ChunkView& c, const ImageBounds& image, std::string* error)
{
    if (c.length >= 4) {
        const uint64_t listed = ReadU32(c.payload);
        const uint64_t count = listed < (c.length - 4) / 4 ? listed : (c.length - 4) / 4;
        for (uint64_t i = 0; i < count; ++i) {
            const uint32_t record = ReadU32(c.payload + 4 + 4 * i);
            if (record == 0) continue;
            if (!image.Has(record, 8)) {
                *error = Describe("chunk %s: script record offset %llu outside the file (%llu bytes)", c, record, image.Size());
                return false;
            }
            const uint32_t name = ReadU32(image.Base() + record);
            if (name && !image.IsString(name)) {
                *error = Describe("chunk %s: script name offset %llu outside the file (%llu bytes)", c, name, image.Size());
                return false;
            }
        }
    }
    return ReadScriptsChunk(c.payload, c.length, image.Base());
}

// Follows every offset of one object record as the object reader will: fixed fields and
// physics block by format version, vertices, event table, event lists, event records and the
// first action record of each event.
bool ObjectRecordFits(const ChunkView& c, const ImageBounds& image, uint32_t record, int32_t formatVersion, std::string* error)
{
    const uint8_t* base = image.Base();
    auto fail = [&](const char* what, uint64_t offset) {
        *error = Describe(what, c, offset, image.Size());
        return false;
    };
    uint64_t events = static_cast<uint64_t>(record) + 32;
    if (!image.Has(record, 32)) return fail("chunk %s: object record at %llu runs past the file (%llu bytes)", record);
    const uint32_t name = ReadU32(base + record);
    if (name && !image.IsString(name)) return fail("chunk %s: object name offset %llu outside the file (%llu bytes)", name);
    if (formatVersion >= 6) {
        const uint64_t fixed = formatVersion >= 9 ? 80 : 68;
        if (!image.Has(record, fixed)) return fail("chunk %s: object record at %llu runs past the file (%llu bytes)", record);
        const int32_t vertices = ReadI32(base + record + 64);
        const uint64_t bytes = vertices > 0 ? 8 * static_cast<uint64_t>(vertices) : 0;
        if (!image.Has(record + fixed, bytes)) return fail("chunk %s: physics vertices of the object at %llu run past the file (%llu bytes)", record);
        events = record + fixed + bytes;
    }
    if (!image.Has(events, 4)) return fail("chunk %s: event table at %llu runs past the file (%llu bytes)", events);
    const int32_t types = ReadI32(base + events);
    if (types > 0 && !image.Has(events + 4, 4 * static_cast<uint64_t>(types)))
        return fail("chunk %s: event table at %llu runs past the file (%llu bytes)", events);
    for (int32_t t = 0; t < types; ++t) {
        const uint32_t list = ReadU32(base + events + 4 + 4 * static_cast<uint64_t>(t));
        if (list == 0) continue;
        if (!image.Has(list, 4)) return fail("chunk %s: event list offset %llu outside the file (%llu bytes)", list);
        const int32_t n = ReadI32(base + list);
        if (n > 0 && !image.Has(static_cast<uint64_t>(list) + 4, 4 * static_cast<uint64_t>(n)))
            return fail("chunk %s: event list at %llu runs past the file (%llu bytes)", list);
        for (int32_t k = 0; k < n; ++k) {
            const uint32_t event = ReadU32(base + list + 4 + 4 * static_cast<uint64_t>(k));
            if (event == 0) continue;
            if (!image.Has(event, 8)) return fail("chunk %s: event record offset %llu outside the file (%llu bytes)", event);
            if (ReadI32(base + event + 4) <= 0) continue;
            if (!image.Has(event, 12)) return fail("chunk %s: event record at %llu runs past the file (%llu bytes)", event);
            const uint32_t action = ReadU32(base + event + 8);
            if (action && !image.Has(action, 36)) return fail("chunk %s: action record offset %llu outside the file (%llu bytes)", action);
        }
    }
    return true;
}

// Event inheritance follows parent indices until one names no object, so a cycle would
// never end. State per object: 0 unvisited, 1 on the current path, 2 known to end.
bool ParentsEndWithoutCycle(const std::vector<int32_t>& parents)
{
    const size_t n = parents.size();
    std::vector<uint8_t> state(n, 0);
    std::vector<size_t> path;
    for (size_t start = 0; start < n; ++start) {
        path.clear();
        int64_t at = static_cast<int64_t>(start);
        while (at >= 0 && static_cast<size_t>(at) < n && state[static_cast<size_t>(at)] != 2) {
            const size_t i = static_cast<size_t>(at);
            if (state[i] == 1) return false;
            state[i] = 1;
            path.push_back(i);
            at = parents[i];
        }
        for (size_t v : path) state[v] = 2;
    }
    return true;
}

// The object reader takes no length, so its whole structure is checked before it runs.
bool ReadObjects(const ChunkView& c, const ImageBounds& image, std::string* error)
{
    uint64_t count = 0;
    if (!CountedListFits(c, &count, error)) return false;
    const int32_t formatVersion = g_GameHeader.version;
    const uint64_t objects = static_cast<int32_t>(count) > 0 ? count : 0;
    std::vector<int32_t> parents(objects, -1);
    for (uint64_t i = 0; i < objects; ++i) {
        const uint32_t record = ReadU32(c.payload + 4 + 4 * i);
        if (record == 0) continue;
        if (!ObjectRecordFits(c, image, record, formatVersion, error)) return false;
        parents[i] = ReadI32(image.Base() + record + 24);
    }
    if (!ParentsEndWithoutCycle(parents)) {
        *error = Describe("chunk %s: object parents form a cycle%.0llu%.0llu", c, 0, 0);
        return false;
    }
    return ReadObjectsChunk(c.payload, image.Base(), formatVersion);
}

bool KeepScriptList(const ChunkView& c, std::string* error, int32_t* count, const int32_t** ids)
{
    uint64_t n = 0;
    if (!CountedListFits(c, &n, error)) return false;
    *count = static_cast<int32_t>(n);
    *ids = reinterpret_cast<const int32_t*>(c.payload + 4);
    return true;
}

bool ReadGlobalScripts(const ChunkView& c, const ImageBounds&, std::string* error)
{
    return KeepScriptList(c, error, &g_GameData.globalScriptCount, &g_GameData.globalScripts);
}

bool ReadEndScripts(const ChunkView& c, const ImageBounds&, std::string* error)
{
    return KeepScriptList(c, error, &g_GameData.endScriptCount, &g_GameData.endScripts);
}

// The texture-page entries are used in place; each must hold its texture field (bytes 20-21).
bool KeepTexturePages(const ChunkView& c, const ImageBounds& image, std::string* error)
{
    uint64_t count = 0;
    if (!CountedListFits(c, &count, error)) return false;
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32(c.payload + 4 + 4 * i);
        if (!image.Has(entry, 22)) {
            *error = Describe("chunk %s: texture page entry offset %llu outside the file (%llu bytes)", c, entry, image.Size());
            return false;
        }
    }
    g_GameData.texturePages = c.payload;
    g_GameData.texturePagesLength = c.length;
    return true;
}

bool ReportNineSlice(const ChunkView&, const ImageBounds&, std::string*)
{
    g_ProcessConsole.Output("Nine-slice resource type not handled yet\n");
    return true;
}

struct DispatchEntry {
    uint32_t tag;
    ChunkHandler handler;   // null: known tag passed over here
};

// Tags the walk knows. Those with a null handler are either read elsewhere (STRG, VARI by the
// pre-scan), carry nothing for the runner, or belong to readers not part of this build yet;
// all are passed over without a message.
const DispatchEntry kDispatch[] = {
    {ChunkTag("GEN8"), &ReadHeaderChunk},   {ChunkTag("GEN7"), &ReadHeaderChunk},  {ChunkTag("GENL"), &ReadHeaderChunk},
    {ChunkTag("OPTN"), &ReadOptions},       {ChunkTag("SCPT"), &ReadScripts},      {ChunkTag("GLOB"), &ReadGlobalScripts},
    {ChunkTag("TQEN"), &ReadEndScripts},    {ChunkTag("OBJT"), &ReadObjects},      {ChunkTag("TPAG"), &KeepTexturePages},
    {ChunkTag("NINE"), &ReportNineSlice},
    {ChunkTag("STRG"), nullptr},            {ChunkTag("VARI"), &DispatchVariablesChunk},           {ChunkTag("DAFL"), nullptr},
    {ChunkTag("HELP"), nullptr},            {ChunkTag("RASP"), nullptr},           {ChunkTag("PSPS"), nullptr},
    {ChunkTag("STAT"), nullptr},
    // Readers of these chunks are not built yet.
    {ChunkTag("LANG"), nullptr},            {ChunkTag("EXTN"), nullptr},           {ChunkTag("SOND"), nullptr},
    {ChunkTag("AGRP"), nullptr},            {ChunkTag("SPRT"), &ReadSpritesChunk},           {ChunkTag("BGND"), &Background_Load},
    {ChunkTag("PATH"), nullptr},            {ChunkTag("SHDR"), nullptr},           {ChunkTag("FONT"), &Font_Load},
    {ChunkTag("TMLN"), nullptr},            {ChunkTag("ROOM"), &ReadRooms},        {ChunkTag("CODE"), &DispatchCodeChunk},
    {ChunkTag("FUNC"), &DispatchFunctionsChunk},            {ChunkTag("TXTR"), &ReadTexturesChunk},           {ChunkTag("AUDO"), nullptr},
    {ChunkTag("EMBI"), nullptr},            {ChunkTag("TGIN"), nullptr},           {ChunkTag("TAGS"), nullptr},
    {ChunkTag("SEQN"), nullptr},            {ChunkTag("ACRV"), nullptr},
};

const DispatchEntry* FindEntry(uint32_t tag)
{
    for (const DispatchEntry& e : kDispatch)
        if (e.tag == tag) return &e;
    return nullptr;
}

void ReportDamage(const std::string& reason) { g_ProcessConsole.Output("Damaged game data file: %s\n", reason.c_str()); }

void ForgetImagePointers()
{
    g_GameData.globalScriptCount = g_GameData.endScriptCount = 0;
    g_GameData.globalScripts = g_GameData.endScripts = nullptr;
    g_GameData.texturePages = nullptr;
    g_GameData.texturePagesLength = 0;
}

} // namespace

bool DataDamage(std::string* error, const char* format, uint64_t a, uint64_t b, uint64_t c)
{
    char text[240];
    snprintf(text, sizeof text, format, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b),
             static_cast<unsigned long long>(c));
    *error = text;
    return false;
}

bool CountedListFits(const ChunkView& c, uint64_t* count, std::string* error)
{
    if (c.length < 4) {
        *error = Describe("chunk %s too short for its count: %llu bytes, %llu needed", c, c.length, 4);
        return false;
    }
    *count = ReadU32(c.payload);
    if (*count > (c.length - 4) / 4) {
        *error = Describe("chunk %s lists %llu entries but holds only %llu bytes", c, *count, c.length);
        return false;
    }
    return true;
}

// The file must be exactly the FORM length + 8 bytes, and the chunks must tile it: each
// header whole, each payload inside the file.
bool ValidateContainer(const uint8_t* image, size_t size, std::string* error)
{
    char text[200];
    if (image == nullptr || size < 8) {
        snprintf(text, sizeof text, "file too short for a FORM header (%zu bytes)", size);
        *error = text;
        return false;
    }
    if (memcmp(image, "FORM", 4) != 0) {
        *error = "no FORM header";
        return false;
    }
    const uint64_t formLength = ReadChunkWord(image + 4);
    if (formLength + 8 != size) {
        snprintf(text, sizeof text, "FORM length %llu does not match the file size %zu (expected %zu)",
                 static_cast<unsigned long long>(formLength), size, size - 8);
        *error = text;
        return false;
    }
    size_t at = 8;
    while (at < size) {
        if (size - at < 8) {
            snprintf(text, sizeof text, "chunk header at %zu cut off by the end of the file (%zu bytes)", at, size);
            *error = text;
            return false;
        }
        const uint32_t length = ReadChunkWord(image + at + 4);
        if (length > size - at - 8) {
            snprintf(text, sizeof text, "chunk %s at %zu: length %u runs past the end of the file (%zu bytes)",
                     TagChars(ReadChunkWord(image + at)).text, at, length, size);
            *error = text;
            return false;
        }
        at += 8 + static_cast<size_t>(length);
    }
    return true;
}

bool GameData_LoadFile(const char* path)
{
    FreeGameData();
    g_TraceConsole->Output("Reading File %s\n", path);
    FILE* f = fopen(path, "rb");
    long size = -1;
    if (f && fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    uint8_t* data = nullptr;
    bool ok = f && size > 0 && fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(size)));
        ok = fread(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    }
    if (f) fclose(f);
    if (!ok) {
        MEM_FREE(data);
        g_ProcessConsole.Output("FAILED to load File %s\n", path);
        return false;
    }
    g_TraceConsole->Output("Loaded File %s(%d)\n", path, static_cast<int>(size));
    g_GameData.image = data;
    g_GameData.size = static_cast<size_t>(size);
    g_GameData.loadedSize = size + 128;
    g_GameData.ownsImage = true;
    g_GameData.gamePath = path;
    if (memcmp(data, "FORM", 4) == 0 || (size >= 4 && memcmp(data, "MROF", 4) == 0)) g_TraceConsole->Output("IFF wad found\n");
    return true;
}

bool GameData_LoadMemory(const uint8_t* data, size_t size)
{
    FreeGameData();
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(size ? size : 1));
    if (size) memcpy(copy, data, size);
    g_GameData.image = copy;
    g_GameData.size = size;
    g_GameData.loadedSize = static_cast<int64_t>(size) + 128;
    g_GameData.ownsImage = true;
    return true;
}

void FreeGameData()
{
    if (g_GameData.ownsImage) MEM_FREE(const_cast<uint8_t*>(g_GameData.image));
    g_GameData.image = nullptr;
    g_GameData.size = 0;
    g_GameData.loadedSize = 0;
    g_GameData.ownsImage = false;
    ForgetImagePointers();
}

// The container is checked whole before anything is reset or read, so a damaged file leaves
// the tables as they were. A reader that finds its payload damaged stops the walk.
bool ProcessChunks(const uint8_t* image, size_t size)
{
    g_TraceConsole->Output("initialise everything!\n");
    if (image == nullptr) return false;
    std::string error;
    if (!ValidateContainer(image, size, &error)) {
        ReportDamage(error);
        return false;
    }

    Script_Init();
    InitObjectTable();
    Sprite_Reset();
    Background_Init();
    Font_Init();
    Room_Init();
    ResetOptions();
    if (g_GameHeader.majorVersion > 1) {
        g_CameraManager.Reset();
        g_DefaultCameraId = g_CameraManager.CreateCamera()->GetID();
    }
    ForgetImagePointers();
    if (g_CompiledCodeLink) BuildVariableTablesFromLink(g_CompiledCodeLink);
    g_GC.allocationGeneration = 4;

    const ImageBounds bounds(image, size);
    bool result = true;
    bool damaged = false;
    WalkChunks(image, size, [&](const ChunkView& c) {
        const TagText tag = TagChars(c.tag);
        g_TraceConsole->Output("Process Chunk: %s   %d\n", tag.text, static_cast<int>(c.length));
        if (c.length == 0) return true;
        const DispatchEntry* entry = FindEntry(c.tag);
        if (entry == nullptr) {
            g_ProcessConsole.Output("unknown Chunk %s:%d\n", tag.text, static_cast<int32_t>(c.tag));
            result = false;
            return true;
        }
        if (entry->handler && !entry->handler(c, bounds, &error)) {
            damaged = true;
            return false;
        }
        return true;
    });

    if (!damaged && g_CompiledCodeLink) BindCompiledCodeLink(g_CompiledCodeLink);
    g_GC.allocationGeneration = 0;
    if (damaged) {
        ReportDamage(error);
        return false;
    }
    return result;
}

bool LoadGameData()
{
    g_TraceConsole->Output("LoadGameData()\n");
    return ProcessChunks(g_GameData.image, g_GameData.size);
}

void LoadGameDataOrExit()
{
    if (LoadGameData()) return;
    g_ProcessConsole.Output("Failed to load the game\n");
    exit(1);
}

InitCompiledCodeLinkFn g_FillCompiledCodeLink = nullptr;
CIniFile* g_OptionsIni = nullptr;

namespace {

// The directory part of a path with `file` put after its last separator; empty without one.
std::string BesideFile(const std::string& path, const char* file)
{
    size_t cut = path.rfind('/');
    if (cut == std::string::npos) cut = path.rfind('\\');
    if (cut == std::string::npos) return std::string();
    return path.substr(0, cut + 1) + file;
}

} // namespace

// Finds the data file (bundle first, else the save area), reads it whole, and loads the
// options file beside it. A missing file ends the process with status 1.
int RunnerLoadGame()
{
    const char* game = g_CommandLine.gameFile;
    g_TraceConsole->Output("RunnerLoadGame: %s\n", game ? game : "(null)");
    if (g_FillCompiledCodeLink) {
        static CompiledCodeLink link;
        link = CompiledCodeLink {};
        g_FillCompiledCodeLink(&link);
        InstallCompiledCodeLink(&link);
    }
    if (!game || !*game) exit(1);

    const bool fromBundle = BundleFileExists(game);
    std::vector<char> resolved(strlen(game) + strlen(GetBundlePrefix()) + 1024);
    if (fromBundle)
        MakeBundlePath(resolved.data(), game);
    else
        MakeSaveAreaPath(resolved.data(), game);
    const std::string path = resolved.data();
    g_TraceConsole->Output("RunnerLoadGame() - %s\n", path.c_str());
    g_TraceConsole->Output("QPG Game launching. Game file: %s\n", path.c_str());

    const std::string ini = BesideFile(path, "options.ini");
    if (!ini.empty()) {
        g_TraceConsole->Output("Checking if INIFile exists at %s\n", ini.c_str());
        if (access(ini.c_str(), R_OK) == 0) {
            g_TraceConsole->Output("INIFile %s Exists, loading....\n", ini.c_str());
            delete g_OptionsIni;
            g_OptionsIni = new CIniFile();
            g_OptionsIni->Load(ini.c_str());
            ReadLinuxIniOptions(*g_OptionsIni);
        }
    }

    if (!GameData_LoadFile(path.c_str())) {
        char message[1024];
        snprintf(message, sizeof message, "Unable to find game!!: %s", path.c_str());
        ShowMessage(message);
        exit(1);
    }
    return 0;
}
