// Instances on layers: choosing an instance's layer, binding and unbinding instance elements,
// following depth changes, and taking instances off their layers.
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Header.h"
#include "Platform/Console.h"

#include <cmath>

namespace {

// Depths pick layers by their integer part, truncated toward zero.
int32_t TruncatedDepth(float depth) { return static_cast<int32_t>(depth); }

// Unlinks an instance element, drops it from both maps (and the cache) and gives it back.
void DiscardInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element)
{
    room->m_elementMap.Delete(element->m_id);
    auto* slot = room->m_instanceElementMap.Find(element->m_instanceId);
    if (slot && slot->value == element) room->m_instanceElementMap.Delete(element->m_instanceId);
    if (room->m_lastElementFound == element) room->m_lastElementFound = nullptr;
    layer->m_elements.Remove(element);
    ReleaseInstanceElement(element);
}

// The common end of detaching: integrity check, element gone, an emptied dynamic layer
// destroyed. Answers false when nothing was detached.
bool DetachElement(CRoom* room, CLayer* layer, int32_t instanceId)
{
    CLayerInstanceElement* element = FindInstanceElement(room, instanceId);
    if (!element || !element->m_layer) return false;
    if (element->m_layer != layer) {
        g_ProcessConsole.Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, layer->m_id);
        return false;
    }
    DiscardInstanceElement(room, layer, element);
    if (layer->m_dynamic && layer->m_elements.count == 0) DestroyLayer(room, layer->m_id);
    return true;
}

} // namespace

CLayerInstanceElement* FindInstanceElement(CRoom* room, int32_t instanceId)
{
    if (!room) return nullptr;
    auto* slot = room->m_instanceElementMap.Find(instanceId);
    return slot ? slot->value : nullptr;
}

int32_t GetInstanceLayerId(CRoom* room, int32_t instanceId)
{
    CLayerInstanceElement* element = FindInstanceElement(room, instanceId);
    return element && element->m_layer ? element->m_layer->m_id : -1;
}

// The wanted layer id first; else the first dynamic layer of the truncated depth, made when
// there is none. Named layers of that depth are passed over.
void PlaceInstanceOnLayer(CRoom* room, CInstance* instance)
{
    if (!room || !instance || !LayerSystemOn || (instance->m_instanceFlags & INSTANCE_FLAG_ON_LAYER)) return;
    if (instance->m_layerId != -1) {
        if (CLayer* wanted = FindLayerById(room, instance->m_layerId)) {
            AddInstanceToLayer(room, wanted, instance);
            return;
        }
    }
    const int32_t depth = TruncatedDepth(instance->m_depth);
    CLayer* found = nullptr;
    for (CLayer* l = room->m_layers.first; l && l->m_depth <= depth; l = l->m_next)
        if (l->m_depth == depth && l->m_dynamic) {
            found = l;
            break;
        }
    if (!found) found = CreateDynamicLayer(room, depth);
    AddInstanceToLayer(room, found, instance);
}

// An element left unbound in the room for this id (a copied room's) is reused where it is.
void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (!room || !layer || !instance || (instance->m_instanceFlags & INSTANCE_FLAG_ON_LAYER)) return;
    CLayerInstanceElement* element = FindInstanceElement(room, instance->m_id);
    if (element && element->m_instance) {
        g_ProcessConsole.Output("Attempting to add instance %d multiple times to a layer\n", instance->m_id);
        return;
    }
    const bool reused = element != nullptr;
    if (!reused) {
        element = NewInstanceElement();
        element->m_id = ElementIdCounter++;
        element->m_instanceId = instance->m_id;
    }
    // A reused element answers for its own layer.
    CLayer* target = reused && element->m_layer ? element->m_layer : layer;
    element->m_instance = instance;
    instance->m_layerId = target->m_id;
    instance->m_instanceFlags |= INSTANCE_FLAG_ON_LAYER;
    instance->m_depth = static_cast<float>(target->m_depth);
    element->m_initialised = true;
    if (!reused) {
        LinkLayerElement(room, target, element, (instance->m_instanceFlags & INSTANCE_FLAG_ON_DEACTIVATED_LIST) != 0);
    } else if (!element->m_layer) {
        LinkLayerElement(room, target, element, false);
        RepositionInstanceElement(room, instance);
    } else if (instance->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) {
        RepositionInstanceElement(room, instance);
    }
}

void RepositionInstanceElement(CRoom* room, CInstance* instance)
{
    if (!room || !instance || !LayerSystemOn || !(instance->m_instanceFlags & INSTANCE_FLAG_ON_LAYER)) return;
    CLayer* layer = FindLayerById(room, instance->m_layerId);
    CLayerInstanceElement* element = FindInstanceElement(room, instance->m_id);
    if (!layer || !element || !element->m_layer) return;
    // The element is moved within the list it is really on.
    CLayer* on = element->m_layer;
    on->m_elements.Remove(element);
    if (instance->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) on->m_elements.PushBack(element);
    else on->m_elements.PushFront(element);
}

void RemoveInstanceFromLayer(CRoom* room, CInstance* instance)
{
    if (!instance || !(instance->m_instanceFlags & INSTANCE_FLAG_ON_LAYER)) return;
    if (CLayer* layer = FindLayerById(room, instance->m_layerId)) {
        DetachInstanceFromLayer(room, layer, instance);
        return;
    }
    instance->m_instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
    instance->m_layerId = -1;
}

void DetachInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (!room || !layer || !instance || !(instance->m_instanceFlags & INSTANCE_FLAG_ON_LAYER)) return;
    CLayerInstanceElement* element = FindInstanceElement(room, instance->m_id);
    if (!element || !element->m_layer) return;
    if (element->m_layer != layer) {
        g_ProcessConsole.Output("Layer system integrity compromised, instance %d not on layer %d\n", instance->m_id, layer->m_id);
        return;
    }
    instance->m_instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
    instance->m_layerId = -1;
    DetachElement(room, layer, instance->m_id);
}

void RemoveRoomInstanceElement(CRoom* room, CLayer* layer, int32_t instanceId)
{
    if (!room || !layer || instanceId == -1) return;
    DetachElement(room, layer, instanceId);
}

// Less than 20 away on a dynamic layer of its own: the layer follows the instance (merging
// when it rises onto another dynamic layer). Otherwise the instance changes layer.
void UpdateInstanceLayerForDepth(CRoom* room, CInstance* instance)
{
    if (!room || !instance || !(instance->m_instanceFlags & INSTANCE_FLAG_ON_LAYER)) return;
    CLayer* layer = FindLayerById(room, instance->m_layerId);
    if (!layer) return;
    const int32_t depth = TruncatedDepth(instance->m_depth);
    if (layer->m_depth == depth) return;
    if (std::fabs(instance->m_depth - static_cast<float>(layer->m_depth)) < 20.0f && layer->m_dynamic &&
        layer->m_elements.count == 1) {
        CLayerElement* only = layer->m_elements.first;
        if (only->m_kind == LAYER_ELEMENT_INSTANCE && static_cast<CLayerInstanceElement*>(only)->m_instance == instance)
            SetLayerDepth(room, layer, depth, true);
        return;
    }
    DetachInstanceFromLayer(room, layer, instance);
    instance->m_instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
    instance->m_layerId = -1;
    PlaceInstanceOnLayer(room, instance);
}

// A stale element of the same instance on its recorded layer is released; the instance-map
// entry is left, as it names the element being bound.
void InitInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element)
{
    if (!room || !layer || !element || element->m_instanceId < 0) return;
    CInstance* instance = FindInstanceById(element->m_instanceId);
    if (!instance) return;
    if ((instance->m_instanceFlags & INSTANCE_FLAG_ON_LAYER) && instance->m_layerId != -1) {
        if (CLayer* old = FindLayerById(room, instance->m_layerId)) {
            for (CLayerElement* e = old->m_elements.first; e; e = e->m_next) {
                if (e == element || e->m_kind != LAYER_ELEMENT_INSTANCE) continue;
                auto* stale = static_cast<CLayerInstanceElement*>(e);
                if (stale->m_instance != instance) continue;
                room->m_elementMap.Delete(stale->m_id);
                if (room->m_lastElementFound == stale) room->m_lastElementFound = nullptr;
                old->m_elements.Remove(stale);
                ReleaseInstanceElement(stale);
                break;
            }
        }
    }
    room->m_instanceElementMap.Insert(element->m_instanceId, element);
    element->m_instance = instance;
    instance->m_layerId = layer->m_id;
    instance->m_instanceFlags |= INSTANCE_FLAG_ON_LAYER;
    element->m_initialised = true;
}

void ResetInstanceElement(CLayerInstanceElement* element)
{
    if (!element) return;
    if (element->m_instanceId >= 0) {
        if (CInstance* instance = FindInstanceById(element->m_instanceId)) {
            instance->m_instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
            instance->m_layerId = -1;
        }
    }
    element->m_instance = nullptr;
}
