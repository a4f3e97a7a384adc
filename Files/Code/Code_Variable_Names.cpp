// Variable names and ids: the old-model list, the new model's name arrays and name map.
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Code/Code_Runtime.h"

#include "Files/Code/Variable_BuiltIn.h"
#include "Platform/ByteRead.h"
#include "Platform/HashMap.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// Growable array of owned name copies; slots may be empty.
struct NameArray {
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t growth = 8;
    char** names = nullptr;

    void Reset(int32_t newCapacity)
    {
        Free();
        if (newCapacity > 0) {
            names = static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * newCapacity, __FILE__, __LINE__, true));
            capacity = newCapacity;
        }
    }
    void Free()
    {
        for (int32_t i = 0; i < count; ++i) MemoryManager::Free(names[i]);
        MemoryManager::Free(names);
        names = nullptr;
        capacity = count = 0;
    }
    void EnsureCapacity(int32_t n)
    {
        if (n <= capacity) return;
        int32_t grown = capacity + growth;
        if (grown < n) grown = n;
        MemoryManager::ResizeInPlace(&names, sizeof(char*) * grown, __FILE__, __LINE__);
        // A block whose size class already covers the new size is kept as it is, bytes past
        // the old request included: the new slots are cleared here.
        memset(static_cast<void*>(names + capacity), 0, sizeof(char*) * static_cast<size_t>(grown - capacity));
        capacity = grown;
    }
    void Put(int32_t index, char* name)
    {
        EnsureCapacity(index + 1);
        if (names[index]) MemoryManager::Free(names[index]);
        names[index] = name;
        if (count < index + 1) count = index + 1;
    }
};

struct CodeLocals {
    char* codeName;
    int32_t localCount;
    char** localNames;
};

NameArray s_globalNames;
NameArray s_instanceNames;
NameArray s_localNames;
NameArray s_oldNames;   // old model: one entry per name, grown by one
// Name copies owned by the map (freed with it).
CStrHashMap<int32_t>* s_nameMap = nullptr;
bool s_newModel = false;
CodeLocals* s_codeLocals = nullptr;
int32_t s_codeLocalCount = 0;
bool (*s_interpreterRunning)() = nullptr;
StringTableLookup s_stringAt = nullptr;
int32_t (*s_stringCount)() = nullptr;

void FreeNameMap()
{
    if (!s_nameMap) return;
    s_nameMap->ForEach([](const char* key, int32_t) { MemoryManager::Free(const_cast<char*>(key)); });
    s_nameMap->Free();
    delete s_nameMap;
    s_nameMap = nullptr;
}

CStrHashMap<int32_t>& NameMap()
{
    if (!s_nameMap) {
        s_nameMap = new CStrHashMap<int32_t>;
        s_nameMap->Init(128);
    }
    return *s_nameMap;
}

// Maps a copy of name to id; an equal key keeps its text and takes the new id.
void MapName(const char* name, int32_t id)
{
    auto& map = NameMap();
    if (auto* slot = map.Find(name)) {
        slot->value = id;
        return;
    }
    map.Insert(DuplicateString(name), id);
}

void FreeCodeLocals()
{
    for (int32_t i = 0; i < s_codeLocalCount; ++i) {
        MemoryManager::Free(s_codeLocals[i].codeName);
        for (int32_t j = 0; j < s_codeLocals[i].localCount; ++j) MemoryManager::Free(s_codeLocals[i].localNames[j]);
        MemoryManager::Free(s_codeLocals[i].localNames);
    }
    MemoryManager::Free(s_codeLocals);
    s_codeLocals = nullptr;
    s_codeLocalCount = 0;
}

// Arrays made at process start with capacity 8.
struct StartTables {
    StartTables()
    {
        s_globalNames.Reset(8);
        s_instanceNames.Reset(8);
        s_localNames.Reset(8);
    }
} s_startTables;

} // namespace

void SetNewVariableModel(bool enabled) { s_newModel = enabled; }
bool IsNewVariableModel() { return s_newModel; }

void InitVariableTables(int32_t globalCapacity, int32_t instanceCapacity, int32_t /*localCount*/)
{
    s_globalNames.Reset(globalCapacity);
    s_instanceNames.Reset(instanceCapacity);
    FreeNameMap();
    NameMap();
}

int32_t RegisterVariableName(const char* name, int32_t kind, int32_t index)
{
    // A slot index below 0 would write before the name table: such a name cannot be recorded.
    const bool stores = kind == VARIABLE_KIND_INSTANCE || kind == VARIABLE_KIND_GLOBAL || kind == VARIABLE_KIND_STATIC;
    if (index < 0 && stores) return -1;
    switch (kind) {
    case VARIABLE_KIND_INSTANCE:
    case VARIABLE_KIND_GLOBAL:
    case VARIABLE_KIND_STATIC:
        s_instanceNames.Put(index, DuplicateString(name));
        MapName(name, VARIABLE_USER_BASE + index);
        return VARIABLE_USER_BASE + index;
    case VARIABLE_KIND_REFERENCE: {
        for (int32_t i = 0; i < s_globalNames.count; ++i)
            if (s_globalNames.names[i] && strcmp(s_globalNames.names[i], name) == 0) return i;
        if (auto* slot = NameMap().Find(name); slot && slot->value >= 0) return slot->value;
        int32_t builtin = Variable_FindBuiltin(name);
        if (builtin >= 0) return builtin;
        if (index < 0) return -1;
        s_instanceNames.Put(index, DuplicateString(name));
        MapName(name, VARIABLE_UNRESOLVED_BASE + index);
        return VARIABLE_UNRESOLVED_BASE + index;
    }
    default:
        return VARIABLE_USER_BASE + index;
    }
}

int32_t FindVariableNameOld(const char* name)
{
    for (int32_t i = 0; i < s_oldNames.count; ++i)
        if (strcmp(s_oldNames.names[i], name) == 0) return VARIABLE_USER_BASE + i;
    return -1;
}

int32_t FindOrAddVariableId(const char* name)
{
    int32_t builtin = Variable_FindBuiltin(name);
    if (builtin >= 0) return builtin;
    int32_t id = FindVariableNameOld(name);
    if (id >= 0) return id;
    s_oldNames.growth = 1;
    s_oldNames.Put(s_oldNames.count, DuplicateString(name));
    return VARIABLE_USER_BASE + s_oldNames.count - 1;
}

int32_t FindVariableIdInHash(const char* name)
{
    if (!name) return -1;
    auto* slot = NameMap().Find(name);
    return slot ? slot->value : -1;
}

int32_t FindVariableId(const char* name) { return FindVariableIdInHash(name); }

int32_t FindOrAddInstanceVariable(const char* name)
{
    if (auto* slot = NameMap().Find(name); slot && slot->value >= 0) return slot->value;
    int32_t index = s_instanceNames.count;
    for (int32_t i = 0; i < s_instanceNames.count; ++i)
        if (!s_instanceNames.names[i]) {
            index = i;
            break;
        }
    s_instanceNames.Put(index, DuplicateString(name));
    MapName(name, VARIABLE_USER_BASE + index);
    return VARIABLE_USER_BASE + index;
}

int32_t LookupVariableId(const char* name, int32_t scope)
{
    int32_t id = Variable_FindBuiltin(name);
    if (id >= 0) return id;
    if (scope == 0 || scope == 1 || scope == 4) {
        id = FindVariableIdInHash(name);
        if (id >= 0) return id;
    }
    if ((scope == 2 || scope == 4) && s_interpreterRunning && s_interpreterRunning() && s_stringAt && s_stringCount) {
        int32_t n = s_stringCount();
        for (int32_t i = 0; i < n; ++i) {
            const char* s = s_stringAt(i);
            if (s && strcmp(s, name) == 0) return 99999 + i + 1;
        }
    }
    return -1;
}

const char* GetVariableName(int32_t id)
{
    if (id < VARIABLE_USER_BASE) return Variable_GetBuiltinName(id);
    if (!s_newModel) {
        int32_t i = id - VARIABLE_USER_BASE;
        return i < s_oldNames.count ? s_oldNames.names[i] : "<unknown variable>";
    }
    int32_t i = id - VARIABLE_USER_BASE;
    if (i < s_instanceNames.count) return s_instanceNames.names[i];
    const char* found = nullptr;
    NameMap().ForEach([&](const char* key, int32_t value) {
        if (!found && value == id) found = key;
    });
    return found ? found : "<unknown variable>";
}

void AddGlobalVariableName(const char* name)
{
    for (int32_t i = 0; i < s_globalNames.count; ++i)
        if (!s_globalNames.names[i]) {
            s_globalNames.names[i] = DuplicateString(name);
            return;
        }
    s_globalNames.Put(s_globalNames.count, DuplicateString(name));
}

int32_t GetGlobalNameCount() { return s_globalNames.count; }

const char* GetGlobalName(int32_t i) { return i >= 0 && i < s_globalNames.count ? s_globalNames.names[i] : nullptr; }

void LoadCodeLocals(const uint8_t* payload, const uint8_t* image)
{
    FreeCodeLocals();
    auto text = [&](uint32_t offset) { return offset ? DuplicateString(reinterpret_cast<const char*>(image + offset)) : nullptr; };
    int32_t count = static_cast<int32_t>(ReadU32(payload));
    const uint8_t* p = payload + 4;
    if (count <= 0) return;
    s_codeLocals = static_cast<CodeLocals*>(MemoryManager::Alloc(sizeof(CodeLocals) * count, __FILE__, __LINE__, true));
    s_codeLocalCount = count;
    for (int32_t i = 0; i < count; ++i) {
        CodeLocals& c = s_codeLocals[i];
        c.localCount = static_cast<int32_t>(ReadU32(p));
        c.codeName = text(ReadU32(p + 4));
        p += 8;
        if (c.localCount > 0)
            c.localNames = static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * c.localCount, __FILE__, __LINE__, true));
        for (int32_t j = 0; j < c.localCount; ++j) {
            c.localNames[j] = text(ReadU32(p + 4));
            p += 8;
        }
    }
}

void FreeVariableNames()
{
    s_globalNames.Free();
    s_instanceNames.Free();
    s_localNames.Free();
    s_oldNames.Free();
    FreeNameMap();
    FreeCodeLocals();
}

void SetVariableLocalLookup(bool (*interpreterRunning)(), StringTableLookup stringAt, int32_t (*stringCount)())
{
    s_interpreterRunning = interpreterRunning;
    s_stringAt = stringAt;
    s_stringCount = stringCount;
}
