// Value comparison by kind pair, its reports, and the ds grid cell operation.
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Compare.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A value described in a case table; ValueFactory::Build makes the value itself.
enum class Tag {
    Num, Bool, I32, I64, Str, StrNoRecord, StrNoText, Arr1, Arr2, NullArr, Struct, StructAt, PtrAt,
    Undef, Unset, Null, Vec3, Accessor, Iterator, RawKind
};

struct Operand {
    Tag tag;
    double d = 0;
    int64_t i = 0;
    const char* text = nullptr;
};

constexpr Operand Num(double d) { return {Tag::Num, d}; }
constexpr Operand Bool(double d) { return {Tag::Bool, d}; }
constexpr Operand I32(int32_t i) { return {Tag::I32, 0, i}; }
constexpr Operand I64(int64_t i) { return {Tag::I64, 0, i}; }
constexpr Operand Str(const char* s) { return {Tag::Str, 0, 0, s}; }
constexpr Operand PtrAt(uint64_t p) { return {Tag::PtrAt, 0, static_cast<int64_t>(p)}; }
constexpr Operand StructAt(uint64_t p) { return {Tag::StructAt, 0, static_cast<int64_t>(p)}; }
// A number payload under an arbitrary kind word.
constexpr Operand RawKind(uint32_t kindWord, double d = 0) { return {Tag::RawKind, d, kindWord}; }
constexpr Operand Of(Tag t) { return {t}; }

// Builds values that the caller frees with FreeValue: strings get their own records, arrays
// and the struct are counted copies of two arrays of equal contents and one struct.
class ValueFactory {
public:
    ValueFactory()
    {
        for (RValue* a : {&m_arr1, &m_arr2}) {
            *a = MakeUndefined();
            a->arr = CreateArray();
            a->kind = VALUE_ARRAY;
            a->arr->Resize(1);
        }
        m_struct = MakeUndefined();
        CreateStruct(&m_struct);
    }
    ~ValueFactory()
    {
        FreeValue(&m_arr1);
        FreeValue(&m_arr2);
        FreeValue(&m_struct);
    }

    RValue Build(const Operand& s)
    {
        RValue v = MakeUndefined();
        switch (s.tag) {
        case Tag::Num: return MakeReal(s.d);
        case Tag::Bool: v = MakeBool(false); v.real = s.d; return v;
        case Tag::I32: return MakeInt32(static_cast<int32_t>(s.i));
        case Tag::I64: return MakeInt64(s.i);
        case Tag::Str: v.kind = VALUE_STRING; v.str = nullptr; InitStringValue(&v, s.text); return v;
        case Tag::StrNoRecord: v.kind = VALUE_STRING; v.str = nullptr; return v;
        case Tag::StrNoText: v.kind = VALUE_STRING; v.str = RefString::Make(nullptr); return v;
        case Tag::Arr1: CopyValue(&v, &m_arr1); return v;
        case Tag::Arr2: CopyValue(&v, &m_arr2); return v;
        case Tag::NullArr: v.kind = VALUE_ARRAY; v.arr = nullptr; return v;
        case Tag::Struct: CopyValue(&v, &m_struct); return v;
        case Tag::StructAt: v.kind = VALUE_OBJECT; v.v64 = s.i; return v;
        case Tag::PtrAt: v.kind = VALUE_PTR; v.v64 = s.i; return v;
        case Tag::Undef: return v;
        case Tag::Unset: return MakeUnset();
        case Tag::Null: return MakeNull();
        case Tag::Vec3: v.kind = VALUE_VEC3; return v;
        case Tag::Accessor: v.kind = VALUE_ACCESSOR; return v;
        case Tag::Iterator: v.kind = VALUE_ITERATOR; v.v64 = 0x1234; return v;
        case Tag::RawKind: v.real = s.d; v.kind = static_cast<uint32_t>(s.i); return v;
        }
        return v;
    }

    RefDynamicArrayOfRValue* Array1() const { return m_arr1.arr; }

private:
    RValue m_arr1;
    RValue m_arr2;
    RValue m_struct;
};

class CompareTest : public testsupport::RuntimeTest {};

struct CompareCase {
    const char* what;
    Operand a;
    Operand b;
    bool strict;
    double epsilon;
    int32_t expected;
    bool reports = false;
};

constexpr double E = 1e-9;

// One or more cases per row of the kind-pair table, in table order, then the edges.
const CompareCase kCompareCases[] = {
    // number or bool against number or bool
    {"within epsilon", Num(1), Num(1.0000000001), false, 1e-9, 0},
    {"above", Num(2), Num(1), false, E, 1},
    {"below", Num(1), Num(2), false, E, -1},
    {"epsilon bound is inclusive", Num(1.5), Num(1), false, 0.5, 0},
    {"just beyond epsilon", Num(1.5), Num(1), false, 0.4999, 1},
    {"+inf = +inf", Num(kInf), Num(kInf), false, 0, 0},
    {"-inf = -inf", Num(-kInf), Num(-kInf), false, 0, 0},
    {"+inf > -inf", Num(kInf), Num(-kInf), false, 0, 1},
    {"-inf < +inf", Num(-kInf), Num(kInf), false, 0, -1},
    {"inf against nan", Num(kInf), Num(kNaN), false, 0, 1},
    {"nan left", Num(kNaN), Num(1), false, E, 1},
    {"nan right", Num(1), Num(kNaN), false, E, 1},
    {"nan both", Num(kNaN), Num(kNaN), false, E, 1},
    {"bool true = 1", Bool(1), Num(1), false, E, 0},
    {"bool against bool", Bool(1), Bool(0), false, E, 1},
    {"number below bool", Num(0.5), Bool(1), false, E, -1},
    {"bool payload kept as double", Bool(0.25), Num(0.25), false, 0, 0},
    // number against int32, in single precision
    {"int32 2^24+1 = 2^24", I32(16777217), Num(16777216), false, 0, 0},
    {"2^24 = int32 2^24+1", Num(16777216), I32(16777217), false, 0, 0},
    {"rounds to 1.0f", Num(1.00000001), I32(1), false, 0, 0},
    {"number above int32", Num(2.5), I32(2), false, 0, 1},
    {"int32 below number", I32(2), Num(2.5), false, 0, -1},
    {"int32 within epsilon", I32(2), Num(2.25), false, 0.25, 0},
    {"nan against int32", Num(kNaN), I32(1), false, E, 1},
    {"int32 against nan", I32(1), Num(kNaN), false, E, 1},
    // number against int64 and back, in double precision
    {"number = int64", Num(3), I64(3), false, 0, 0},
    {"number below int64", Num(2.5), I64(3), false, 0, -1},
    {"int64 above number", I64(3), Num(2.5), false, 0, 1},
    {"int64 2^24+1 stays apart", Num(16777216), I64(16777217), false, 0, -1},
    {"int64 2^53+1 rounds as double", Num(9007199254740992.0), I64(9007199254740993), false, 0, 0},
    {"int64 within epsilon", I64(1), Num(1.4), false, 0.5, 0},
    {"int64 against nan", I64(1), Num(kNaN), false, E, 1},
    // int32 against int32
    {"int32 above", I32(5), I32(3), false, E, 1},
    {"int32 below", I32(3), I32(5), false, E, -1},
    {"int32 equal", I32(7), I32(7), false, E, 0},
    {"int32 no epsilon", I32(7), I32(8), false, 5, -1},
    {"int32 difference wraps", I32(INT32_MIN), I32(1), false, E, 1},
    // int32 or int64 against int32 or int64
    {"int32 -1 sign-extended", I32(-1), I64(-1), false, E, 0},
    {"int32 -1 not zero-extended", I32(-1), I64(4294967295LL), false, E, -1},
    {"int64 above int32", I64(5), I32(3), false, E, 1},
    {"int64 below", I64(10), I64(20), false, E, -1},
    {"int64 large equal", I64(INT64_MAX), I64(INT64_MAX), false, E, 0},
    {"int64 difference wraps", I64(INT64_MIN), I64(1), false, E, 1},
    // int32 against bool, bool against int32
    {"int32 1 = true", I32(1), Bool(1), false, E, 0},
    {"int32 0 below true", I32(0), Bool(1), false, E, -1},
    {"true above int32 0", Bool(1), I32(0), false, E, 1},
    {"bool 0.75 truncates to 0", I32(0), Bool(0.75), false, E, 0},
    {"bool -1.5 truncates to -1", Bool(-1.5), I32(-1), false, E, 0},
    // int64 against bool
    {"int64 1 = true", I64(1), Bool(1), false, E, 0},
    {"int64 above true", I64(2), Bool(1), false, E, 1},
    {"bool 0.9 truncates", Bool(0.9), I64(0), false, E, 0},
    // string against string
    {"abc < abd", Str("abc"), Str("abd"), false, E, -1},
    {"abd > abc", Str("abd"), Str("abc"), false, E, 1},
    {"equal texts, two records", Str("abc"), Str("abc"), false, E, 0},
    {"bytes compare unsigned", Str("\xC3\xA9"), Str("z"), false, E, 1},
    {"prefix is lower", Str("ab"), Str("abc"), false, E, -1},
    {"empty = no text", Str(""), Of(Tag::StrNoText), false, E, 0},
    {"no record = empty", Of(Tag::StrNoRecord), Str(""), false, E, 0},
    {"no record = no text", Of(Tag::StrNoRecord), Of(Tag::StrNoText), false, E, 0},
    {"text against no record", Str("x"), Of(Tag::StrNoRecord), false, E, 1},
    {"no record against text", Of(Tag::StrNoRecord), Str("x"), false, E, 1},
    {"no text against text", Of(Tag::StrNoText), Str("x"), true, E, 1},
    // string against number: parsed, exact
    {"number 1 = text 1", Num(1), Str("1"), false, E, 0},
    {"no epsilon for text", Num(1), Str("1.0000000001"), false, 1e-9, -1},
    {"text above, no epsilon", Str("1.0000000001"), Num(1), false, 1e-9, 1},
    {"leading number is enough", Str("12abc"), Num(12), false, E, 0},
    {"text below number", Str("-3"), Num(2), false, E, -1},
    {"text not a number", Str("abc"), Num(5), false, E, 1},
    {"number against non-number text", Num(5), Str("abc"), false, E, 1},
    {"non-number text, strict", Str("abc"), Num(5), true, E, 1, true},
    {"number against non-number text, strict", Num(5), Str("abc"), true, E, 1, true},
    {"no record parses as empty", Of(Tag::StrNoRecord), Num(0), false, E, 1},
    {"no record, strict", Num(0), Of(Tag::StrNoRecord), true, E, 1, true},
    {"parsed text, strict, no report", Str("2"), Num(2), true, E, 0},
    {"text inf = inf", Str("inf"), Num(kInf), false, E, 0},
    {"-inf = text -inf", Num(-kInf), Str("-inf"), false, E, 0},
    {"text nan", Str("nan"), Num(1), false, E, 1},
    // string against int32
    {"text = int32", Str("42"), I32(42), false, E, 0},
    {"int32 below text", I32(41), Str("42"), false, E, -1},
    {"text cut to 32 bits", Str("4294967338"), I32(42), false, E, 0},
    {"text read as integer", Str("1.9"), I32(1), false, E, 0},
    {"text no integer", Str("x"), I32(1), false, E, 1},
    {"int32 against no integer, strict", I32(1), Str("x"), true, E, 1, true},
    // string against int64
    {"text = int64 beyond doubles", Str("9007199254740993"), I64(9007199254740993), false, E, 0},
    {"text above int64", Str("9007199254740993"), I64(9007199254740992), false, E, 1},
    {"int64 below text", I64(-5), Str("7"), false, E, -1},
    {"int64 against no integer", I64(1), Str("abc"), false, E, 1},
    {"text no int64, strict", Str("abc"), I64(1), true, E, 1, true},
    // string against bool
    {"text true = true", Str("true"), Bool(1), false, E, 0},
    {"text FALSE below true", Str("FALSE"), Bool(1), false, E, -1},
    {"true = text 0.7", Bool(1), Str("0.7"), false, E, 0},
    {"false below text 0.7", Bool(0), Str("0.7"), false, E, -1},
    {"bool 0.75 truncated against text", Bool(0.75), Str("false"), false, E, 0},
    {"text yes", Str("yes"), Bool(0), false, E, 1},
    {"bool against yes", Bool(0), Str("yes"), false, E, 1},
    {"bool against yes, strict", Bool(0), Str("yes"), true, E, 1, true},
    // array against array
    {"same array", Of(Tag::Arr1), Of(Tag::Arr1), false, E, 0},
    {"equal contents, other array", Of(Tag::Arr1), Of(Tag::Arr2), false, E, 1},
    {"null arrays", Of(Tag::NullArr), Of(Tag::NullArr), false, E, 1},
    {"arrays, strict", Of(Tag::Arr1), Of(Tag::Arr2), true, E, 1},
    // ptr against ptr, struct against struct: reversed unsigned order
    {"ptr lower", PtrAt(0x1000), PtrAt(0x2000), false, E, 1},
    {"ptr higher", PtrAt(0x2000), PtrAt(0x1000), false, E, -1},
    {"ptr equal", PtrAt(0x1000), PtrAt(0x1000), false, E, 0},
    {"ptr compares unsigned", PtrAt(0x8000000000000000ULL), PtrAt(1), false, E, -1},
    {"same struct", Of(Tag::Struct), Of(Tag::Struct), true, E, 0},
    {"struct lower", StructAt(0x1000), StructAt(0x2000), false, E, 1},
    {"struct higher", StructAt(0x2000), StructAt(0x1000), false, E, -1},
    // array against number, int32, int64, bool or struct
    {"array, number", Of(Tag::Arr1), Num(3), false, E, 1},
    {"array, number, strict", Of(Tag::Arr1), Num(3), true, E, 1, true},
    {"number, array, strict", Num(3), Of(Tag::Arr1), true, E, 1, true},
    {"number, array", Num(3), Of(Tag::Arr1), false, E, 1},
    {"int32, array, strict", I32(3), Of(Tag::Arr1), true, E, 1, true},
    {"array, int64, strict", Of(Tag::Arr1), I64(3), true, E, 1, true},
    {"bool, array, strict", Bool(1), Of(Tag::Arr1), true, E, 1, true},
    {"array, struct, strict", Of(Tag::Arr1), Of(Tag::Struct), true, E, 1, true},
    {"null array, number, strict", Of(Tag::NullArr), Num(0), true, E, 1, true},
    {"array, string, strict", Of(Tag::Arr1), Str("a"), true, E, 1},
    {"array, ptr, strict", Of(Tag::Arr1), PtrAt(1), true, E, 1},
    // undefined
    {"undefined = undefined", Of(Tag::Undef), Of(Tag::Undef), true, E, 0},
    {"undefined, array", Of(Tag::Undef), Of(Tag::Arr1), false, E, 1},
    {"array, undefined", Of(Tag::Arr1), Of(Tag::Undef), true, E, 1},
    {"undefined, null array", Of(Tag::Undef), Of(Tag::NullArr), false, E, 0},
    {"null array, undefined", Of(Tag::NullArr), Of(Tag::Undef), false, E, 0},
    {"undefined, 5", Of(Tag::Undef), Num(5), false, E, -2},
    {"5, undefined", Num(5), Of(Tag::Undef), true, E, -2},
    {"undefined, int32", Of(Tag::Undef), I32(0), false, E, -2},
    {"int64, undefined", I64(0), Of(Tag::Undef), false, E, -2},
    {"undefined, bool", Of(Tag::Undef), Bool(0), false, E, -2},
    {"struct, undefined", Of(Tag::Struct), Of(Tag::Undef), false, E, -2},
    {"undefined, empty string", Of(Tag::Undef), Str(""), false, E, 1},
    {"empty string, undefined", Str(""), Of(Tag::Undef), false, E, 1},
    {"undefined, ptr", Of(Tag::Undef), PtrAt(0), false, E, 1},
    // unset: reported whatever the strict flag
    {"unset, number", Of(Tag::Unset), Num(0), false, E, 0, true},
    {"number, unset", Num(1), Of(Tag::Unset), false, E, 0, true},
    {"unset, unset", Of(Tag::Unset), Of(Tag::Unset), true, E, 0, true},
    {"unset, array", Of(Tag::Unset), Of(Tag::Arr1), false, E, 0, true},
    {"struct, unset", Of(Tag::Struct), Of(Tag::Unset), false, E, 0, true},
    {"int32, unset", I32(1), Of(Tag::Unset), false, E, 0, true},
    {"unset, int64", Of(Tag::Unset), I64(1), false, E, 0, true},
    {"bool, unset", Bool(1), Of(Tag::Unset), false, E, 0, true},
    {"unset, string", Of(Tag::Unset), Str("a"), true, E, 1},
    {"unset, undefined", Of(Tag::Unset), Of(Tag::Undef), true, E, 1},
    {"number, unset with high bits", Num(1), RawKind(0xFFFFFFFF), false, E, 0, true},
    // any other pair
    {"number 3, ptr", Num(3), PtrAt(0x10), false, E, -1},
    {"ptr, number 3", PtrAt(0x10), Num(3), false, E, 1},
    {"number, null", Num(0), Of(Tag::Null), false, E, -1},
    {"null, number", Of(Tag::Null), Num(0), false, E, 1},
    {"bool, ptr", Bool(1), PtrAt(0x10), false, E, 1},
    {"number, struct", Num(1), Of(Tag::Struct), true, E, -1},
    {"struct, string", Of(Tag::Struct), Str("a"), false, E, 1},
    {"string, struct", Str("a"), Of(Tag::Struct), false, E, 1},
    {"ptr, struct", PtrAt(0x10), StructAt(0x10), false, E, 1},
    {"string, ptr", Str("1"), PtrAt(1), false, E, 1},
    {"number, vec3", Num(1), Of(Tag::Vec3), false, E, -1},
    {"accessor, number", Of(Tag::Accessor), Num(1), false, E, 1},
    {"iterator, iterator", Of(Tag::Iterator), Of(Tag::Iterator), false, E, 1},
    {"undefined, null", Of(Tag::Undef), Of(Tag::Null), false, E, 1},
    {"kind 15 is not unset", RawKind(15), Num(1), false, E, 1},
    {"number, kind 15", Num(1), RawKind(15), false, E, -1},
    {"number, unknown kind", Num(1), RawKind(0x42), false, E, -1},
    {"unknown kind, undefined", RawKind(0x1234), Of(Tag::Undef), false, E, 1},
    // the kind is the low 24 bits of the kind word
    {"marked number = number", RawKind(0xC0000000u, 4), Num(4), false, E, 0},
    {"number, marked number", Num(5), RawKind(0x80000000u, 4), false, E, 1},
};

// Every row answers as the table says, reports only where it says (the answer stands when
// the report returns), changes neither value and leaks nothing.
TEST_F(CompareTest, EveryKindPairAnswersByTheTable)
{
    ValueFactory factory;
    int64_t heapBefore = MemoryManager::GetHeapBytesInUse();
    for (const CompareCase& c : kCompareCases) {
        RValue a = factory.Build(c.a);
        RValue b = factory.Build(c.b);
        RValue aBefore = a;
        RValue bBefore = b;
        int32_t result;
        bool reported;
        {
            ErrorProbe probe;
            result = CompareRValues(&a, &b, c.strict, c.epsilon);
            reported = probe.Failed();
        }
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(reported, c.reports) << c.what;
        EXPECT_EQ(memcmp(&a, &aBefore, sizeof a), 0) << c.what;
        EXPECT_EQ(memcmp(&b, &bBefore, sizeof b), 0) << c.what;
        FreeValue(&a);
        FreeValue(&b);
    }
    EXPECT_EQ(MemoryManager::GetHeapBytesInUse(), heapBefore);
}

// With errors live, each report raises the script error with the system's own message.
TEST_F(CompareTest, ReportsRaiseTheirMessages)
{
    struct ErrorCase {
        Operand a;
        Operand b;
        bool strict;
        const char* message;
    };
    const ErrorCase cases[] = {
        {Of(Tag::Arr1), Num(3), true, "Illegal array use"},
        {Of(Tag::Struct), Of(Tag::Arr1), true, "Illegal array use"},
        {Of(Tag::Unset), Num(0), false, "Cannot compare unset variables"},
        {Of(Tag::Arr1), Of(Tag::Unset), true, "Cannot compare unset variables"},
        {Str("abc"), Num(1), true, "unable to convert string \"abc\" to float"},
        {Num(1), Of(Tag::StrNoText), true, "unable to convert string \"\" to float"},
        {I32(1), Str("x1"), true, "unable to convert string \"x1\" to int64"},
        {Str("big"), I64(1), true, "unable to convert string \"big\" to int64"},
        {Bool(1), Str("yes"), true, "unable to convert string \"yes\" to bool"},
    };
    ValueFactory factory;
    for (const ErrorCase& c : cases) {
        RValue a = factory.Build(c.a);
        RValue b = factory.Build(c.b);
        EXPECT_EQ(testsupport::ScriptErrorMessage([&] { CompareRValues(&a, &b, c.strict, 0); }), c.message);
        FreeValue(&a);
        FreeValue(&b);
    }
}

// The same pairs without strict raise nothing (unset aside, covered above).
TEST_F(CompareTest, NonStrictMisuseRaisesNothing)
{
    ValueFactory factory;
    RValue arr = factory.Build(Of(Tag::Arr1));
    RValue text = factory.Build(Str("abc"));
    RValue three = MakeReal(3);
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { EXPECT_EQ(CompareRValues(&arr, &three, false, 0), 1); }), "");
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { EXPECT_EQ(CompareRValues(&three, &text, false, 0), 1); }), "");
    FreeValue(&arr);
    FreeValue(&text);
}

// ---------------------------------------------------------------------------
// Grid cell operation

class GridCellOpTest : public testsupport::RuntimeTest {};

TEST_F(GridCellOpTest, SetCopiesTheValueAndReleasesTheOldOne)
{
    ValueFactory factory;
    RValue cell = factory.Build(Str("old"));
    RefString* oldRecord = cell.str;
    oldRecord->AddRef();   // keep it observable

    RValue value = factory.Build(Str("new"));
    ApplyGridCellOp(GRID_CELL_SET, &cell, &value);
    EXPECT_EQ(oldRecord->refCount, 1);
    ASSERT_EQ(cell.Kind(), VALUE_STRING);
    EXPECT_EQ(cell.str, value.str);
    EXPECT_EQ(value.str->refCount, 2);

    // Setting a cell from itself keeps its reference.
    ApplyGridCellOp(GRID_CELL_SET, &cell, &cell);
    EXPECT_EQ(value.str->refCount, 2);
    EXPECT_STREQ(StringValueText(&cell), "new");

    RValue arr = factory.Build(Of(Tag::Arr1));
    ApplyGridCellOp(GRID_CELL_SET, &cell, &arr);
    EXPECT_EQ(value.str->refCount, 1);
    EXPECT_EQ(cell.arr, arr.arr);
    EXPECT_EQ(arr.arr->GetRefCount(), 3);   // factory, arr, cell

    oldRecord->Release();
    FreeValue(&cell);
    FreeValue(&value);
    FreeValue(&arr);
}

TEST_F(GridCellOpTest, AddJoinsTwoStrings)
{
    ValueFactory factory;
    RValue cell = factory.Build(Str("ab"));
    RValue value = factory.Build(Str("cd"));
    ApplyGridCellOp(GRID_CELL_ADD, &cell, &value);
    EXPECT_STREQ(StringValueText(&cell), "abcd");
    EXPECT_EQ(cell.str->length, 4);
    EXPECT_STREQ(StringValueText(&value), "cd");

    // A string without a record joins as the empty text.
    RValue empty = factory.Build(Of(Tag::StrNoRecord));
    ApplyGridCellOp(GRID_CELL_ADD, &empty, &value);
    EXPECT_STREQ(StringValueText(&empty), "cd");

    // Joined text is cut to 1,023 bytes.
    RValue longCell = MakeUndefined();
    SetStringValue(&longCell, std::string(1000, 'a').c_str());
    RValue tail = MakeUndefined();
    SetStringValue(&tail, std::string(100, 'b').c_str());
    ApplyGridCellOp(GRID_CELL_ADD, &longCell, &tail);
    EXPECT_EQ(std::string(StringValueText(&longCell)), std::string(1000, 'a') + std::string(23, 'b'));

    for (RValue* v : {&cell, &value, &empty, &longCell, &tail}) FreeValue(v);
}

// Cell operations that end in a number or act as set, by operand kinds.
TEST_F(GridCellOpTest, OperationsByOperandKinds)
{
    struct Case {
        const char* what;
        int32_t op;
        Operand cell;
        Operand value;
        uint32_t kind;      // expected kind of the cell afterwards
        double number;      // when the kind is number
        const char* text;   // when the kind is string
    };
    const Case cases[] = {
        {"number + number", GRID_CELL_ADD, Num(2), Num(3), VALUE_REAL, 5, nullptr},
        {"int32 + bool", GRID_CELL_ADD, I32(2), Bool(1), VALUE_REAL, 3, nullptr},
        {"int64 + number", GRID_CELL_ADD, I64(4), Num(0.5), VALUE_REAL, 4.5, nullptr},
        {"number + string acts as set", GRID_CELL_ADD, Num(2), Str("x"), VALUE_STRING, 0, "x"},
        {"string + number acts as set", GRID_CELL_ADD, Str("x"), Num(5), VALUE_REAL, 5, nullptr},
        {"number + struct acts as set", GRID_CELL_ADD, Num(1), Of(Tag::Struct), VALUE_OBJECT, 0, nullptr},
        {"struct + number acts as set", GRID_CELL_ADD, Of(Tag::Struct), Num(7), VALUE_REAL, 7, nullptr},
        {"number * number", GRID_CELL_MULTIPLY, Num(2), Num(3.5), VALUE_REAL, 7, nullptr},
        {"int32 * int64", GRID_CELL_MULTIPLY, I32(3), I64(4), VALUE_REAL, 12, nullptr},
        {"bool * number", GRID_CELL_MULTIPLY, Bool(1), Num(6), VALUE_REAL, 6, nullptr},
        {"string * number unchanged", GRID_CELL_MULTIPLY, Str("ab"), Num(3), VALUE_STRING, 0, "ab"},
        {"number * string unchanged", GRID_CELL_MULTIPLY, Num(3), Str("ab"), VALUE_REAL, 3, nullptr},
        {"code 0 does nothing", 0, Num(3), Num(4), VALUE_REAL, 3, nullptr},
        {"code 4 does nothing", 4, Str("s"), Str("t"), VALUE_STRING, 0, "s"},
    };
    ValueFactory factory;
    for (const Case& c : cases) {
        RValue cell = factory.Build(c.cell);
        RValue value = factory.Build(c.value);
        {
            ErrorProbe probe;
            ApplyGridCellOp(c.op, &cell, &value);
            EXPECT_FALSE(probe.Failed()) << c.what;
        }
        ASSERT_EQ(cell.Kind(), c.kind) << c.what;
        if (c.kind == VALUE_REAL) {
            EXPECT_EQ(cell.real, c.number) << c.what;
        } else if (c.kind == VALUE_STRING) {
            EXPECT_STREQ(StringValueText(&cell), c.text) << c.what;
        } else if (c.kind == VALUE_OBJECT) {
            EXPECT_EQ(cell.obj, value.obj) << c.what;
        }
        FreeValue(&cell);
        FreeValue(&value);
    }
}

// A conversion that raises leaves the cell as it was; when the report returns, the cell's
// old array reference is released as it becomes a number.
TEST_F(GridCellOpTest, FailedConversionLeavesTheCell)
{
    RValue cell = MakeUndefined();
    RValue one = MakeReal(1);
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { ApplyGridCellOp(GRID_CELL_ADD, &cell, &one); }),
              "REAL argument is undefined");
    EXPECT_EQ(cell.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { ApplyGridCellOp(GRID_CELL_MULTIPLY, &one, &cell); }),
              "REAL argument is undefined");
    EXPECT_EQ(one.real, 1.0);

    ValueFactory factory;
    RValue arrCell = factory.Build(Of(Tag::Arr1));
    ASSERT_EQ(factory.Array1()->GetRefCount(), 2);
    RValue three = MakeReal(3);
    {
        ErrorProbe probe;
        ApplyGridCellOp(GRID_CELL_ADD, &arrCell, &three);
        EXPECT_TRUE(probe.Failed());
    }
    EXPECT_EQ(arrCell.Kind(), VALUE_REAL);
    EXPECT_EQ(arrCell.real, 3.0);
    EXPECT_EQ(factory.Array1()->GetRefCount(), 1);
}

} // namespace
