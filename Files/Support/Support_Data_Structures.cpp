// The ds lock, the ds map (CRC-keyed buckets of insertion-ordered chains) and the map table.
#include "Files/Support/Support_Data_Structures.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Compare.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <new>

double g_DsPrecision = 1e-08;
DsIndexTable g_DsMapTable;

namespace {

std::atomic<uint64_t> s_nextMapSerial {1};

// Made exactly once, also when two threads ask first at the same moment (static init).
Mutex& DsMutex()
{
    static Mutex* mutex = new Mutex("DsMutex");
    return *mutex;
}

// Holds "DsMutex" for a scope; released on every way out, a raised script error included.
class DsLock {
public:
    DsLock() { LockDsMutex(); }
    ~DsLock() { UnlockDsMutex(); }
    DsLock(const DsLock&) = delete;
    DsLock& operator=(const DsLock&) = delete;
};

void DestroyEntry(DsMapEntry* entry)
{
    FreeValue(&entry->key);
    FreeValue(&entry->value);
    delete entry;
}

bool KeysMatch(const RValue* stored, const RValue* key)
{
    return CompareRValues(stored, key, false, g_DsPrecision) == 0;
}

} // namespace

void LockDsMutex() { DsMutex().Lock(); }
void UnlockDsMutex() { DsMutex().Unlock(); }

// ---------------------------------------------------------------------------
// CDS_Map

CDS_Map::CDS_Map() { Init(256); }

CDS_Map::CDS_Map(int32_t bucketCount) { Init(bucketCount); }

// A count below 1 gets one bucket; any other count is used as given (mask count - 1).
void CDS_Map::Init(int32_t bucketCount)
{
    m_serial = s_nextMapSerial++;
    if (bucketCount < 1) bucketCount = 1;
    m_table = new DsMapTable;
    m_table->buckets = static_cast<DsMapBucket*>(
        MEM_ALLOC_CLEAR(sizeof(DsMapBucket) * static_cast<size_t>(bucketCount)));
    m_table->mask = bucketCount - 1;
    m_table->count = 0;
}

CDS_Map::~CDS_Map()
{
    Clear();
    MEM_FREE(m_table->buckets);
    delete m_table;
}

uint32_t CDS_Map::HashKey(const RValue* key)
{
    switch (key->Kind()) {
    case VALUE_STRING: return Crc32_StringOrNull(key->str ? key->str->text : nullptr);
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR: return Crc32_Bytes(&key->v64, 8);
    case VALUE_UNDEFINED:
    case VALUE_UNSET: return 0;
    default: {
        double d = key->Kind() == VALUE_REAL ? key->real : ValueToReal(key);
        return Crc32_Bytes(&d, 8);
    }
    }
}

DsMapEntry* CDS_Map::Find(const RValue* key) const
{
    const int32_t hash = static_cast<int32_t>(HashKey(key));
    const DsMapBucket& bucket = m_table->buckets[static_cast<uint32_t>(hash) & static_cast<uint32_t>(m_table->mask)];
    for (DsMapNode* node = bucket.first; node; node = node->next) {
        if (node->hash == hash && KeysMatch(&node->entry->key, key)) return node->entry;
    }
    return nullptr;
}

// Appends a node with copies of key and value at the end of its bucket's chain.
void CDS_Map::Append(uint32_t hash, const RValue* key, const RValue* value)
{
    auto* entry = new DsMapEntry;
    CopyValue(&entry->key, key);
    CopyValue(&entry->value, value);
    auto* node = static_cast<DsMapNode*>(MEM_ALLOC(sizeof(DsMapNode)));
    node->hash = static_cast<int32_t>(hash);
    node->entry = entry;
    node->next = nullptr;
    DsMapBucket& bucket = m_table->buckets[hash & static_cast<uint32_t>(m_table->mask)];
    node->previous = bucket.last;
    if (bucket.last)
        bucket.last->next = node;
    else
        bucket.first = node;
    bucket.last = node;
    ++m_table->count;
}

bool CDS_Map::Add(const RValue* key, const RValue* value)
{
    if (Find(key)) return false;
    Append(HashKey(key), key, value);
    return true;
}

bool CDS_Map::Set(const RValue* key, const RValue* value)
{
    if (DsMapEntry* entry = Find(key)) {
        AssignValue(&entry->value, value);
        return true;
    }
    Append(HashKey(key), key, value);
    return false;
}

void CDS_Map::Delete(const RValue* key)
{
    const int32_t hash = static_cast<int32_t>(HashKey(key));
    DsMapBucket& bucket = m_table->buckets[static_cast<uint32_t>(hash) & static_cast<uint32_t>(m_table->mask)];
    for (DsMapNode* node = bucket.first; node; node = node->next) {
        if (node->hash != hash || !KeysMatch(&node->entry->key, key)) continue;
        if (node->previous)
            node->previous->next = node->next;
        else
            bucket.first = node->next;
        if (node->next)
            node->next->previous = node->previous;
        else
            bucket.last = node->previous;
        DestroyEntry(node->entry);
        MEM_FREE(node);
        --m_table->count;
        return;
    }
}

// From the last bucket down, every entry released and every node freed.
void CDS_Map::Clear()
{
    DsLock lock;
    for (int32_t b = m_table->mask; b >= 0; --b) {
        DsMapBucket& bucket = m_table->buckets[b];
        DsMapNode* node = bucket.first;
        while (node) {
            DsMapNode* next = node->next;
            DestroyEntry(node->entry);
            MEM_FREE(node);
            node = next;
        }
        bucket.first = bucket.last = nullptr;
    }
    m_table->count = 0;
}

bool CDS_Map::AddKeyValue(const char* key, const char* text, double number)
{
    RValue k = MakeUndefined();
    InitStringValue(&k, key);
    k.flags = 0;
    RValue v = MakeReal(number);
    if (text) {
        InitStringValue(&v, text);
        v.flags = 0;
    }
    const bool added = Add(&k, &v);
    FreeValue(&k);
    FreeValue(&v);
    return added;
}

DsMapEntry* CDS_Map::FindFirst() const
{
    for (int32_t b = 0; b <= m_table->mask; ++b) {
        if (m_table->buckets[b].first) return m_table->buckets[b].first->entry;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The map table

namespace {

// The allocation rule of every ds table: lowest free slot, else grow by 16. Caller holds the lock.
int32_t ClaimSlot(DsIndexTable& table)
{
    for (int32_t i = 0; i < table.count; ++i) {
        if (!table.entries[i]) return i;
    }
    if (table.count >= table.capacity) {
        const int32_t capacity = table.count + 16;
        MemoryManager::ResizeInPlace(&table.entries, sizeof(CDS_Map*) * static_cast<size_t>(capacity), __FILE__,
                                     __LINE__);
        for (int32_t i = table.capacity; i < capacity; ++i) table.entries[i] = nullptr;
        table.capacity = capacity;
    }
    return table.count++;
}

// The map at a valid index; the caller holds the lock.
CDS_Map* MapAt(int32_t index)
{
    if (index < 0 || index >= g_DsMapTable.count) return nullptr;
    return g_DsMapTable.entries[index];
}

} // namespace

int32_t AllocDsMapSlot()
{
    DsLock lock;
    return ClaimSlot(g_DsMapTable);
}

CDS_Map* GetDsMap(int32_t index)
{
    DsLock lock;
    if (index < 0 || index >= g_DsMapTable.capacity) return nullptr;
    return g_DsMapTable.entries[index];
}

// The map is filled before it has an index, so only the claim and store need the lock.
int32_t CreateDsMap(int32_t count, ...)
{
    auto* map = new CDS_Map();
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(args, const char*);
        const double number = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddKeyValue(key, text, number);
    }
    va_end(args);
    DsLock lock;
    const int32_t index = ClaimSlot(g_DsMapTable);
    g_DsMapTable.entries[index] = map;
    return index;
}

bool DsMapAddRealSafe(int32_t index, const char* key, double number)
{
    if (!key) return false;
    DsLock lock;
    CDS_Map* map = MapAt(index);
    if (!map) return false;
    map->AddKeyValue(key, nullptr, number);
    return true;
}

bool DsMapAddStringSafe(int32_t index, const char* key, const char* text)
{
    if (!key) return false;
    DsLock lock;
    CDS_Map* map = MapAt(index);
    if (!map) return false;
    map->AddKeyValue(key, text ? text : "", 0);
    return true;
}

void DestroyDsMap(int32_t index)
{
    DsLock lock;
    if (index < 0 || index >= g_DsMapTable.count) {
        ReportFatalError("Data structure with index does not exist.");
        return;
    }
    CDS_Map* map = g_DsMapTable.entries[index];
    if (!map) return;
    delete map;
    g_DsMapTable.entries[index] = nullptr;
}

void FreeDsMapSlot(int32_t index)
{
    DsLock lock;
    CDS_Map* map = MapAt(index);
    if (!map) return;
    delete map;
    g_DsMapTable.entries[index] = nullptr;
}

int32_t CountDsMaps()
{
    DsLock lock;
    int32_t n = 0;
    for (int32_t i = 0; i < g_DsMapTable.count; ++i) n += g_DsMapTable.entries[i] ? 1 : 0;
    return n;
}

void FreeAllDsMaps()
{
    DsLock lock;
    for (int32_t i = 0; i < g_DsMapTable.count; ++i) {
        delete g_DsMapTable.entries[i];
        g_DsMapTable.entries[i] = nullptr;
    }
}
