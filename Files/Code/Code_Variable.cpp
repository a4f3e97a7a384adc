// The variable access layer: where a variable lives, which instance a target means, when a
// missing array is made and which message a failure reports.
#include "Files/Code/Code_Variable.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Object/Object_RoomState.h"
#include "Files/Run/Run_PendingLists.h"

#include <cstring>

bool NoInstanceFlag = false;
QPObjectBase* (*g_InterpreterSelf)() = nullptr;
QPObjectBase* (*g_InterpreterStatics)() = nullptr;

namespace {

bool IsUserId(int32_t id) { return static_cast<uint32_t>(id) > 9999u; }
bool IsGlobalBuiltin(int32_t id) { return id >= FirstGlobalBuiltinId && id <= 9999; }

CInstance* AsInstance(QPObjectBase* o)
{
    return o && o->m_objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}

// An object's own property under id, without creating one.
RValue* OwnProperty(QPObjectBase* o, int32_t id)
{
    if (!o || !o->m_propertyMap) return nullptr;
    return o->FindValue(id);
}

// The own property, else the prototype's own property; holder set accordingly.
RValue* OwnOrPrototype(QPObjectBase* o, int32_t id, QPObjectBase** holder)
{
    if (RValue* v = OwnProperty(o, id)) {
        *holder = o;
        return v;
    }
    if (RValue* v = OwnProperty(o->m_prototype, id)) {
        *holder = o->m_prototype;
        return v;
    }
    return nullptr;
}

// A new own property of o holding a new empty array.
RValue* NewArrayProperty(QPObjectBase* o, int32_t id)
{
    RValue* slot = o->GetOrAddValue(id);
    FreeValue(slot);
    RefDynamicArrayOfRValue* array = CreateArray();
    slot->arr = array;
    slot->kind = VALUE_ARRAY;
    slot->flags = 0;
    GC_WriteBarrier(o, array);
    return slot;
}

bool ReadSlot(RValue* out, RValue* slot, QPObjectBase* self, QPObjectBase* holder, int32_t index, bool makeArray,
              bool flag)
{
    CurrentSlotHolder = holder;
    bool ok = ReadVariableSlot(out, slot, self, index, makeArray, flag);
    CurrentSlotHolder = nullptr;
    return ok;
}

// The slot of an instance built-in on an object that is no instance.
RValue* BuiltinSlotOnStruct(QPObjectBase* o, int32_t id, QPObjectBase** holder, bool create)
{
    if (RValue* v = OwnProperty(o, id)) {
        *holder = o;
        return v;
    }
    const char* name = Variable_GetBuiltinName(id);
    int32_t userId = FindVariableId(name);
    if (userId >= 0) {
        *holder = o;
        return o->FindValueByName(name);
    }
    if (RValue* v = OwnProperty(o->m_prototype, id)) {
        *holder = o->m_prototype;
        return v;
    }
    if (create) {
        *holder = o;
        return o->GetOrAddValue(id);
    }
    return nullptr;
}

bool Live(const CInstance* i) { return i && i->IsLive(); }

bool OnObjectOrAncestor(const CInstance* i, int32_t objectIndex)
{
    return i->m_object && (i->m_object->m_index == objectIndex || i->m_object->IsDescendantOf(objectIndex));
}

CInstance* FirstLiveOfObject(int32_t objectIndex, bool ancestorsOnPendingLists)
{
    if (CObjectDef* object = Object_Get(objectIndex)) {
        for (CInstance* i : object->m_instancesWithDescendants)
            if (Live(i)) return i;
    }
    for (PendingInstanceList* list : {&g_ObjectChangeList, &g_ActivationList}) {
        for (int32_t k = 0; k < list->count; ++k) {
            CInstance* i = list->items[k];
            if (!Live(i)) continue;
            if (ancestorsOnPendingLists ? OnObjectOrAncestor(i, objectIndex) : i->m_objectIndex == objectIndex)
                return i;
        }
    }
    return nullptr;
}

CInstance* LiveById(int32_t id)
{
    CInstance* i = FindInstanceById(id);
    return i && !(i->m_instanceFlags & INSTANCE_FLAG_DESTROYED) ? i : nullptr;
}

const char* ObjectNameOrNull(int32_t index)
{
    CObjectDef* object = Object_Get(index);
    return object && object->m_name ? object->m_name : "(null)";
}

void ReportReadFailure(int32_t target, int32_t id, int32_t index, const char* third)
{
    if (ArrayIndexError.set) {
        ReportFatalError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", ArrayIndexError.index,
                         ArrayIndexError.length, target, id, id, index);
    } else if (NoInstanceFlag) {
        ReportFatalError("Unable to find any instance for object index '%d' name '%s'", target,
                         ObjectNameOrNull(target));
    } else if (third) {
        ReportFatalError("%s", third);
    } else {
        int32_t shown = target;
        if (target == -1 && g_InterpreterSelf) {
            if (CInstance* self = AsInstance(g_InterpreterSelf())) shown = self->m_id;
        }
        ReportFatalError("Variable Get %d (%d, %d)", shown, id, index);
    }
}

// Accessor pairs of the object runtime: getter in slot 0, setter in slot 1.
bool IsAccessorPair(const RValue* v)
{
    return v->Kind() == VALUE_OBJECT && v->obj && v->obj->m_objectKind == OBJECT_KIND_ACCESSOR_PAIR;
}

void CallAccessorPart(QPObjectBase* holder, QPObjectBase* pair, int32_t part, RValue* result, RValue* argument)
{
    RValue* method = pair->FindValue(part);
    if (!method || !method->obj) return;
    RValue callee = *method;
    callee.kind = VALUE_OBJECT;
    RValue* args[1] = {argument};
    CallMethod(holder, holder, result, argument ? 1 : 0, &callee, args);
}

// A method value around the built-in function of that name, for an unassigned global.
bool WrapBuiltinFunction(int32_t id, RValue* out)
{
    const char* name = GetVariableName(id);
    int32_t fn = -1;
    if (!name || !FindFunctionId(name, &fn) || fn < 0 || fn >= g_BuiltinFunctionCount) return false;
    FreeValue(out);
    CreateEmptyMethod(out);
    static_cast<CScriptRef*>(out->obj)->m_function0 = reinterpret_cast<void*>(g_BuiltinFunctions[fn].routine);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Readers

bool Variable_ReadFromObject(QPObjectBase* o, int32_t id, int32_t index, RValue* out, bool makeArray, bool flag)
{
    *out = MakeUnset();
    if (!o) return false;
    if (!IsUserId(id) && IsGlobalBuiltin(id)) {
        if (id >= g_BuiltinVariableCount) return false;
        return g_BuiltinVariables[id].getter(AsInstance(o), index, out);
    }
    QPObjectBase* holder = nullptr;
    RValue* slot = nullptr;
    if (IsUserId(id)) {
        slot = OwnOrPrototype(o, id, &holder);
        if (!slot && g_InterpreterStatics) {
            if (QPObjectBase* statics = g_InterpreterStatics()) {
                if ((slot = OwnProperty(statics, id))) holder = statics;
            }
        }
        if (!slot) {
            if (!makeArray) return false;
            slot = NewArrayProperty(o, id);
            holder = o;
        }
    } else {
        if (id < 0 || id >= g_BuiltinVariableCount) return false;
        if (CInstance* instance = AsInstance(o)) return g_BuiltinVariables[id].getter(instance, index, out);
        slot = BuiltinSlotOnStruct(o, id, &holder, false);
        if (!slot) return false;
    }
    return ReadSlot(out, slot, o, holder, index, makeArray, flag);
}

bool Variable_ReadFromTarget(int32_t target, int32_t id, int32_t index, RValue* out, bool makeArray, bool flag)
{
    NoInstanceFlag = false;
    CInstance* instance = nullptr;
    if (target == -3) {
        for (CInstance* i = Room_FirstActiveInstance(); i; i = Room_NextActiveInstance(i))
            if (Live(i)) {
                instance = i;
                break;
            }
    } else if (target >= 0 && target <= 99999) {
        instance = FirstLiveOfObject(target, true);
    } else if (target >= 100000) {
        instance = LiveById(target);
    }
    if (!instance) {
        NoInstanceFlag = true;
        return false;
    }
    return Variable_ReadFromObject(instance, id, index, out, makeArray, flag);
}

bool Variable_ReadChecked(int32_t target, int32_t id, int32_t index, RValue* out)
{
    if (Variable_ReadFromTarget(target, id, index, out, false, false)) return true;
    ReportReadFailure(target, id, index, nullptr);
    return false;
}

bool Variable_ReadFromTargets(int32_t target, int32_t id, int32_t index, RValue* out, bool makeArray, bool flag)
{
    bool done = false;
    if (target == -3) {
        if (!Room_HasCurrent()) return false;
        for (CInstance* i = Room_FirstActiveInstance(); i; i = Room_NextActiveInstance(i)) {
            if (!Live(i)) continue;
            QPObjectBase* holder = nullptr;
            if (RValue* slot = OwnOrPrototype(i, id, &holder)) {
                ReadSlot(out, slot, i, holder, index, makeArray, flag);
                done = true;
            }
        }
    } else if (target >= 0 && target <= 99999) {
        if (CInstance* i = FirstLiveOfObject(target, false)) {
            QPObjectBase* holder = nullptr;
            RValue* slot = OwnOrPrototype(i, id, &holder);
            if (!slot && makeArray) {
                slot = NewArrayProperty(i, id);
                holder = i;
            }
            if (slot) done = ReadSlot(out, slot, i, holder, index, makeArray, flag);
        }
    } else if (target >= 100000) {
        if (CInstance* i = LiveById(target)) {
            QPObjectBase* holder = nullptr;
            RValue* slot = OwnOrPrototype(i, id, &holder);
            if (!slot && makeArray) {
                slot = NewArrayProperty(i, id);
                holder = i;
            }
            if (slot) done = ReadSlot(out, slot, i, holder, index, makeArray, flag);
        }
    } else if (target == -4) {
        FreeValue(out);
        *out = MakeUndefined();
        return true;
    }
    if (done) return true;
    ReportReadFailure(target, id, index, nullptr);
    return false;
}

bool Variable_ReadOnValue(const RValue* value, int32_t id, int32_t index, RValue* out)
{
    switch (value->Kind()) {
    case VALUE_OBJECT: return Variable_ReadFromObject(value->obj, id, index, out);
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return Variable_ReadChecked(ValueToInt32(value), id, index, out);
    default: return false;
    }
}

bool Variable_ReadOnValueChecked(const RValue* value, int32_t id, int32_t index, RValue* out, bool makeArray,
                                 bool flag)
{
    if (value->Kind() != VALUE_OBJECT) return Variable_ReadFromTargets(ValueToInt32(value), id, index, out, makeArray, flag);
    QPObjectBase* o = value->obj;
    if (Variable_ReadFromObject(o, id, index, out, makeArray, flag)) return true;
    CInstance* instance = AsInstance(o);
    char text[512];
    const char* name = GetVariableName(id);
    snprintf(text, sizeof text, "Unable to get variable %s from object %p\n", name ? name : "",
             static_cast<void*>(o));
    ReportReadFailure(instance ? instance->m_objectIndex : -1, id, index, text);
    return false;
}

// ---------------------------------------------------------------------------
// Writers

bool Variable_WriteToObject(QPObjectBase* o, int32_t id, int32_t index, RValue* value)
{
    if (!o) return false;
    RValue* slot = nullptr;
    if (IsUserId(id)) {
        ContextStack::Push(o);
        slot = OwnProperty(o, id);
        if (!slot) {
            RValue* inherited = OwnProperty(o->m_prototype, id);
            if (inherited && inherited->kind == VALUE_OBJECT && inherited->obj &&
                inherited->obj->m_objectKind == OBJECT_KIND_PROPERTY_ACCESSOR) {
                AssignVariableSlot(inherited, value, o, index);
                ContextStack::Pop();
                return true;
            }
            slot = o->GetOrAddValue(id);
        }
    } else {
        if (id < 0 || id >= g_BuiltinVariableCount) return false;
        int32_t limit = AsInstance(o) ? 0 : FirstGlobalBuiltinId;
        if (id >= limit) {
            const BuiltinVariableEntry& entry = g_BuiltinVariables[id];
            if (entry.setter) return entry.setter(AsInstance(o), index, value);
            ReportFatalError("unable to set built in variable %s\n", entry.name);
            return false;
        }
        QPObjectBase* holder = nullptr;
        slot = BuiltinSlotOnStruct(o, id, &holder, true);
        ContextStack::Push(o);
    }
    AssignVariableSlot(slot, value, o, index);
    ContextStack::Pop();
    return true;
}

bool Variable_WriteToTargets(int32_t target, int32_t id, int32_t index, RValue* value)
{
    auto write = [&](CInstance* i) {
        ContextStack::Push(i);
        AssignVariableSlot(i->GetOrAddValue(id), value, i, index);
        ContextStack::Pop();
    };
    if (target == -3) {
        for (CInstance* i = Room_FirstActiveInstance(); i;) {
            CInstance* next = Room_NextActiveInstance(i);
            if (Live(i)) write(i);
            i = next;
        }
        return true;
    }
    if (target >= 0 && target <= 99999) {
        if (CObjectDef* object = Object_Get(target))
            for (CInstance* i : object->m_instancesWithDescendants)
                if (Live(i)) write(i);
        for (int32_t k = 0; k < g_ObjectChangeList.count; ++k) {
            CInstance* i = g_ObjectChangeList.items[k];
            if (Live(i) && i->m_objectIndex == target) write(i);
        }
        return true;
    }
    if (target >= 100000) {
        if (CInstance* i = LiveById(target)) write(i);
        return true;
    }
    return false;
}

bool Variable_WriteChecked(int32_t target, int32_t id, int32_t index, RValue* value)
{
    if (target == -3) {
        if (!Room_HasCurrent()) return false;
        bool found = false;
        for (CInstance* i = Room_FirstActiveInstance(); i;) {
            CInstance* next = Room_NextActiveInstance(i);
            if (Live(i)) {
                found = true;
                Variable_WriteToObject(i, id, index, value);
            }
            i = next;
        }
        if (!found) ReportFatalError("Unable to find any instance for object index '%d'", -3);
        return found;
    }
    if (target >= 100000) {
        CInstance* i = FindInstanceById(target);
        if (!i) {
            ReportFatalError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        if (i->m_instanceFlags & INSTANCE_FLAG_DESTROYED) return false;
        return Variable_WriteToObject(i, id, index, value);
    }
    if (target >= 0) {
        bool found = false;
        if (CObjectDef* object = Object_Get(target)) {
            for (CInstance* i : object->m_instancesWithDescendants)
                if (Live(i)) {
                    found = true;
                    Variable_WriteToObject(i, id, index, value);
                }
        }
        for (PendingInstanceList* list : {&g_ObjectChangeList, &g_ActivationList}) {
            for (int32_t k = 0; k < list->count; ++k) {
                CInstance* i = list->items[k];
                if (!OnObjectOrAncestor(i, target)) continue;
                found = true;
                if (Live(i)) Variable_WriteToObject(i, id, index, value);
            }
        }
        if (!found)
            ReportFatalError("Unable to find any instance for object index '%d' name '%s'", target,
                             ObjectNameOrNull(target));
        return found;
    }
    return false;
}

bool Variable_WriteOnValue(const RValue* target, int32_t id, int32_t index, RValue* value)
{
    if (target->Kind() == VALUE_OBJECT) return Variable_WriteToObject(target->obj, id, index, value);
    return Variable_WriteToTargets(ValueToInt32(target), id, index, value);
}

bool Variable_WriteOnValueChecked(const RValue* target, int32_t id, int32_t index, RValue* value)
{
    switch (target->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return Variable_WriteChecked(ValueToInt32(target), id, index, value);
    case VALUE_OBJECT: return Variable_WriteToObject(target->obj, id, index, value);
    default: return false;
    }
}

CInstance* Variable_FindInstance(int32_t target)
{
    if (target >= 0 && target <= 99999) {
        if (CObjectDef* object = Object_Get(target)) {
            CInstance* candidate = nullptr;
            for (CInstance* i : object->m_instancesWithDescendants)
                if (Live(i)) {
                    candidate = i;
                    break;
                }
            // An instance whose object changed during the pass is found for its new object,
            // and for that object's ancestors, through the pending lists.
            for (PendingInstanceList* list : {&g_ObjectChangeList, &g_ActivationList}) {
                for (int32_t k = 0; k < list->count; ++k) {
                    CInstance* i = list->items[k];
                    if (Live(i) && OnObjectOrAncestor(i, target)) {
                        candidate = i;
                        break;
                    }
                }
            }
            if (candidate) return candidate;
        }
    }
    if (target >= 0) {
        if (CInstance* i = FindInstanceById(target)) return i;
    }
    ReportFatalError("Unable to find any instance for object index '%d' name '%s'", target, ObjectNameOrNull(target));
    return nullptr;
}

// ---------------------------------------------------------------------------
// Globals and the scope chain

bool Variable_ReadGlobal(int32_t id, int32_t index, RValue* out, bool makeArray, bool flag)
{
    QPObjectBase* global = g_GlobalObject;
    if (!global || global->m_slotCount == 0) return false;
    RValue* slot = global->GetOrAddValue(id);
    if (makeArray && slot->Kind() != VALUE_ARRAY) {
        FreeValue(slot);
        RefDynamicArrayOfRValue* array = CreateArray();
        slot->arr = array;
        slot->kind = VALUE_ARRAY;
        slot->flags = 0;
        GC_WriteBarrier(global, array);
    }
    bool ok = ReadSlot(out, slot, global, global, index, makeArray, flag);
    if (out->Kind() == VALUE_UNSET && WrapBuiltinFunction(id, out)) return true;
    return ok;
}

bool Variable_WriteGlobal(int32_t id, int32_t index, RValue* value)
{
    QPObjectBase* global = g_GlobalObject;
    if (!global) return false;
    ContextStack::Push(global);
    if (global->m_slotCount != 0) {
        RValue* slot = global->GetOrAddValue(id);
        bool wasUnset = slot->Kind() == VALUE_UNSET;
        uint32_t flags = slot->flags;
        AssignVariableSlot(slot, value, global, index);
        slot->flags = wasUnset ? (PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE) : flags;
    }
    ContextStack::Pop();
    return true;
}

bool Variable_ReadFromScopeChain(int32_t id, int32_t index, RValue* out)
{
    *out = MakeUnset();
    bool answer = false;
    for (QPObjectBase* o = g_GlobalObject; o; o = o->m_enclosingScope) {
        if (o->m_slotCount == 0) continue;
        RValue* slot = o->GetOrAddValue(id);
        answer = ReadSlot(out, slot, o, o, index, false, false);
        if (out->Kind() == VALUE_UNSET) continue;
        if (IsAccessorPair(out)) {
            QPObjectBase* pair = out->obj;
            *out = MakeUnset();
            CallAccessorPart(o, pair, 0, out, nullptr);
            if (out->Kind() == VALUE_UNSET) break;
        }
        return true;
    }
    if (WrapBuiltinFunction(id, out)) return true;
    return answer;
}

bool Variable_WriteToScopeChain(int32_t id, int32_t index, RValue* value)
{
    QPObjectBase* target = nullptr;
    RValue* slot = nullptr;
    for (QPObjectBase* o = g_GlobalObject; o; o = o->m_enclosingScope) {
        if (o->m_slotCount == 0) continue;
        RValue* v = o->GetOrAddValue(id);
        if (v->Kind() != VALUE_UNSET) {
            target = o;
            slot = v;
            break;
        }
    }
    if (!slot) {
        for (QPObjectBase* o = g_GlobalObject; o; o = o->m_enclosingScope)
            if (o->m_slotCount != 0) {
                target = o;
                slot = o->GetOrAddValue(id);
                break;
            }
    }
    if (!slot) return false;
    if (IsAccessorPair(slot)) {
        RValue scratch = MakeUndefined();
        CallAccessorPart(target, slot->obj, 1, &scratch, value);
        FreeValue(&scratch);
        return true;
    }
    bool wasUnset = slot->Kind() == VALUE_UNSET;
    uint32_t flags = slot->flags;
    ContextStack::Push(target);
    AssignVariableSlot(slot, value, target, index);
    ContextStack::Pop();
    slot->flags = wasUnset ? (PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE) : flags;
    return true;
}

bool Variable_DeleteFromScopeChain(int32_t id, int32_t /*index*/)
{
    for (QPObjectBase* o = g_GlobalObject; o; o = o->m_enclosingScope) {
        if (o->m_slotCount == 0) continue;
        RValue* v = o->GetOrAddValue(id);
        if (v->Kind() == VALUE_UNSET) continue;
        if (!(v->flags & PROPERTY_CONFIGURABLE)) return false;
        RValue unset = MakeUnset();
        ContextStack::Push(o);
        AssignVariableSlot(v, &unset, o, ARRAY_INDEX_NONE);
        ContextStack::Pop();
        return true;
    }
    return true;
}

const char* Variable_DescribeTarget(QPObjectBase* self, QPObjectBase* other, int32_t target)
{
    QPObjectBase* o = nullptr;
    if (target == -1) o = self;
    else if (target == -2) o = other;
    else if (target == -3) o = Room_FirstActiveInstance();
    else if (target >= 0 && target <= 99999) o = FirstLiveOfObject(target, true);
    else if (target >= 100000) o = LiveById(target);
    if (o) {
        if (o->m_objectKind == OBJECT_KIND_METHOD) return "function";
        if (o->m_objectKind == OBJECT_KIND_ACCESSOR_PAIR) return "accessor";
        if (CInstance* i = AsInstance(o)) {
            if (i->m_object && i->m_object->m_name) return i->m_object->m_name;
        } else if (o->m_className) {
            const char* name = o->m_className;
            if (strncmp(name, "ksl_Script_", 11) == 0) return name + 11;
            if (strncmp(name, "___struct___", 12) == 0) return "struct";
            return name;
        }
    }
    NoInstanceFlag = true;
    return "<unknown_object>";
}
