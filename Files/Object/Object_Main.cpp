// The object table: reading OBJT, linking parents, lookups, internal objects and shutdown.
#include "Platform/ByteRead.h"
#include "Files/Object/Object_Main.h"

#include "Files/Code/Code_ErrorReport.h"
#include "Files/Code/Code_Event.h"
#include "Files/Support/Linux/Support_FileM.h"
#include "Platform/Console.h"

#include <cstdio>
#include <cstring>

CHash<CObjectDef>* g_ObjectHash = nullptr;
int32_t g_ObjectNumber = 0;
int32_t g_InternalObjectIndex = 0;
bool g_ObjectSpriteMarker = false;

namespace {

constexpr int32_t kObjectBuckets = 512;
// Parent indices outside this range never give a parent pointer.
constexpr int32_t kMaxParentIndex = 99999;

// The error report prints the name with %s, so a nameless object reads as an empty name.
const char* ObjectNameForReport(int32_t index)
{
    const char* name = Object_GetName(index);
    return name ? name : "";
}

} // namespace

void InitObjectTable()
{
    if (g_ObjectHash) Object_FreeAll();
    g_ObjectNumber = 0;
    g_ObjectHash = new CHash<CObjectDef>(kObjectBuckets);
    g_ErrorReportNames.objectName = &ObjectNameForReport;
    g_ErrorReportNames.eventDescription = &GetEventDescription;
}

// Makes one object per non-empty record offset, then links them and adds the internal object.
bool ReadObjectsChunk(const uint8_t* body, const uint8_t* image, int32_t formatVersion)
{
    if (g_ObjectHash == nullptr) InitObjectTable();
    const int32_t count = ReadI32(body);
    g_ObjectNumber = count > 0 ? count : 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(body + 4 + 4 * static_cast<size_t>(i));
        if (offset == 0) continue;
        const uint8_t* record = image + offset;
        CObjectDef* object = new CObjectDef(i);
        object->LoadFromData(record, image, formatVersion);
        const uint32_t nameOffset = ReadU32(record);
        object->SetName(nameOffset ? reinterpret_cast<const char*>(image + nameOffset) : nullptr);
        g_ObjectHash->Insert(i, object);
    }
    LinkObjects();
    g_InternalObjectIndex = AddInternalObject();
    return true;
}

// Parent pointers and children maps first; then every object inherits its ancestors'
// events and, once all have, receives the collision events spread over descendants.
void LinkObjects()
{
    if (g_ObjectHash == nullptr) return;
    g_ObjectHash->Walk([](int32_t, CObjectDef* object) {
        const int32_t p = object->m_parentIndex;
        if (p < 0 || p > kMaxParentIndex) return;
        CObjectDef* parent = Object_Get(p);
        if (parent == nullptr) return;
        object->m_parent = parent;
        parent->m_children.Insert(object->m_index, object);
    });

    const int64_t start = GetTimeMicroseconds();
    g_ObjectHash->Walk([](int32_t, CObjectDef* object) { object->InheritEvents(); });
    g_ObjectHash->Walk([](int32_t, CObjectDef* object) { object->SpreadCollisionEvents(); });
    const int64_t spent = GetTimeMicroseconds() - start;
    g_ProcessConsole.Output("Collision Event time(microsecs)=%ld\n", static_cast<long>(spent));
}

CObjectDef* Object_Get(int32_t index) { return g_ObjectHash ? g_ObjectHash->Find(index) : nullptr; }

bool Object_Exists(int32_t index) { return Object_Get(index) != nullptr; }

const char* Object_GetName(int32_t index)
{
    CObjectDef* object = Object_Get(index);
    return object ? object->m_name : "<undefined>";
}

int32_t Object_Find(const char* name)
{
    if (g_ObjectHash == nullptr || name == nullptr) return -1;
    int32_t found = -1;
    g_ObjectHash->Walk([&](int32_t, CObjectDef* object) {
        if (object->m_name && strcmp(object->m_name, name) == 0) {
            found = object->m_index;
            return false;
        }
        return true;
    });
    return found;
}

int32_t AddInternalObject()
{
    if (g_ObjectHash == nullptr) g_ObjectHash = new CHash<CObjectDef>(kObjectBuckets);
    const int32_t index = g_ObjectNumber;
    CObjectDef* object = new CObjectDef(index);
    char name[48];
    snprintf(name, sizeof name, "__QPInternalObject__%d", index);
    object->SetName(name);
    g_ObjectHash->Insert(index, object);
    ++g_ObjectNumber;
    return index;
}

// Frees the object and its node. The object also leaves its parent's children map and
// its children lose their parent pointer, so no object keeps pointing at freed memory.
bool Object_Delete(int32_t index)
{
    if (g_ObjectHash == nullptr) return true;
    CHash<CObjectDef>::Node* node = g_ObjectHash->FindNode(index);
    if (node == nullptr) return true;
    CObjectDef* object = g_ObjectHash->RemoveNode(node);
    if (object->m_parent) object->m_parent->m_children.Delete(index);
    for (const auto& s : object->m_children) {
        if (s.value && s.value->m_parent == object) s.value->m_parent = nullptr;
    }
    delete object;
    return true;
}

bool Object_Prepare()
{
    g_TraceConsole->Output("Preparing %d objects:\n", g_ObjectNumber);
    return true;
}

void Object_ClearAllInstanceLists()
{
    if (g_ObjectHash == nullptr) return;
    g_ObjectHash->Walk([](int32_t, CObjectDef* object) { object->ClearInstanceLists(); });
}

void Object_FreeAll()
{
    if (g_ObjectHash == nullptr) return;
    if (CHash<CObjectDef>::Node* node = g_ObjectHash->FindNode(g_InternalObjectIndex)) delete g_ObjectHash->RemoveNode(node);
    g_InternalObjectIndex = 0;
    g_ObjectNumber = 0;
    for (int32_t b = 0; b < g_ObjectHash->BucketCount(); ++b) {
        for (auto* n = g_ObjectHash->BucketAt(b).first; n; n = n->next) delete n->value;
    }
    delete g_ObjectHash;
    g_ObjectHash = nullptr;
    ObjectDef_FreeSpreadScratch();
    ObjectDef_FreeLoadedEvents();
}

void Object_ForEach(void (*fn)(CObjectDef* object))
{
    if (!g_ObjectHash) return;
    g_ObjectHash->Walk([fn](int32_t, CObjectDef* object) { fn(object); });
}
