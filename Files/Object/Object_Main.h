// The object table: every CObjectDef by object index, read from the OBJT chunk and linked.
#ifndef RUNNER_OBJECT_OBJECT_MAIN_H
#define RUNNER_OBJECT_OBJECT_MAIN_H

#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Hash.h"

#include <cstdint>

// The table itself; null before InitObjectTable and after Object_FreeAll.
extern CHash<CObjectDef>* g_ObjectHash;
// Object indices in use, counting indices whose record was empty; only grows while the game runs.
extern int32_t g_ObjectNumber;
// Index of the internal object made after the OBJT chunk.
extern int32_t g_InternalObjectIndex;
// Set by an object record whose sprite field carries the marker bit (read by the debug overlay).
extern bool g_ObjectSpriteMarker;

// Object count 0 and a new empty table of 512 buckets; installs the object-name and
// event-description lookups of the error reports.
void InitObjectTable();
// Reads the OBJT chunk: body is the chunk body, image the whole data file (offsets are
// absolute). Links the objects and adds the internal object. Always true.
bool ReadObjectsChunk(const uint8_t* body, const uint8_t* image, int32_t formatVersion);
// Parent pointers and children, then inherited and spread events (timed on the console).
void LinkObjects();

CObjectDef* Object_Get(int32_t index);
bool Object_Exists(int32_t index);
// The name (null for a nameless object), or "<undefined>" when there is no such object.
const char* Object_GetName(int32_t index);
// Index of the first object, in table walking order, with exactly this name; -1 when none.
int32_t Object_Find(const char* name);
// A new default object under the next index, named "__QPInternalObject__<index>"; answers the index.
int32_t AddInternalObject();
// Frees the object and its table node; the object count does not change.
bool Object_Delete(int32_t index);
bool Object_Prepare();
void Object_ClearAllInstanceLists();
// Calls fn on every object in table walking order.
void Object_ForEach(void (*fn)(CObjectDef* object));
// Frees every object and the table (the internal object first).
void Object_FreeAll();

#endif
