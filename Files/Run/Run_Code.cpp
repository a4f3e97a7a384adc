// The code, variable and function chunk readers.
#include "Files/Run/Run_Code.h"

#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t ARGUMENTS_VARIABLE_ID = 10000000;

void Fail(std::string* error, const char* format, uint64_t a, uint64_t b = 0)
{
    char text[200];
    snprintf(text, sizeof text, format, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    *error = text;
}

// Operand bytes that follow an instruction word with bit 30 set, by the low four bits of its
// type byte: double, float, int, long, bool, variable, string.
uint32_t OperandSize(uint32_t word)
{
    static const uint8_t kSizes[7] = {8, 4, 4, 8, 4, 4, 4};
    if ((word & 0x40000000u) == 0) return 0;
    const uint32_t type = (word >> 16) & 0xF;
    return type <= 6 ? kSizes[type] : 0;
}

// Walks length bytes of bytecode at start; old-layout words are rewritten to the new opcodes.
// Every instruction with its operand must end inside the entry.
bool WalkBytecode(uint8_t* start, uint64_t length, bool rewrite, uint64_t at, std::string* error)
{
    uint64_t pc = 0;
    while (pc < length) {
        if (length - pc < 4) {
            Fail(error, "chunk CODE: instruction at %llu runs past its entry (%llu bytes)", at + pc, length);
            return false;
        }
        const uint32_t word = ReadU32(start + pc);
        const uint64_t size = 4 + OperandSize(word);
        if (size > length - pc) {
            Fail(error, "chunk CODE: instruction at %llu runs past its entry (%llu bytes)", at + pc, length);
            return false;
        }
        if (rewrite) {
            const uint32_t top = word >> 24;
            const uint32_t op = ConvertOldOpcode(top & 31);
            uint32_t out = (word & 0xE0FFFFFFu) | (op << 24);
            if (op == 21) out = (out & 0xFFFF00FFu) | (((top & 31) - 16) << 8);
            memcpy(start + pc, &out, 4);
        }
        pc += size;
    }
    return true;
}

bool NameFits(const ImageBounds& image, uint32_t name, const char* what, std::string* error)
{
    if (name != 0 && image.IsString(name)) return true;
    Fail(error, what, name, image.Size());
    return false;
}

enum class Chain { VariableOld, VariableNew, FunctionOld, FunctionNew };

// Replaces each of count references, starting at the absolute offset first, with id; each
// reference word holds the distance to the next occurrence until it is patched.
bool PatchChain(const ImageBounds& image, int32_t first, int32_t count, Chain chain, int32_t id, std::string* error)
{
    if (count <= 0) return true;
    if (static_cast<uint64_t>(count) > image.Size() / 4) {
        Fail(error, "reference chain of %llu occurrences cannot fit the file (%llu bytes)", static_cast<uint64_t>(count), image.Size());
        return false;
    }
    uint8_t* base = const_cast<uint8_t*>(image.Base());
    const int64_t wordOffset = chain == Chain::FunctionNew ? 0 : 4;
    int64_t at = first;
    for (int32_t i = 0; i < count; ++i) {
        if (at < 0 || !image.Has(static_cast<uint64_t>(at) + static_cast<uint64_t>(wordOffset), 4)) {
            Fail(error, "reference at %llu outside the file (%llu bytes)", static_cast<uint64_t>(at), image.Size());
            return false;
        }
        uint8_t* p = base + at + wordOffset;
        const uint32_t word = ReadU32(p);
        int64_t distance = 0;
        uint32_t out = static_cast<uint32_t>(id);
        switch (chain) {
        case Chain::VariableOld:
            distance = static_cast<int32_t>(word << 3) >> 3;
            out = (word & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu);
            break;
        case Chain::VariableNew:
            distance = static_cast<int32_t>(word << 4) >> 4;
            out = (word & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu);
            break;
        default:
            distance = static_cast<int32_t>(word);
            break;
        }
        memcpy(p, &out, 4);
        at += distance;
    }
    return true;
}

[[noreturn]] void UnknownName(const char* format, const char* name)
{
    ReportFatalError(format, name);
    exit(1);
}

bool IsGlobalName(const char* name)
{
    for (int32_t i = 0; i < GetGlobalNameCount(); ++i) {
        const char* g = GetGlobalName(i);
        if (g && strcmp(g, name) == 0) return true;
    }
    return false;
}

// A name to be resolved as a global, known or built-in name. One that resolves nowhere has no
// id (registering it under the index -6 would write before the name table).
int32_t RegisterReferenceName(const char* name)
{
    if (!IsGlobalName(name) && FindVariableIdInHash(name) < 0 && Variable_FindBuiltin(name) < 0) return -1;
    return RegisterVariableName(name, VARIABLE_KIND_REFERENCE, VARIABLE_KIND_REFERENCE);
}

// The code-locals list: u32 count, then per code {u32 local count, u32 name offset} followed
// by that many {u32 index, u32 name offset}; all inside the payload, names inside the file.
bool CodeLocalsFit(const uint8_t* list, uint64_t room, const ImageBounds& image, std::string* error)
{
    if (room < 4) {
        Fail(error, "chunk FUNC: code-locals list cut off (%llu bytes left)", room);
        return false;
    }
    const int32_t count = ReadI32(list);
    uint64_t at = 4;
    for (int32_t i = 0; i < count; ++i) {
        if (room - at < 8) {
            Fail(error, "chunk FUNC: code-locals entry %llu cut off by the end of the chunk (%llu bytes)", static_cast<uint64_t>(i), room);
            return false;
        }
        const int32_t locals = ReadI32(list + at);
        if (!NameFits(image, ReadU32(list + at + 4), "chunk FUNC: code-locals name offset %llu outside the file (%llu bytes)", error)) return false;
        at += 8;
        const uint64_t n = locals > 0 ? static_cast<uint64_t>(locals) : 0;
        if (n > (room - at) / 8) {
            Fail(error, "chunk FUNC: code-locals entry %llu lists more locals than the chunk holds (%llu bytes)", static_cast<uint64_t>(i), room);
            return false;
        }
        for (uint64_t j = 0; j < n; ++j, at += 8)
            if (!NameFits(image, ReadU32(list + at + 4), "chunk FUNC: local name offset %llu outside the file (%llu bytes)", error)) return false;
    }
    return true;
}

// One function record: look the name up, then patch its chain.
bool ReadFunctionRecord(const uint8_t* record, const ImageBounds& image, Chain chain, std::string* error)
{
    const uint32_t name = ReadU32(record);
    if (!NameFits(image, name, "chunk FUNC: function name offset %llu outside the file (%llu bytes)", error)) return false;
    const char* text = reinterpret_cast<const char*>(image.Base() + name);
    int32_t id = -1;
    FindFunctionId(text, &id);
    if (id < 0) UnknownName("Error on load\nUnable to find function %s\n", text);
    return PatchChain(image, ReadI32(record + 8), ReadI32(record + 4), chain, id, error);
}

} // namespace

uint8_t ConvertOldOpcode(uint32_t oldOpcode)
{
    oldOpcode &= 31;
    if (oldOpcode == 0 || oldOpcode == 31) return static_cast<uint8_t>(oldOpcode);
    if (oldOpcode <= 16) return static_cast<uint8_t>(oldOpcode + 4);
    if (oldOpcode <= 22) return 21;
    return static_cast<uint8_t>(oldOpcode - 1);
}

// New layout: entries that run inside another entry's bytecode are skipped, the rest are
// walked unchanged from their relative offset. Old layout: the bytecode follows the length
// and its opcodes are rewritten in place.
bool ReadCodeChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error)
{
    error->clear();
    if (length < 4) {
        Fail(error, "chunk CODE too short for its count: %llu bytes", length);
        return false;
    }
    const uint32_t count = ReadU32(payload);
    if (count > (length - 4) / 4) {
        Fail(error, "chunk CODE lists %llu entries but holds only %llu bytes", count, length);
        return false;
    }
    const bool newLayout = g_HeaderScan.newLayout;
    uint8_t* base = const_cast<uint8_t*>(image.Base());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32(payload + 4 + 4 * static_cast<size_t>(i));
        if (!image.Has(entry, newLayout ? 20 : 8)) {
            Fail(error, "chunk CODE: code entry offset %llu outside the file (%llu bytes)", entry, image.Size());
            return false;
        }
        if (!NameFits(image, ReadU32(base + entry), "chunk CODE: code name offset %llu outside the file (%llu bytes)", error)) return false;
        const int32_t size = ReadI32(base + entry + 4);
        if (newLayout && ReadU32(base + entry + 16) != 0) continue;
        if (size <= 0) continue;
        const int64_t start = newLayout ? static_cast<int64_t>(entry) + 12 + ReadI32(base + entry + 12) : static_cast<int64_t>(entry) + 8;
        if (start < 0 || !image.Has(static_cast<uint64_t>(start), static_cast<uint64_t>(size))) {
            Fail(error, "chunk CODE: bytecode of the entry at %llu runs outside the file (%llu bytes)", entry, image.Size());
            return false;
        }
        if (!WalkBytecode(base + start, static_cast<uint64_t>(size), !newLayout, static_cast<uint64_t>(start), error)) return false;
    }
    g_CodeEntryCount = static_cast<int32_t>(count);
    g_GameHasCode = true;
    return true;
}

bool ReadVariablesChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error)
{
    error->clear();
    if (length <= 31) {
        InitVariableTables(0, 0, 0);
        return false;
    }
    if (!g_HeaderScan.newLayout) return ReadVariablesChunkOld(payload, length, image, error);
    const int32_t globals = ReadI32(payload);
    int32_t instances = ReadI32(payload + 4);
    const int32_t locals = ReadI32(payload + 8);
    if (globals < 0 || instances < 0 || locals < 0) {
        Fail(error, "chunk VARI: negative variable count (globals %llu, instances %llu)", static_cast<uint32_t>(globals), static_cast<uint32_t>(instances));
        return false;
    }
    if (instances == 0) instances = 2;
    InitVariableTables(globals, instances, locals);
    g_StructSlotCount = instances;
    g_TraceConsole->Output("got %d global variables\n", globals);
    g_TraceConsole->Output("got %d instance variables\n", instances);
    g_TraceConsole->Output("got %d local variables\n", locals);
    const bool objectRuntime = g_GameHeader.objectRuntime;
    if (objectRuntime) RegisterVariableName("arguments", VARIABLE_KIND_INSTANCE, ARGUMENTS_VARIABLE_ID);

    for (uint64_t at = 12; length - at >= 20; at += 20) {
        const uint8_t* r = payload + at;
        const uint32_t name = ReadU32(r);
        if (name == 0) break;
        if (!NameFits(image, name, "chunk VARI: variable name offset %llu outside the file (%llu bytes)", error)) return false;
        const char* text = reinterpret_cast<const char*>(image.Base() + name);
        const int32_t kind = ReadI32(r + 4);
        const int32_t index = ReadI32(r + 8);
        int32_t id;
        if (index == VARIABLE_KIND_REFERENCE) {
            if (objectRuntime && strcmp(text, "arguments") == 0)
                id = RegisterVariableName(text, VARIABLE_KIND_INSTANCE, ARGUMENTS_VARIABLE_ID);
            else
                id = RegisterReferenceName(text);
        } else if (index < 0 && (kind == VARIABLE_KIND_INSTANCE || kind == VARIABLE_KIND_GLOBAL || kind == VARIABLE_KIND_STATIC ||
                                 kind == VARIABLE_KIND_REFERENCE)) {
            // A negative slot would be written before the name table.
            id = -1;
        } else {
            id = RegisterVariableName(text, kind, index);
        }
        if (id < 0) UnknownName("Error on load\nUnable to find variable %s\n", text);
        if (!PatchChain(image, ReadI32(r + 16), ReadI32(r + 12), Chain::VariableNew, id, error)) return false;
    }
    return true;
}

bool ReadVariablesChunkOld(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error)
{
    error->clear();
    for (uint64_t at = 0; length - at >= 12; at += 12) {
        const uint8_t* r = payload + at;
        const uint32_t name = ReadU32(r);
        if (!NameFits(image, name, "chunk VARI: variable name offset %llu outside the file (%llu bytes)", error)) return false;
        const char* text = reinterpret_cast<const char*>(image.Base() + name);
        const int32_t id = FindOrAddVariableId(text);
        if (id < 0) UnknownName("Error on load\nUnable to find variable %s\n", text);
        if (!PatchChain(image, ReadI32(r + 8), ReadI32(r + 4), Chain::VariableOld, id, error)) return false;
    }
    return true;
}

// The locals list is checked whole before any record is read, so a damaged list leaves the
// bytecode unpatched.
bool ReadFunctionsChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error)
{
    error->clear();
    if (!g_HeaderScan.newLayout) return ReadFunctionsChunkOld(payload, length, image, error);
    if (length < 4) {
        Fail(error, "chunk FUNC too short for its count: %llu bytes", length);
        return false;
    }
    const uint32_t count = ReadU32(payload);
    if (count > (length - 4) / 12) {
        Fail(error, "chunk FUNC lists %llu functions but holds only %llu bytes", count, length);
        return false;
    }
    const uint64_t localsAt = 4 + 12 * static_cast<uint64_t>(count);
    if (!CodeLocalsFit(payload + localsAt, length - localsAt, image, error)) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadFunctionRecord(payload + 4 + 12 * static_cast<size_t>(i), image, Chain::FunctionNew, error)) return false;
    LoadCodeLocals(payload + localsAt, image.Base());
    return true;
}

bool ReadFunctionsChunkOld(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error)
{
    error->clear();
    for (uint64_t at = 0; length - at >= 12; at += 12)
        if (!ReadFunctionRecord(payload + at, image, Chain::FunctionOld, error)) return false;
    return true;
}

bool DispatchCodeChunk(const ChunkView& c, const ImageBounds& image, std::string* error)
{
    return ReadCodeChunk(c.payload, c.length, image, error);
}

// A short payload answers false without damage; only damage stops the load.
bool DispatchVariablesChunk(const ChunkView& c, const ImageBounds& image, std::string* error)
{
    ReadVariablesChunk(c.payload, c.length, image, error);
    return error->empty();
}

bool DispatchFunctionsChunk(const ChunkView& c, const ImageBounds& image, std::string* error)
{
    return ReadFunctionsChunk(c.payload, c.length, image, error);
}
