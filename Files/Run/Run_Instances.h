// The instance cores of the built-ins: create, destroy, change object, count, nearest, furthest.
#ifndef RUNNER_RUN_INSTANCES_H
#define RUNNER_RUN_INSTANCES_H

#include <cstdint>

class CInstance;
class QPObjectBase;

// A new instance of the object at (x, y) on the depth, its pre-create and create events
// run; null without a current room or for an unknown object (reported).
CInstance* CreateInstanceAtDepth(int32_t objectIndex, int32_t depth, float x, float y);
// The same on the layer of the current room with that id ("Specified layer does not exist"
// on the console when there is none), or of that name (a script error when there is none).
CInstance* CreateInstanceOnLayer(int32_t objectIndex, int32_t layerId, float x, float y);
CInstance* CreateInstanceOnNamedLayer(int32_t objectIndex, const char* layerName, float x, float y);
// Runs Destroy then Clean Up once per instance and marks it for removal.
void DestroyInstance(QPObjectBase* instance);
// Changes the instance into the object, with the destroy and create events when asked.
void ChangeInstance(QPObjectBase* instance, int32_t objectIndex, bool runEvents);
// Live instances that the target (all, an instance id or an object) selects.
int32_t InstanceNumber(int32_t target);
// The live instance of the object (or of the room with all) nearest to / furthest from
// (x, y); null for an instance id or when there is none.
CInstance* InstanceNearest(int32_t target, float x, float y);
CInstance* InstanceFurthest(int32_t target, float x, float y);

#endif
