// Layer begin and end scripts: storing script values into a layer and the one instance that
// layer scripts given as script indices run on.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Layers.h"

CInstance* LayerScriptInstance = nullptr;

namespace {

// Script references are numbers, int32, int64, bool or methods.
bool IsScriptRef(const RValue* value)
{
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_OBJECT: return true;
    default: return false;
    }
}

// Reported as a script error; while errors are suppressed the value is stored all the same.
void StoreScript(CLayer* layer, RValue* slot, const RValue* value, const char* name)
{
    if (!layer || !value) return;
    if (!IsScriptRef(value)) ReportFatalError("%s :: invalid script reference", name);
    AssignValue(slot, value);
}

} // namespace

void SetLayerScriptBegin(CLayer* layer, const RValue* value)
{
    StoreScript(layer, layer ? &layer->m_beginScript : nullptr, value, "layer_script_begin");
}

void SetLayerScriptEnd(CLayer* layer, const RValue* value)
{
    StoreScript(layer, layer ? &layer->m_endScript : nullptr, value, "layer_script_end");
}

// Id 0 at (0, 0), of the internal object, on no object list; a collector root while held.
void EnsureLayerScriptInstance()
{
    if (LayerScriptInstance) return;
    LayerScriptInstance = CInstance::Create(0, g_InternalObjectIndex, false, 0, 0);
    GC_AddRoot(LayerScriptInstance);
}

void DropLayerScriptInstance()
{
    if (!LayerScriptInstance) return;
    GC_RemoveRoot(LayerScriptInstance);
    LayerScriptInstance = nullptr;
}
