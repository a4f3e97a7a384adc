// Layer begin and end scripts: the collector proxy that keeps their values alive, storing
// script values into a layer and the one instance that layer scripts given as script indices
// run on.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Layers.h"

CInstance* LayerScriptInstance = nullptr;

// ---------------------------------------------------------------------------
// Layer_GCProxy

// No slots, unset default kind; registered in the object table (slot, generation, slot range),
// then a container-kind root.
Layer_GCProxy::Layer_GCProxy(CLayer* layer) : QPObjectBase(0, VALUE_UNSET), m_layer(layer)
{
    RegisterWithCollector();
    m_objectKind = OBJECT_KIND_CONTAINER;
    GC_AddRoot(this);
}

Layer_GCProxy::~Layer_GCProxy()
{
    if (m_tableSlot >= 0) {
        GC_FreeTableSlot(m_tableSlot);
        m_tableSlot = -1;
    }
}

// The layer's two script values are reached through its proxy while the layer holds it.
bool Layer_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!QPObjectBase::Mark(bitmap, bitCount)) return false;
    if (m_layer) {
        GC_MarkValue(&m_layer->m_beginScript);
        GC_MarkValue(&m_layer->m_endScript);
    }
    return true;
}

void Layer_GCProxy::Free(bool keepMap)
{
    FreeContents(this, keepMap, nullptr);
    delete this;
}

void Layer_GCProxy::FreeToList(bool keepMap, GCNodeList* list)
{
    FreeContents(this, keepMap, list);
    delete this;
}

void UnbindLayerProxy(QPObjectBase* proxy)
{
    auto* p = static_cast<Layer_GCProxy*>(proxy);
    if (!p) return;
    p->m_layer = nullptr;
    GC_RemoveRoot(p);
}

// ---------------------------------------------------------------------------
// Script values

namespace {

// Checked first: the error raises before anything changes, and while errors are suppressed the
// value is stored all the same. The proxy is pushed as the container written into, so the
// write barrier files a stored method under it.
void StoreScript(CLayer* layer, RValue* slot, const RValue* value, const char* name)
{
    if (!layer || !value) return;
    CheckScriptRef(value, name);
    if (value->Kind() == VALUE_OBJECT && !layer->m_proxy) layer->m_proxy = new Layer_GCProxy(layer);
    ContextStack::Push(layer->m_proxy);
    AssignValue(slot, value);
    ContextStack::Pop();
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

// ---------------------------------------------------------------------------
// The layer script instance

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
