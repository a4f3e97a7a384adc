// CHashMap: the open-addressing Robin Hood hash map, with int, pointer and text key policies.
//
// Layout: a power-of-two array of slots {value, key, hash} from the memory manager,
// zero-filled. The stored hash is the key's hash masked to 31 bits; 0 marks an empty
// slot, so a key whose masked hash is 0 is stored with kZeroHashStandIn instead.
// Because of that (and because 31-bit hashes can collide), every lookup confirms the
// key itself as well as the stored hash.
//
// Probing invariant: an entry's home is hash & mask and its probe distance is
// (slot index - home) & mask. Entries sit on a linear probe path from their home
// with no empty slot between home and entry, and along any run of occupied slots the
// distance grows by at most one per slot (Robin Hood order: an insert displaces any
// resident that is closer to its home than the incoming entry). So a lookup may stop
// at an empty slot or at a resident whose distance is below the lookup's own, and a
// delete shifts the following entries one slot back until an empty slot or an entry
// at distance 0, which keeps the invariant without tombstones.
#ifndef RUNNER_PLATFORM_HASHMAP_H
#define RUNNER_PLATFORM_HASHMAP_H

#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Key policies: Hash gives the full 32-bit hash (the map masks it), Equals compares keys.
struct CIntKeyTraits {
    static uint32_t Hash(int32_t key) { return HashInt32(key); }
    static bool Equals(int32_t a, int32_t b) { return a == b; }
};

template <class P>
struct CPtrKeyTraits {
    static uint32_t Hash(P key) { return HashPointer(key); }
    static bool Equals(P a, P b) { return a == b; }
};

// Text keys: the map keeps the caller's pointer, so the text must outlive its entry.
struct CStrKeyTraits {
    static uint32_t Hash(const char* key) { return HashCString(key); }
    static bool Equals(const char* a, const char* b) { return StringEquals(a, b); }
};

template <class K, class V, class Traits>
class CHashMap {
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>,
                  "slots are moved bytewise and zero-filled");

public:
    struct Slot {
        V value;
        K key;
        int32_t hash;   // 31-bit stored hash; 0 = empty

        bool Occupied() const { return hash != 0; }
    };

    // Capacity used when an insert meets a map that was never initialised.
    static constexpr int32_t kDefaultCapacity = 8;
    // Stored in place of a masked hash of 0, which would read as an empty slot.
    static constexpr int32_t kZeroHashStandIn = 1;

    CHashMap() = default;
    explicit CHashMap(int32_t capacity) { Init(capacity); }
    ~CHashMap() { Free(); }
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;
    CHashMap(CHashMap&& other) noexcept { Swap(other); }
    CHashMap& operator=(CHashMap&& other) noexcept
    {
        if (this != &other) {
            Free();
            Swap(other);
        }
        return *this;
    }

    // The hash as stored in a slot: masked to 31 bits, never 0.
    static int32_t StoredHash(K key)
    {
        const uint32_t h = Traits::Hash(key) & 0x7FFFFFFFu;
        return static_cast<int32_t>(h == 0 ? static_cast<uint32_t>(kZeroHashStandIn) : h);
    }

    // Fresh zero-filled slots for capacity entries (rounded up to a power of two);
    // any previous slots are released.
    void Init(int32_t capacity)
    {
        Free();
        const int32_t cap = RoundUpPow2(capacity);
        Slot* slots = AllocSlots(cap);
        if (slots == nullptr) return;
        SetSlots(slots, cap);
    }

    // The slot holding key, or null. Stops at an empty slot or at a resident
    // nearer its home than the probe has come (Robin Hood order).
    Slot* Find(K key) const
    {
        if (m_count == 0) return nullptr;
        const int32_t h = StoredHash(key);
        const uint32_t mask = static_cast<uint32_t>(m_mask);
        uint32_t i = static_cast<uint32_t>(h) & mask;
        for (uint32_t d = 0;; ++d) {
            Slot* s = m_slots + i;
            if (s->hash == h && Traits::Equals(s->key, key)) return s;
            if (s->hash == 0 || ((i - static_cast<uint32_t>(s->hash)) & mask) < d) return nullptr;
            i = (i + 1) & mask;
        }
    }

    // Adds key with value, or replaces the value of an equal key. Grows first when
    // the count is above the threshold. Answers the entry's slot (valid until the
    // next change of the map), or null when no slots could be had.
    Slot* Insert(K key, V value)
    {
        if (m_slots == nullptr) {
            Init(kDefaultCapacity);
            if (m_slots == nullptr) return nullptr;
        }
        if (m_count > m_threshold) Grow();
        if (m_count >= m_capacity) return nullptr;   // grow failed on a full map
        ++m_count;

        Slot incoming {value, key, StoredHash(key)};
        const uint32_t mask = static_cast<uint32_t>(m_mask);
        uint32_t i = static_cast<uint32_t>(incoming.hash) & mask;
        Slot* placed = nullptr;
        for (uint32_t d = 0;; ++d) {
            Slot* s = m_slots + i;
            if (s->hash == 0) {
                *s = incoming;
                return placed ? placed : s;
            }
            const uint32_t rd = (i - static_cast<uint32_t>(s->hash)) & mask;
            if (rd < d) {
                std::swap(*s, incoming);
                if (placed == nullptr) placed = s;
                d = rd;
            } else if (placed == nullptr && s->hash == incoming.hash &&
                       Traits::Equals(s->key, incoming.key)) {
                // Only the caller's entry can meet an equal key; displaced ones are unique.
                s->value = incoming.value;
                --m_count;
                return s;
            }
            i = (i + 1) & mask;
        }
    }

    // Removes key; false when it was absent.
    bool Delete(K key)
    {
        Slot* s = Find(key);
        if (s == nullptr) return false;
        RemoveAt(static_cast<int32_t>(s - m_slots));
        return true;
    }

    // Removes the entry in slot index by backward shift: later entries of the run
    // move one slot back, so after a removal the same index must be looked at again.
    void RemoveAt(int32_t index)
    {
        const uint32_t mask = static_cast<uint32_t>(m_mask);
        uint32_t cur = static_cast<uint32_t>(index) & mask;
        if (m_slots == nullptr || m_slots[cur].hash == 0) return;
        for (int32_t moved = 1; moved < m_capacity; ++moved) {
            const uint32_t next = (cur + 1) & mask;
            const Slot& n = m_slots[next];
            if (n.hash == 0 || ((next - static_cast<uint32_t>(n.hash)) & mask) == 0) break;
            m_slots[cur] = n;
            cur = next;
        }
        memset(static_cast<void*>(m_slots + cur), 0, sizeof(Slot));
        --m_count;
    }

    // Removes every entry for which pred(slot) is true; pred sees each entry once.
    // Answers the number removed. Marked entries carry the sign bit of the hash
    // until the second pass removes them.
    template <class Pred>
    int32_t RemoveIf(Pred&& pred)
    {
        int32_t marked = 0;
        for (int32_t i = 0; i < m_capacity; ++i) {
            Slot& s = m_slots[i];
            if (s.hash != 0 && pred(s)) {
                s.hash = static_cast<int32_t>(static_cast<uint32_t>(s.hash) | 0x80000000u);
                ++marked;
            }
        }
        if (marked == 0) return 0;
        for (int32_t i = 0; i < m_capacity; ++i) {
            while (m_slots[i].hash < 0) RemoveAt(i);
        }
        return marked;
    }

    // Doubles the capacity and re-inserts every entry in slot order.
    void Grow()
    {
        if (m_slots == nullptr) {
            Init(kDefaultCapacity);
            return;
        }
        Rebuild(m_capacity * 2);
    }

    // Shrinks to the smallest power of two not below max(count × 1.6666666, minimum),
    // when that is below the current capacity. Answers true when it shrank.
    bool Shrink(int32_t minimum)
    {
        if (m_slots == nullptr) return false;
        const int32_t target = static_cast<int32_t>(static_cast<float>(m_count) * 1.6666666f);
        const int32_t cap = RoundUpPow2(target > minimum ? target : minimum);
        if (cap >= m_capacity) return false;
        return Rebuild(cap);
    }

    // Removes every entry and keeps the capacity.
    void Clear()
    {
        if (m_slots != nullptr) memset(static_cast<void*>(m_slots), 0, SlotBytes(m_capacity));
        m_count = 0;
    }

    // Releases the slots; the map is empty and may be used again.
    void Free()
    {
        if (m_slots != nullptr) MEM_FREE(m_slots);
        m_slots = nullptr;
        m_capacity = m_count = m_mask = m_threshold = 0;
    }

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    int32_t Mask() const { return m_mask; }
    int32_t Threshold() const { return m_threshold; }

    // True once the map has slots (Init, or the first Insert).
    bool IsInitialised() const { return m_slots != nullptr; }

    // Direct slot access for owners that walk the map (index 0 to Capacity() - 1).
    Slot& SlotAt(int32_t index) const { return m_slots[index]; }
    bool IsOccupied(int32_t index) const { return m_slots[index].hash != 0; }
    Slot* Slots() const { return m_slots; }

    // Calls f(slot), or f(key, value), for every occupied slot in slot order.
    // f must not change the map (use RemoveIf or RemoveAt for that).
    template <class F>
    void ForEach(F&& f) const
    {
        for (int32_t i = 0; i < m_capacity; ++i) {
            Slot& s = m_slots[i];
            if (s.hash == 0) continue;
            if constexpr (std::is_invocable_v<F&, Slot&>) f(s);
            else f(s.key, s.value);
        }
    }

    // Range-for over occupied slots in slot order.
    class Iterator {
    public:
        Iterator(Slot* p, Slot* end) : m_p(p), m_end(end) { Skip(); }
        Slot& operator*() const { return *m_p; }
        Slot* operator->() const { return m_p; }
        Iterator& operator++()
        {
            ++m_p;
            Skip();
            return *this;
        }
        bool operator==(const Iterator& o) const { return m_p == o.m_p; }
        bool operator!=(const Iterator& o) const { return m_p != o.m_p; }

    private:
        void Skip()
        {
            while (m_p != m_end && m_p->hash == 0) ++m_p;
        }
        Slot* m_p;
        Slot* m_end;
    };

    Iterator begin() const { return Iterator(m_slots, m_slots + m_capacity); }
    Iterator end() const { return Iterator(m_slots + m_capacity, m_slots + m_capacity); }

private:
    static int32_t RoundUpPow2(int32_t n)
    {
        int32_t cap = 1;
        while (cap < n && cap < (1 << 30)) cap <<= 1;
        return cap;
    }

    static size_t SlotBytes(int32_t cap) { return static_cast<size_t>(cap) * sizeof(Slot); }

    static Slot* AllocSlots(int32_t cap) { return static_cast<Slot*>(MEM_ALLOC_CLEAR(SlotBytes(cap))); }

    void SetSlots(Slot* slots, int32_t cap)
    {
        m_slots = slots;
        m_capacity = cap;
        m_mask = cap - 1;
        m_threshold = static_cast<int32_t>(static_cast<float>(cap) * 0.6f);
        m_count = 0;
    }

    // Moves every entry into fresh slots of capacity cap, in old slot order.
    // The old slots stay in place when no memory could be had.
    bool Rebuild(int32_t cap)
    {
        Slot* fresh = AllocSlots(cap);
        if (fresh == nullptr) return false;
        Slot* old = m_slots;
        const int32_t oldCap = m_capacity;
        SetSlots(fresh, cap);
        for (int32_t i = 0; i < oldCap; ++i) {
            if (old[i].hash != 0) PlaceUnique(old[i]);
        }
        MEM_FREE(old);
        return true;
    }

    // Robin Hood placement of an entry known to be absent (rebuilds only).
    void PlaceUnique(Slot incoming)
    {
        ++m_count;
        const uint32_t mask = static_cast<uint32_t>(m_mask);
        uint32_t i = static_cast<uint32_t>(incoming.hash) & mask;
        for (uint32_t d = 0;; ++d) {
            Slot* s = m_slots + i;
            if (s->hash == 0) {
                *s = incoming;
                return;
            }
            const uint32_t rd = (i - static_cast<uint32_t>(s->hash)) & mask;
            if (rd < d) {
                std::swap(*s, incoming);
                d = rd;
            }
            i = (i + 1) & mask;
        }
    }

    void Swap(CHashMap& other)
    {
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_count, other.m_count);
        std::swap(m_mask, other.m_mask);
        std::swap(m_threshold, other.m_threshold);
        std::swap(m_slots, other.m_slots);
    }

    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t m_mask = 0;
    int32_t m_threshold = 0;
    Slot* m_slots = nullptr;
};

// Property maps: int32 keys (variable ids, slot indices).
template <class V>
using CIntHashMap = CHashMap<int32_t, V, CIntKeyTraits>;

// Object sets: pointer keys. Object sets map an object to itself, so a pointer value
// type also types the key; other values key by an untyped pointer unless P is given.
template <class V, class P = std::conditional_t<std::is_pointer_v<V>, V, const void*>>
using CPtrHashMap = CHashMap<P, V, CPtrKeyTraits<P>>;

// Name tables: NUL-terminated text keys, kept by pointer.
template <class V>
using CStrHashMap = CHashMap<const char*, V, CStrKeyTraits>;

#endif
