// Data structures shared by scripts and runner code: the ds lock and the ds maps with their table.
#ifndef RUNNER_SUPPORT_SUPPORT_DATA_STRUCTURES_H
#define RUNNER_SUPPORT_SUPPORT_DATA_STRUCTURES_H

#include "Files/Code/RValue.h"

#include <cstdint>

// The epsilon with which structures compare the values they hold.
extern double g_DsPrecision;

// "DsMutex": recursive, made on first use; guards the map table and every map.
void LockDsMutex();
void UnlockDsMutex();

// One key/value pair of a map; both are stored copies.
struct DsMapEntry {
    RValue key;
    RValue value;
};

struct DsMapNode {
    DsMapNode* previous;
    DsMapNode* next;
    int32_t hash;
    DsMapEntry* entry;
};

struct DsMapBucket {
    DsMapNode* first;
    DsMapNode* last;
};

struct DsMapTable {
    DsMapBucket* buckets;
    int32_t mask;
    int32_t count;
};

// A hash map from script values to script values. Operations other than Clear take no
// lock: callers hold "DsMutex".
class CDS_Map {
public:
    CDS_Map();
    explicit CDS_Map(int32_t bucketCount);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    DsMapEntry* Find(const RValue* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    bool IsEmpty() const { return m_table->count == 0; }
    int32_t Size() const { return m_table->count; }
    // Adds when the key is absent; false and no change when it is present.
    bool Add(const RValue* key, const RValue* value);
    // Replaces the value of a present key (true) or adds the pair (false).
    bool Set(const RValue* key, const RValue* value);
    void Delete(const RValue* key);
    // Empties the map under "DsMutex"; the buckets stay.
    void Clear();
    // Add of a string key with the string value when given, else the number.
    bool AddKeyValue(const char* key, const char* text, double number);
    // The first entry in iteration order (bucket 0 up, each chain oldest first); null when empty.
    DsMapEntry* FindFirst() const;

    // The key hash of the map: CRC-32 of the text, of the payload bytes of reference kinds,
    // 0 for undefined and unset, else of the value as a double.
    static uint32_t HashKey(const RValue* key);

    DsMapTable* m_table;
    uint32_t m_destroyStamp = 0;
    void* m_proxy = nullptr;
    // Unique for every map made in the run: tells a map from a later one in the same slot.
    uint64_t m_serial;

private:
    void Init(int32_t bucketCount);
    void Append(uint32_t hash, const RValue* key, const RValue* value);
};

// The map table: entries by index (null = free slot), slots handed out and allocated.
struct DsIndexTable {
    CDS_Map** entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
extern DsIndexTable g_DsMapTable;

// The lowest free map index, the table growing by 16 slots when full; under "DsMutex".
int32_t AllocDsMapSlot();
// The map at the index, null when outside the table or free; reads under "DsMutex".
CDS_Map* GetDsMap(int32_t index);
// A new map of count triples {const char* key, double number, const char* text or null};
// each value is the text when given, else the number. Answers its index.
int32_t CreateDsMap(int32_t count, ...);
// Add of a numeric or string entry under a string key; false for a null key or no map.
bool DsMapAddRealSafe(int32_t index, const char* key, double number);
bool DsMapAddStringSafe(int32_t index, const char* key, const char* text);
// ds_map_destroy of one index: outside the table is the script error "Data structure with
// index does not exist."; a free slot inside it is left alone.
void DestroyDsMap(int32_t index);
// Destroys the map at the index and clears its slot without a report (a free slot or an
// index outside the table does nothing); used where the caller made the map itself.
void FreeDsMapSlot(int32_t index);
// Number of live maps.
int32_t CountDsMaps();
// Destroys every map (game end); the table keeps its size.
void FreeAllDsMaps();

#endif
