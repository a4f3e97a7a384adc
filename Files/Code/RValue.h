// The 16-byte dynamic value of scripts and runner, its kinds and the reference-counted string.
//
// A value is touched through the inline operations of Files/Code/Code_Value.h (free,
// copy, assign) and the makers and kind tests here; nothing else copies its bytes.
#ifndef RUNNER_CODE_RVALUE_H
#define RUNNER_CODE_RVALUE_H

#include <cassert>
#include <cstdint>

class QPObjectBase;
class RefDynamicArrayOfRValue;
class IBuffer;

enum RValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_VEC44 = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_KIND_COUNT = 15,
    VALUE_UNSET = 0xFFFFFF,
};

// The low 24 bits of the kind word hold the kind; the high 8 are written as 0.
constexpr uint32_t KIND_MASK = 0x00FFFFFF;
// On a ptr value: the pointed object is owned and destroyed with the value.
constexpr uint32_t VALUE_FLAG_OWNED = 8;

// Base of objects that an owned ptr value destroys through its virtual destructor.
class YYObjectBase {
public:
    virtual ~YYObjectBase() = default;
};

// Reference-counted text: the record from the ordinary allocator, the text from the
// memory manager. Adding a reference is a plain main-thread increment; a release takes the
// reference-count lock while the collector thread may be releasing too (on that thread, or
// while a batch is outstanding).
struct RefString {
    char* text;
    int32_t refCount;
    int32_t length;

    // A new record holding a copy of text (null text gives null text and length 0).
    static RefString* Make(const char* text);
    // A new record that takes ownership of a memory-manager text of the given length.
    static RefString* Adopt(char* text, int32_t length);
    void Init(const char* text);
    void AddRef() { ++refCount; }
    void Release();
    const char* Text() const { return text ? text : ""; }
};

struct RValue {
    union {
        double real;
        int32_t v32;
        int64_t v64;
        void* ptr;
        RefString* str;
        RefDynamicArrayOfRValue* arr;
        QPObjectBase* obj;
    };
    uint32_t flags;
    uint32_t kind;

    uint32_t Kind() const { return kind & KIND_MASK; }

    // Type name for messages and typeof ("struct" or "method" for objects, "unknown" otherwise).
    static const char* GetTypeName(const RValue* value);

    // The value record of the game save (Files/Code/Code_Serialise.cpp): appends one record,
    // or reads one into a value whose payload holds nothing to free.
    static void Serialise(const RValue* value, IBuffer* buffer);
    static void Deserialise(RValue* value, IBuffer* buffer);
};
static_assert(sizeof(RValue) == 16, "RValue must stay 16 bytes");

// Kinds whose payload an operation must look at when it frees or copies a value.
constexpr uint32_t kRefCountedKinds = (1u << VALUE_STRING) | (1u << VALUE_ARRAY);
constexpr uint32_t kCollectedKinds = (1u << VALUE_ARRAY) | (1u << VALUE_OBJECT) | (1u << VALUE_ACCESSOR);

inline bool KindIn(uint32_t kind, uint32_t mask) { return kind < 32 && ((mask >> kind) & 1u); }

// ----------------------------------------------------------------------------
// Makers for storage that holds nothing to free.

inline RValue MakeReal(double d)
{
    RValue v;
    v.real = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

inline RValue MakeBool(bool b)
{
    RValue v;
    v.real = b ? 1.0 : 0.0;
    v.flags = 0;
    v.kind = VALUE_BOOL;
    return v;
}

inline RValue MakeInt32(int32_t i)
{
    RValue v;
    v.v64 = 0;
    v.v32 = i;
    v.flags = 0;
    v.kind = VALUE_INT32;
    return v;
}

inline RValue MakeInt64(int64_t i)
{
    RValue v;
    v.v64 = i;
    v.flags = 0;
    v.kind = VALUE_INT64;
    return v;
}

inline RValue MakePtr(void* p, uint32_t flags = 0)
{
    RValue v;
    v.ptr = p;
    v.flags = flags;
    v.kind = VALUE_PTR;
    return v;
}

inline RValue MakeUndefined()
{
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    return v;
}

inline RValue MakeUnset()
{
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNSET;
    return v;
}

inline RValue MakeNull()
{
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_NULL;
    return v;
}

// An object value without a write barrier; the caller files the reference.
inline RValue MakeObjectRaw(QPObjectBase* o)
{
    RValue v;
    v.obj = o;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}

// Frees nothing: only for values known to hold nothing to free.
inline void SetUndefinedRaw(RValue* v)
{
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
}

inline bool IsNumberKind(uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL; }

#endif
