// The three-way comparison of two script values and the ds grid cell operation.
#include "Files/Support/Support_Compare.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// What a kind pair does; one entry of the pair table per (kind a, kind b).
enum PairOp : uint8_t {
    OP_LESS,          // -1: any other pair with a number on the left
    OP_GREATER,       // 1: any other pair
    OP_EQUAL,         // 0: undefined against undefined
    OP_INCOMPARABLE,  // -2: undefined against a number, bool, int32, int64 or struct
    OP_REAL_REAL,     // number or bool on both sides
    OP_REAL_I32,
    OP_I32_REAL,
    OP_REAL_I64,
    OP_I64_REAL,
    OP_I32_I32,
    OP_I32_I64,
    OP_I64_I32,
    OP_I64_I64,
    OP_I32_BOOL,
    OP_BOOL_I32,
    OP_I64_BOOL,
    OP_BOOL_I64,
    OP_STR_STR,
    OP_STR_REAL,
    OP_REAL_STR,
    OP_STR_I32,
    OP_I32_STR,
    OP_STR_I64,
    OP_I64_STR,
    OP_STR_BOOL,
    OP_BOOL_STR,
    OP_ARRAY_ARRAY,
    OP_PAYLOAD,       // ptr against ptr, struct against struct
    OP_ARRAY_MISUSE,  // array against a number, bool, int32, int64 or struct
    OP_UNDEF_ARRAY,
    OP_ARRAY_UNDEF,
    OP_UNSET,
};

// Table column of the unset kind; 15 is no kind of its own.
constexpr uint32_t kUnsetColumn = 15;

// The table column of a kind word: kinds 0 to 14 are their own column, unset is folded
// into 15, and every other kind word shares the vec3 column, which no row names and so
// always lands on "any other pair".
inline uint32_t Column(uint32_t kindWord)
{
    uint32_t k = kindWord & KIND_MASK;
    if (k < VALUE_KIND_COUNT) return k;
    return k == VALUE_UNSET ? kUnsetColumn : static_cast<uint32_t>(VALUE_VEC3);
}

constexpr bool IsNumberOrBool(uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL; }

// The kinds that an array may not meet (strict) and that undefined cannot be ordered against.
constexpr bool IsScalarOrStruct(uint32_t k)
{
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_OBJECT;
}

// The kinds that unset may not meet.
constexpr bool MeetsUnset(uint32_t k) { return IsScalarOrStruct(k) || k == VALUE_ARRAY || k == kUnsetColumn; }

// The row of the comparison table for one pair of columns.
constexpr PairOp PairRow(uint32_t a, uint32_t b)
{
    if (IsNumberOrBool(a) && IsNumberOrBool(b)) return OP_REAL_REAL;
    if (a == VALUE_REAL && b == VALUE_INT32) return OP_REAL_I32;
    if (a == VALUE_INT32 && b == VALUE_REAL) return OP_I32_REAL;
    if (a == VALUE_REAL && b == VALUE_INT64) return OP_REAL_I64;
    if (a == VALUE_INT64 && b == VALUE_REAL) return OP_I64_REAL;
    if (a == VALUE_INT32 && b == VALUE_INT32) return OP_I32_I32;
    if (a == VALUE_INT32 && b == VALUE_INT64) return OP_I32_I64;
    if (a == VALUE_INT64 && b == VALUE_INT32) return OP_I64_I32;
    if (a == VALUE_INT64 && b == VALUE_INT64) return OP_I64_I64;
    if (a == VALUE_INT32 && b == VALUE_BOOL) return OP_I32_BOOL;
    if (a == VALUE_BOOL && b == VALUE_INT32) return OP_BOOL_I32;
    if (a == VALUE_INT64 && b == VALUE_BOOL) return OP_I64_BOOL;
    if (a == VALUE_BOOL && b == VALUE_INT64) return OP_BOOL_I64;
    if (a == VALUE_STRING && b == VALUE_STRING) return OP_STR_STR;
    if (a == VALUE_STRING && b == VALUE_REAL) return OP_STR_REAL;
    if (a == VALUE_REAL && b == VALUE_STRING) return OP_REAL_STR;
    if (a == VALUE_STRING && b == VALUE_INT32) return OP_STR_I32;
    if (a == VALUE_INT32 && b == VALUE_STRING) return OP_I32_STR;
    if (a == VALUE_STRING && b == VALUE_INT64) return OP_STR_I64;
    if (a == VALUE_INT64 && b == VALUE_STRING) return OP_I64_STR;
    if (a == VALUE_STRING && b == VALUE_BOOL) return OP_STR_BOOL;
    if (a == VALUE_BOOL && b == VALUE_STRING) return OP_BOOL_STR;
    if (a == VALUE_ARRAY && b == VALUE_ARRAY) return OP_ARRAY_ARRAY;
    if ((a == VALUE_PTR && b == VALUE_PTR) || (a == VALUE_OBJECT && b == VALUE_OBJECT)) return OP_PAYLOAD;
    if ((a == VALUE_ARRAY && IsScalarOrStruct(b)) || (IsScalarOrStruct(a) && b == VALUE_ARRAY)) return OP_ARRAY_MISUSE;
    if (a == VALUE_UNDEFINED && b == VALUE_UNDEFINED) return OP_EQUAL;
    if (a == VALUE_UNDEFINED && b == VALUE_ARRAY) return OP_UNDEF_ARRAY;
    if (a == VALUE_ARRAY && b == VALUE_UNDEFINED) return OP_ARRAY_UNDEF;
    if ((a == VALUE_UNDEFINED && IsScalarOrStruct(b)) || (IsScalarOrStruct(a) && b == VALUE_UNDEFINED))
        return OP_INCOMPARABLE;
    if ((a == kUnsetColumn && MeetsUnset(b)) || (MeetsUnset(a) && b == kUnsetColumn)) return OP_UNSET;
    return a == VALUE_REAL ? OP_LESS : OP_GREATER;
}

constexpr std::array<uint8_t, 256> BuildPairTable()
{
    std::array<uint8_t, 256> table {};
    for (uint32_t a = 0; a < 16; ++a)
        for (uint32_t b = 0; b < 16; ++b) table[a * 16 + b] = PairRow(a, b);
    return table;
}

constexpr std::array<uint8_t, 256> kPairTable = BuildPairTable();

static_assert(kPairTable[VALUE_REAL * 16 + VALUE_REAL] == OP_REAL_REAL);
static_assert(kPairTable[VALUE_REAL * 16 + VALUE_VEC3] == OP_LESS);
static_assert(kPairTable[VALUE_VEC3 * 16 + VALUE_UNSET % 16] == OP_GREATER);
static_assert(kPairTable[kUnsetColumn * 16 + VALUE_REAL] == OP_UNSET);

// Bool payloads are doubles; they are cut to integers the way the hardware truncates, so
// a value out of range (never made by the runner) gives the lowest integer, not undefined
// behaviour.
inline int32_t TruncateToInt32(double d)
{
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

inline int64_t TruncateToInt64(double d)
{
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(d);
}

// Sign of the wrapping 32-bit difference x - y.
inline int32_t CompareInt32(int32_t x, int32_t y)
{
    int32_t d = static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
    if (d == 0) return 0;
    return d > 0 ? 1 : -1;
}

// Sign of the wrapping 64-bit difference x - y.
inline int32_t CompareInt64(int64_t x, int64_t y)
{
    if (x == y) return 0;
    int64_t d = static_cast<int64_t>(static_cast<uint64_t>(x) - static_cast<uint64_t>(y));
    return d > 0 ? 1 : -1;
}

// A double difference against epsilon: a NaN difference answers 1.
inline int32_t SignWithin(double d, double epsilon)
{
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

// A NaN difference of two numbers: infinities of the same sign count as a zero difference;
// anything else answers 1.
[[gnu::noinline, gnu::cold]] int32_t CompareRealsNaN(double x, double y, double epsilon)
{
    if (std::isinf(x) && std::isinf(y)) return 0.0 <= epsilon ? 0 : 1;
    return 1;
}

// Two numbers (or bools). The NaN test is off the common path and the sign is chosen
// without a branch, since its direction is what callers' data makes unpredictable.
inline int32_t CompareReals(double x, double y, double epsilon)
{
    double d = x - y;
    if (std::fabs(d) <= epsilon) return 0;
    if (std::isnan(d)) [[unlikely]]
        return CompareRealsNaN(x, y, epsilon);
    return d < 0 ? -1 : 1;
}

// A number against an int32 is compared in single precision.
inline int32_t CompareSingles(float x, float y, double epsilon)
{
    float d = x - y;
    if (std::fabs(static_cast<double>(d)) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

// The text a parse row reads: a string without text reads as the empty text.
inline const char* ParseText(const RValue* v) { return v->str && v->str->text ? v->str->text : ""; }

// Text against number: exact (no epsilon), with the infinity rule; an unparsed text answers 1.
[[gnu::noinline]] int32_t CompareTextWithReal(const RValue* text, double number, bool textFirst, bool strict)
{
    bool failed;
    double parsed = ParseReal(ParseText(text), strict, &failed);
    if (failed) return 1;
    double x = textFirst ? parsed : number;
    double y = textFirst ? number : parsed;
    double d = x - y;
    if (std::isnan(d) && std::isinf(x) && std::isinf(y)) d = 0;
    if (d == 0) return 0;
    return d < 0 ? -1 : 1;
}

// Text against an int32, an int64 or a bool: the parsed text then compares as an integer.
[[gnu::noinline]] int32_t CompareTextWithInt32(const RValue* text, int32_t number, bool textFirst, bool strict)
{
    bool failed;
    int32_t parsed = static_cast<int32_t>(ParseInt64(ParseText(text), strict, &failed));
    if (failed) return 1;
    return textFirst ? CompareInt32(parsed, number) : CompareInt32(number, parsed);
}

[[gnu::noinline]] int32_t CompareTextWithInt64(const RValue* text, int64_t number, bool textFirst, bool strict)
{
    bool failed;
    int64_t parsed = ParseInt64(ParseText(text), strict, &failed);
    if (failed) return 1;
    return textFirst ? CompareInt64(parsed, number) : CompareInt64(number, parsed);
}

[[gnu::noinline]] int32_t CompareTextWithBool(const RValue* text, double flag, bool textFirst, bool strict)
{
    bool failed;
    int32_t parsed = ParseBool(ParseText(text), strict, &failed) ? 1 : 0;
    if (failed) return 1;
    int32_t other = TruncateToInt32(flag);
    return textFirst ? CompareInt32(parsed, other) : CompareInt32(other, parsed);
}

// Two strings: bytes when both have text. With one text missing, the pair is equal unless
// the present text is non-empty, which answers 1 whichever side it is on.
int32_t CompareStrings(const RValue* a, const RValue* b)
{
    const char* x = a->str ? a->str->text : nullptr;
    const char* y = b->str ? b->str->text : nullptr;
    if (x && y) {
        if (a->str == b->str) return 0;
        int c = strcmp(x, y);
        return c == 0 ? 0 : (c < 0 ? -1 : 1);
    }
    if (!x && !y) return 0;
    const char* present = x ? x : y;
    return a->str != b->str && present[0] != '\0' ? 1 : 0;
}

[[gnu::noinline]] int32_t ReportArrayMisuse(bool strict)
{
    if (strict) ReportFatalError("Illegal array use");
    return 1;
}

[[gnu::noinline]] int32_t ReportUnset()
{
    ReportFatalError("Cannot compare unset variables");
    return 0;
}

} // namespace

// The kind pair is folded into one index that selects the row from the table; pair 0
// (number against number, the bulk of compiled code's comparisons) is taken before the
// table load and jump, which roughly halves its cost. Only the text rows parse, and no
// row allocates unless a report is raised.
int32_t CompareRValues(const RValue* a, const RValue* b, bool strict, double epsilon)
{
    uint32_t pair = Column(a->kind) * 16 + Column(b->kind);
    if (pair == VALUE_REAL * 16 + VALUE_REAL) [[likely]]
        return CompareReals(a->real, b->real, epsilon);
    switch (kPairTable[pair]) {
    case OP_REAL_REAL: return CompareReals(a->real, b->real, epsilon);
    case OP_LESS: return -1;
    case OP_GREATER: return 1;
    case OP_EQUAL: return 0;
    case OP_INCOMPARABLE: return -2;
    case OP_REAL_I32: return CompareSingles(static_cast<float>(a->real), static_cast<float>(b->v32), epsilon);
    case OP_I32_REAL: return CompareSingles(static_cast<float>(a->v32), static_cast<float>(b->real), epsilon);
    case OP_REAL_I64: return SignWithin(a->real - static_cast<double>(b->v64), epsilon);
    case OP_I64_REAL: return SignWithin(static_cast<double>(a->v64) - b->real, epsilon);
    case OP_I32_I32: return CompareInt32(a->v32, b->v32);
    case OP_I32_I64: return CompareInt64(a->v32, b->v64);
    case OP_I64_I32: return CompareInt64(a->v64, b->v32);
    case OP_I64_I64: return CompareInt64(a->v64, b->v64);
    case OP_I32_BOOL: return CompareInt32(a->v32, TruncateToInt32(b->real));
    case OP_BOOL_I32: return CompareInt32(TruncateToInt32(a->real), b->v32);
    case OP_I64_BOOL: return CompareInt64(a->v64, TruncateToInt64(b->real));
    case OP_BOOL_I64: return CompareInt64(TruncateToInt64(a->real), b->v64);
    case OP_STR_STR: return CompareStrings(a, b);
    case OP_STR_REAL: return CompareTextWithReal(a, b->real, true, strict);
    case OP_REAL_STR: return CompareTextWithReal(b, a->real, false, strict);
    case OP_STR_I32: return CompareTextWithInt32(a, b->v32, true, strict);
    case OP_I32_STR: return CompareTextWithInt32(b, a->v32, false, strict);
    case OP_STR_I64: return CompareTextWithInt64(a, b->v64, true, strict);
    case OP_I64_STR: return CompareTextWithInt64(b, a->v64, false, strict);
    case OP_STR_BOOL: return CompareTextWithBool(a, b->real, true, strict);
    case OP_BOOL_STR: return CompareTextWithBool(b, a->real, false, strict);
    case OP_ARRAY_ARRAY: return a->arr && a->arr == b->arr ? 0 : 1;
    case OP_PAYLOAD: {
        uint64_t x = static_cast<uint64_t>(a->v64);
        uint64_t y = static_cast<uint64_t>(b->v64);
        if (x == y) return 0;
        return x < y ? 1 : -1;
    }
    case OP_ARRAY_MISUSE: return ReportArrayMisuse(strict);
    case OP_UNDEF_ARRAY: return b->arr ? 1 : 0;
    case OP_ARRAY_UNDEF: return a->arr ? 1 : 0;
    case OP_UNSET: return ReportUnset();
    default: __builtin_unreachable();   // the table holds only the codes above
    }
}

namespace {

// A cell operand as a double; numbers are read directly.
inline double OperandReal(const RValue* v) { return v->Kind() == VALUE_REAL ? v->real : ValueToReal(v); }

// Both operands are converted before the cell is released, so a conversion that raises
// leaves the cell as it was.
void SetCellReal(RValue* cell, double result)
{
    FreeValue(cell);
    cell->real = result;
    cell->flags = 0;
    cell->kind = VALUE_REAL;
}

} // namespace

// Set copies the value; add joins two strings (at most 1,023 bytes) or sums two non-text,
// non-struct operands and otherwise acts as set; multiply leaves strings alone.
void ApplyGridCellOp(int32_t operation, RValue* cell, const RValue* value)
{
    switch (operation) {
    case GRID_CELL_SET: AssignValue(cell, value); return;
    case GRID_CELL_ADD:
        if (cell->kind == VALUE_STRING) {
            if (value->kind == VALUE_STRING) {
                char joined[1024];
                snprintf(joined, sizeof joined, "%s%s", StringValueText(cell), StringValueText(value));
                SetStringValue(cell, joined);
            } else {
                AssignValue(cell, value);
            }
            return;
        }
        if (cell->Kind() != VALUE_OBJECT && value->Kind() != VALUE_OBJECT && value->Kind() != VALUE_STRING) {
            double x = OperandReal(cell);
            double y = OperandReal(value);
            SetCellReal(cell, x + y);
        } else {
            AssignValue(cell, value);
        }
        return;
    case GRID_CELL_MULTIPLY: {
        if (cell->kind == VALUE_STRING || value->kind == VALUE_STRING) return;
        double x = OperandReal(cell);
        double y = OperandReal(value);
        SetCellReal(cell, x * y);
        return;
    }
    default: return;
    }
}
