// The object model's own collected classes: the root container, weak references and methods.
#ifndef RUNNER_CODE_GCOBJECTS_H
#define RUNNER_CODE_GCOBJECTS_H

#include "Files/Code/Code_Object.h"

// The single root container: its root set keeps objects alive for the collector.
class GCObjectContainer final : public QPObjectBase {
public:
    GCObjectContainer();
    ~GCObjectContainer() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeToList(bool keepMap, GCNodeList* list) override;

    void AddRoot(QPObjectBase* object);
    void RemoveRoot(QPObjectBase* object);
    bool HasRoot(QPObjectBase* object);
    int32_t RootCount() const { return m_roots ? m_roots->Count() : 0; }
    int32_t RootCapacity() const { return m_roots ? m_roots->Capacity() : 0; }

private:
    CPtrHashMap<QPObjectBase*>* m_roots;
};

// A script weak reference. The target is not marked through it; a live target keeps
// its weak references alive and clears them when it is released.
class CWeakRef final : public QPObjectBase {
public:
    CWeakRef();
    ~CWeakRef() override;

    void Free(bool keepMap) override;
    void FreeToList(bool keepMap, GCNodeList* list) override;

    // Removes itself from the old target's weak-reference array, then stores the target.
    // The maker adds it to the new target's array (QPObjectBase::AddWeakRef).
    void SetTarget(QPObjectBase* target);
    QPObjectBase* GetTarget() const { return m_target; }
    // Detaches from the target (main thread) before the record is deleted.
    void Detach();

    QPObjectBase* m_target = nullptr;
};

// The method value: a compiled function (or an object-runtime function) with an
// optional bound self.
class CScriptRef final : public QPObjectBase {
public:
    CScriptRef(int32_t slotCount, int32_t defaultKind);
    ~CScriptRef() override;

    void* m_function0 = nullptr;
    void* m_function1 = nullptr;
    ScriptFunction m_compiledFunction = nullptr;
    RValue m_value0;
    RValue m_boundSelf;   // object value when bound, else unset
    QPObjectBase* m_methodPrototype = nullptr;
    void* m_runtimeFunction = nullptr;   // the object runtime's function record
    void* m_runtimeData = nullptr;
};

// Makes a weak reference to target (weak_ref_create's core).
CWeakRef* MakeWeakRef(QPObjectBase* target);

#endif
