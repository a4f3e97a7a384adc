// The game-level built-in family: instance built-ins, their typed direct entries, the registrar.
#ifndef RUNNER_FUNCTION_FUNCTION_GAME_H
#define RUNNER_FUNCTION_FUNCTION_GAME_H

#include "Files/Code/RValue.h"

#include <cstdint>

class QPObjectBase;

// Registers the family's built-ins, in their fixed order.
void InitGameFunctions();

void F_InstanceFind(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_InstanceExists(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_InstanceNumber(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_InstanceNearest(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_InstanceFurthest(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_InstanceCreateDepth(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_InstanceCreateLayer(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_InstanceCopy(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_InstanceChange(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_InstanceDestroy(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_InstanceIdGet(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);

// Typed entries that compiled code calls directly.
bool InstanceExistsDirect(QPObjectBase* self, QPObjectBase* other, int32_t target);
int32_t InstanceNumberDirect(QPObjectBase* self, QPObjectBase* other, int32_t target);
void InstanceDestroyDirect(QPObjectBase* self, QPObjectBase* other, int argc, RValue** args);
void InstanceChangeDirect(QPObjectBase* self, int32_t objectIndex, bool runEvents);

// Destroys every live instance the target selects: with events as DestroyInstance does,
// without them only the Clean Up event before the destroy mark.
void DestroyInstances(QPObjectBase* self, QPObjectBase* other, int32_t target, bool runEvents);

#endif
