// Tests of the value conversions, the built-in argument getters, the parsers and the argument scratch.
#include "TestSupport.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runtime.h"
#include "Platform/Hash.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

void NoOpRoutine(RValue*, QPObjectBase*, QPObjectBase*, int, RValue*) {}

RValue* NamedToString(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**)
{
    SetStringValue(result, "named struct");
    return result;
}

RValue* ThrowingToString(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**)
{
    ReportFatalError("no text for you");
    return result;
}

// Values with a payload to release are kept here and released at the end of each test; the
// current built-in is a registered test entry so that getter messages carry its name.
class ConvertTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        m_savedCount = g_BuiltinFunctionCount;
        m_savedCurrent = g_CurrentBuiltin ? static_cast<int32_t>(g_CurrentBuiltin - g_BuiltinFunctions) : -1;
        RegisterBuiltinFunction("conv_probe", &NoOpRoutine, -1, 0);
        g_CurrentBuiltin = &g_BuiltinFunctions[g_BuiltinFunctionCount - 1];
    }

    void TearDown() override
    {
        for (RValue& v : m_owned) FreeValue(&v);
        m_owned.clear();
        ResetArgScratch();
        if (m_savedCount == 0) FreeBuiltinFunctions();
        g_BuiltinFunctionCount = m_savedCount;
        g_CurrentBuiltin = m_savedCurrent >= 0 ? &g_BuiltinFunctions[m_savedCurrent] : nullptr;
        RuntimeTest::TearDown();
    }

    RValue Str(const char* text)
    {
        RValue v = MakeUndefined();
        InitStringValue(&v, text);
        m_owned.push_back(v);
        return v;
    }

    // A string value whose record holds no text.
    RValue NullTextStr()
    {
        RValue v = Str(nullptr);
        return v;
    }

    RValue Array()
    {
        RValue v;
        v.arr = CreateArray();
        v.flags = 0;
        v.kind = VALUE_ARRAY;
        m_owned.push_back(v);
        return v;
    }

    RValue Struct()
    {
        RValue v = MakeUndefined();
        CreateStruct(&v);
        v.flags = 0;
        return v;
    }

    static RValue Kind(uint32_t kind)
    {
        RValue v = MakeUndefined();
        v.kind = kind;
        return v;
    }

    std::vector<RValue> m_owned;
    int32_t m_savedCount = 0;
    int32_t m_savedCurrent = -1;
};

// Runs a conversion twice: unsuppressed for its message, then suppressed for its result.
template <class T, class F>
void ExpectConversion(F convert, RValue value, const std::string& message, T expected)
{
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { (void)convert(&value); }), message);
    ErrorProbe probe;
    T result = convert(&value);
    EXPECT_EQ(result, expected);
    EXPECT_EQ(probe.Failed(), !message.empty());
}

template <class T>
struct Case {
    const char* label;
    RValue value;
    std::string message;
    T expected;
};

template <class T, class F>
void ExpectConversions(F convert, const std::vector<Case<T>>& cases)
{
    for (const Case<T>& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectConversion<T>(convert, c.value, c.message, c.expected);
    }
}

// ---------------------------------------------------------------------------
// Value conversions

TEST_F(ConvertTest, ValueToRealByKind)
{
    ExpectConversions<double>(ValueToReal, {
        {"number", MakeReal(-2.75), "", -2.75},
        {"bool", MakeBool(true), "", 1.0},
        {"string", Str("12.5abc"), "", 12.5},
        {"string not a number", Str("abc"), "unable to convert string \"abc\" to number", 0.0},
        {"null text", NullTextStr(), "", 0.0},
        {"array", Array(), "REAL argument is array", 0.0},
        {"ptr", MakePtr(reinterpret_cast<void*>(intptr_t(4096))), "", 4096.0},
        {"undefined", MakeUndefined(), "REAL argument is undefined", 0.0},
        {"int32", MakeInt32(-7), "", -7.0},
        {"int64", MakeInt64(int64_t(1) << 40), "", 1099511627776.0},
        {"unset", MakeUnset(), "REAL argument is unset", 0.0},
        {"vec3", Kind(VALUE_VEC3), "REAL argument incorrect type 4", 0.0},
        {"null", Kind(VALUE_NULL), "REAL argument incorrect type 12", 0.0},
    });
    RValue s = Struct();
    EXPECT_TRUE(std::isnan(ValueToReal(&s)));
}

TEST_F(ConvertTest, ValueToInt32ByKind)
{
    RValue ptr = MakePtr(reinterpret_cast<void*>(intptr_t(0x100000005)));
    ExpectConversions<int32_t>(ValueToInt32, {
        {"number truncates toward 0", MakeReal(-2.9), "", -2},
        {"number beyond int32", MakeReal(3000000000.0), "", INT32_MIN},
        {"bool", MakeBool(true), "", 1},
        {"string base 10", Str("0x1F"), "", 0},
        {"string with tail", Str("42px"), "", 42},
        {"string cut to 32 bits", Str("4294967297"), "", 1},
        {"string not a number", Str("px"), "unable to convert string \"px\" to integer", 0},
        {"null text", NullTextStr(), "", 0},
        {"array", Array(), "I32 argument is array", 0},
        {"ptr low half", ptr, "", 5},
        {"undefined", MakeUndefined(), "I32 argument is undefined", 0},
        {"int32", MakeInt32(-7), "", -7},
        {"int64 low half", MakeInt64(0x1FFFFFFFFll), "", -1},
        {"unset", MakeUnset(), "I32 argument is unset", 0},
        {"accessor", Kind(VALUE_ACCESSOR), "I32 argument incorrect type 11", 0},
    });
}

TEST_F(ConvertTest, ValueToInt64ByKind)
{
    ExpectConversions<int64_t>(ValueToInt64, {
        {"number", MakeReal(-5e12 - 0.5), "", -5000000000000},
        {"bool", MakeBool(true), "", 1},
        {"string", Str("-9000000000x"), "", -9000000000},
        {"string not a number", Str("x"), "unable to convert string \"x\" to int64", 0},
        {"null text", NullTextStr(), "", 0},
        {"array", Array(), "INT64 argument is array", 0},
        {"ptr", MakePtr(reinterpret_cast<void*>(intptr_t(0x123456789))), "", 0x123456789},
        {"undefined", MakeUndefined(), "I64 argument is undefined", 0},
        {"int32 sign-extended", MakeInt32(-3), "", -3},
        {"int64", MakeInt64(INT64_MAX), "", INT64_MAX},
        {"unset", MakeUnset(), "I64 argument is unset", 0},
        {"vec44", Kind(VALUE_VEC44), "I64 argument incorrect type 9", 0},
    });
}

TEST_F(ConvertTest, ValueToPointerByKind)
{
    RValue s = Struct();
    ExpectConversions<intptr_t>(ValueToPointer, {
        {"number", MakeReal(4096.7), "", 4096},
        {"string is base 16", Str("ff"), "", 255},
        {"string not a number", Str("zz"), "", 0},
        {"array", Array(), "PTR argument is array", 0},
        {"ptr", MakePtr(reinterpret_cast<void*>(intptr_t(0x7000))), "", 0x7000},
        {"undefined", MakeUndefined(), "PTR argument is undefined", 0},
        {"object is its pointer", s, "", reinterpret_cast<intptr_t>(s.obj)},
        {"int32 sign-extended", MakeInt32(-1), "", -1},
        {"int64", MakeInt64(0x7000000000ll), "", 0x7000000000},
        {"unset", MakeUnset(), "PTR argument is unset", 0},
        {"iterator", Kind(VALUE_ITERATOR), "PTR argument incorrect type 14", 0},
    });
}

TEST_F(ConvertTest, ValueToBoolByKind)
{
    RValue s = Struct();
    RValue quarterBool = MakeBool(true);
    quarterBool.real = 0.25;
    ExpectConversions<bool>(ValueToBool, {
        {"number 0.6", MakeReal(0.6), "", true},
        {"number 0.5", MakeReal(0.5), "", false},
        {"bool 0.25 compares like a number", quarterBool, "", false},
        {"string number", Str("0.7"), "", true},
        {"string TRUE", Str("TRUE"), "", true},
        {"string False", Str("False"), "", false},
        {"string yes", Str("yes"), "unable to convert string \"yes\" to bool", false},
        {"null text", NullTextStr(), "", false},
        {"array", Array(), "bool argument is array", false},
        {"ptr", MakePtr(nullptr), "bool argument is ptr", false},
        {"undefined", MakeUndefined(), "", false},
        {"object", s, "", true},
        {"null object", MakeObjectRaw(nullptr), "", false},
        {"int32", MakeInt32(1), "", true},
        {"int32 negative", MakeInt32(-1), "", false},
        {"int64", MakeInt64(2), "", true},
        {"unset", MakeUnset(), "bool argument is unset", false},
        {"vec4", Kind(VALUE_VEC4), "bool argument incorrect type 8", false},
    });
}

TEST_F(ConvertTest, ValueToHashByKind)
{
    RValue a = Str("key");
    RValue b = Str("key");
    EXPECT_EQ(ValueToHash(&a), ValueToHash(&b));
    EXPECT_EQ(ValueToHash(&a), Crc32_StringOrNull("key"));
    RValue c = Str("kez");
    EXPECT_NE(ValueToHash(&a), ValueToHash(&c));

    RValue nullRecord = MakeUndefined();
    nullRecord.kind = VALUE_STRING;
    nullRecord.str = nullptr;
    EXPECT_EQ(ValueToHash(&nullRecord), 0u);

    RValue arr = Array();
    arr.arr->Resize(2);
    EXPECT_EQ(ValueToHash(&arr), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arr.arr->m_elements)));
    RValue nullArray = MakeUndefined();
    nullArray.kind = VALUE_ARRAY;
    nullArray.arr = nullptr;
    EXPECT_EQ(ValueToHash(&nullArray), 0u);

    ExpectConversions<uint32_t>(ValueToHash, {
        {"number truncated", MakeReal(-7.9), "", static_cast<uint32_t>(-7)},
        {"undefined", MakeUndefined(), "", 1u},
        {"int64 low half", MakeInt64(0x500000007ll), "", 7u},
        {"bool payload", MakeBool(true), "", 0u},
        {"unset", MakeUnset(), "HASH argument is unset", 0u},
    });
}

// ---------------------------------------------------------------------------
// Argument getters

// One getter case: argument 2 of three (position 2 in messages) holds the value.
template <class T>
struct ArgCase {
    const char* label;
    RValue value;
    std::string message;   // "" when the getter accepts the value
    T expected;
};

template <class T, class Getter>
void ExpectGetter(Getter getter, const std::vector<ArgCase<T>>& cases)
{
    for (const ArgCase<T>& c : cases) {
        SCOPED_TRACE(c.label);
        RValue args[3] = {MakeReal(0.0), c.value, MakeReal(0.0)};
        EXPECT_EQ(testsupport::ScriptErrorMessage([&] { (void)getter(args, 1); }), c.message);
        ErrorProbe probe;
        T result = getter(args, 1);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(probe.Failed(), !c.message.empty());
    }
}

std::string Refused(const char* type, const char* expected)
{
    return std::string("conv_probe argument 2 incorrect type (") + type + ") expecting a " + expected;
}

TEST_F(ConvertTest, GetArgReal)
{
    ExpectGetter<double>(GetArgReal, {
        {"number", MakeReal(2.5), "", 2.5},
        {"bool", MakeBool(true), "", 1.0},
        {"int32", MakeInt32(-4), "", -4.0},
        {"int64", MakeInt64(int64_t(1) << 53), "", 9007199254740992.0},
        {"string 12", Str("12"), "", 12.0},
        {"string hexadecimal", Str("0x10"), "", 16.0},
        {"string -12", Str("-12"), Refused("string", "Number (QPGR)"), 0.0},
        {"string with a blank first", Str(" 12"), Refused("string", "Number (QPGR)"), 0.0},
        {"null text", NullTextStr(), Refused("string", "Number (QPGR)"), 0.0},
        {"undefined", MakeUndefined(), Refused("undefined", "Number (QPGR)"), 0.0},
        {"array", Array(), Refused("array", "Number (QPGR)"), 0.0},
        {"ptr", MakePtr(nullptr), Refused("ptr", "Number (QPGR)"), 0.0},
        {"null", Kind(VALUE_NULL), Refused("null", "Number (QPGR)"), 0.0},
    });
    RValue args[1] = {Struct()};
    EXPECT_TRUE(std::isnan(GetArgReal(args, 0)));
}

TEST_F(ConvertTest, GetArgFloat)
{
    ExpectGetter<float>(GetArgFloat, {
        {"number cut to float", MakeReal(0.1), "", 0.1f},
        {"bool", MakeBool(true), "", 1.0f},
        {"int32", MakeInt32(3), "", 3.0f},
        {"int64", MakeInt64(5), "", 5.0f},
        {"string -12", Str("-12"), "", -12.0f},
        {"string 1.5", Str("1.5"), "", 1.5f},
        {"string -x", Str("-x"), Refused("string", "Number (QPGF)"), 0.0f},
        {"undefined", MakeUndefined(), Refused("undefined", "Number (QPGF)"), 0.0f},
        {"unset", MakeUnset(), Refused("unknown", "Number (QPGF)"), 0.0f},
    });
}

TEST_F(ConvertTest, GetArgInt32)
{
    RValue method = MakeUndefined();
    CreateEmptyMethod(&method);
    ExpectGetter<int32_t>(GetArgInt32, {
        {"3000000000 keeps the low 32 bits", MakeReal(3000000000.0), "", -1294967296},
        {"-1.7", MakeReal(-1.7), "", -1},
        {"bool", MakeBool(true), "", 1},
        {"int32", MakeInt32(-9), "", -9},
        {"int64 low half", MakeInt64(0x100000005ll), "", 5},
        {"string", Str("42"), "", 42},
        {"string hexadecimal", Str("0x7fffffff"), "", INT32_MAX},
        {"string -5", Str("-5"), Refused("string", "Number (QPGI32)"), 0},
        {"string that is no number",
         Str("12abc"),
         "conv_probe argument 2 unable to convert to integer from provided string (12abc), result is nan", 0},
        {"struct", Struct(), "conv_probe argument 2 unable to convert to integer, result is nan", 0},
        {"undefined", MakeUndefined(), Refused("undefined", "Number (QPGI32)"), 0},
        {"method", method, "conv_probe argument 2 unable to convert to integer, result is nan", 0},
        {"array", Array(), Refused("array", "Number (QPGI32)"), 0},
    });
}

TEST_F(ConvertTest, GetArgUint32)
{
    ExpectGetter<uint32_t>(GetArgUint32, {
        {"-1.0", MakeReal(-1.0), "", 0xFFFFFFFFu},
        {"-2.5", MakeReal(-2.5), "", 0xFFFFFFFEu},
        {"3000000000", MakeReal(3000000000.0), "", 3000000000u},
        {"4294967297", MakeReal(4294967297.0), "", 1u},
        {"int32", MakeInt32(-1), "", 0xFFFFFFFFu},
        {"int64", MakeInt64(0x1FFFFFFFFll), "", 0xFFFFFFFFu},
        {"string", Str("17"), "", 17u},
        {"string with a sign", Str("+1"), Refused("string", "Number (QPGU32)"), 0u},
        {"string that is no number",
         Str("1e"),
         "conv_probe argument 2 unable to convert to integer from provided string (1e), result is nan", 0u},
        {"ptr", MakePtr(nullptr), Refused("ptr", "Number (QPGU32)"), 0u},
    });
}

TEST_F(ConvertTest, GetArgInt64)
{
    ExpectGetter<int64_t>(GetArgInt64, {
        {"number truncated", MakeReal(-5e12 - 0.5), "", -5000000000000},
        {"bool", MakeBool(true), "", 1},
        {"int32 sign-extended", MakeInt32(-2), "", -2},
        {"int64", MakeInt64(INT64_MIN + 1), "", INT64_MIN + 1},
        {"string", Str("9000000000"), "", 9000000000},
        {"hexadecimal kept as int64", Str("0x10"), "", 16},
        {"large hexadecimal", Str("0x123456789abcdef"), "", 0x123456789abcdefll},
        {"string -1", Str("-1"), Refused("string", "Number"), 0},
        {"string that is no number",
         Str("9z"),
         "conv_probe argument 2 unable to convert to integer from provided string (9z), result is nan", 0},
        {"undefined", MakeUndefined(), Refused("undefined", "Number"), 0},
    });
}

TEST_F(ConvertTest, GetArgBool)
{
    RValue quarterBool = MakeBool(true);
    quarterBool.real = 0.25;
    ExpectGetter<bool>(GetArgBool, {
        {"bool 0.25", quarterBool, "", true},
        {"number 0.25", MakeReal(0.25), "", false},
        {"number 0.75", MakeReal(0.75), "", true},
        {"struct", Struct(), "", true},
        {"int32 0", MakeInt32(0), "", false},
        {"int64 3", MakeInt64(3), "", true},
        {"undefined", MakeUndefined(), "", false},
        {"string", Str("true"), Refused("string", "Boolean (QPGB)"), false},
        {"array", Array(), Refused("array", "Boolean (QPGB)"), false},
        {"ptr", MakePtr(nullptr), Refused("ptr", "Boolean (QPGB)"), false},
    });
}

TEST_F(ConvertTest, GetArgNumberOrPointerAndPointer)
{
    int target = 0;
    ExpectGetter<int64_t>(GetArgNumberOrPointer, {
        {"number", MakeReal(2.9), "", 2},
        {"int32", MakeInt32(-3), "", -3},
        {"int64", MakeInt64(INT64_MAX), "", INT64_MAX},
        {"ptr", MakePtr(&target), "", reinterpret_cast<int64_t>(&target)},
        {"bool", MakeBool(true), Refused("bool", "Number or Pointer"), -1},
        {"string", Str("1"), Refused("string", "Number or Pointer"), -1},
        {"struct", Struct(), Refused("struct", "Number or Pointer"), -1},
        {"undefined", MakeUndefined(), Refused("undefined", "Number or Pointer"), -1},
    });
    ExpectGetter<void*>(GetArgPointer, {
        {"ptr", MakePtr(&target), "", &target},
        {"number", MakeReal(1.0), Refused("number", "Pointer"), nullptr},
        {"int64", MakeInt64(1), Refused("int64", "Pointer"), nullptr},
        {"struct", Struct(), Refused("struct", "Pointer"), nullptr},
    });
}

TEST_F(ConvertTest, GetArgStringOfStringsIsTheRecordText)
{
    RValue args[2] = {Str("hello"), NullTextStr()};
    EXPECT_EQ(GetArgString(args, 0), args[0].str->text);
    EXPECT_STREQ(GetArgString(args, 1), "");
    RValue nullRecord = MakeUndefined();
    nullRecord.kind = VALUE_STRING;
    nullRecord.str = nullptr;
    EXPECT_STREQ(GetArgString(&nullRecord, 0), "");
}

TEST_F(ConvertTest, GetArgStringConvertsNumbersIntoTheScratch)
{
    struct {
        RValue value;
        const char* text;
    } cases[] = {
        {MakeReal(3.0), "3"}, {MakeReal(2.5), "2.50"}, {MakeInt64(5), "5"},
        {MakeInt32(-12), "-12"}, {MakeBool(true), "1"}, {MakeReal(1e15), "1000000000000000"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(GetArgString(&c.value, 0), c.text);
    }
    // Structs convert through their "toString"; one that throws passes the error on.
    RValue structs[2] = {Struct(), Struct()};
    RValue method = MakeUndefined();
    CreateMethod(&method, &NamedToString, nullptr);
    structs[0].obj->AddValueProperty("toString", &method, 0);
    CreateMethod(&method, &ThrowingToString, nullptr);
    structs[1].obj->AddValueProperty("toString", &method, 0);
    EXPECT_STREQ(GetArgString(structs, 0), "named struct");
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { GetArgString(structs, 1); }), "no text for you");

    RValue undefined[2] = {MakeReal(0.0), MakeUndefined()};
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { GetArgString(undefined, 1); }),
              Refused("undefined", "String (QPGS)"));
    ErrorProbe probe;
    EXPECT_STREQ(GetArgString(undefined, 1), "");
    EXPECT_TRUE(probe.Failed());
}

TEST_F(ConvertTest, ScratchTextsStayValidUntilTheReset)
{
    RValue args[2] = {MakeReal(7.0), MakeReal(-2.5)};
    const char* first = GetArgString(args, 0);
    const char* second = GetArgString(args, 1);
    EXPECT_NE(first, second);
    // Far more than a first block holds: the area grows several times, and no block handed
    // out before a growth may move or be overwritten.
    std::vector<std::pair<char*, size_t>> blocks;
    for (size_t i = 0; i < 40; ++i) {
        size_t n = 1000 + 700 * i;
        auto* p = static_cast<char*>(AllocArgScratch(n));
        memset(p, static_cast<int>('A' + i), n);
        blocks.emplace_back(p, n);
    }
    EXPECT_STREQ(first, "7");
    EXPECT_STREQ(second, "-2.50");
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [p, n] = blocks[i];
        EXPECT_EQ(p[0], static_cast<char>('A' + i));
        EXPECT_EQ(p[n - 1], static_cast<char>('A' + i));
    }
    ResetArgScratch();
    EXPECT_STREQ(GetArgString(args, 0), "7");
}

// ---------------------------------------------------------------------------
// Parsers

TEST_F(ConvertTest, Parsers)
{
    bool failed = true;
    EXPECT_EQ(ParseReal("1.5x", true, &failed), 1.5);
    EXPECT_FALSE(failed);
    EXPECT_EQ(ParseReal("x", false, &failed), 0.0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { ParseReal("x", true, &failed); }),
              "unable to convert string \"x\" to float");

    failed = true;
    EXPECT_TRUE(ParseBool("0.7", true, &failed));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(ParseBool("0.2", true, &failed));
    EXPECT_TRUE(ParseBool("tRuE", true, &failed));
    EXPECT_FALSE(ParseBool("FALSE", true, &failed));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(ParseBool("yes", false, &failed));
    EXPECT_TRUE(failed);
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { ParseBool("yes", true, &failed); }),
              "unable to convert string \"yes\" to bool");

    failed = true;
    EXPECT_EQ(ParseInt64("-9223372036854775807 apples", true, &failed), -9223372036854775807ll);
    EXPECT_FALSE(failed);
    EXPECT_EQ(ParseInt64("apples", false, &failed), 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { ParseInt64("apples", true, &failed); }),
              "unable to convert string \"apples\" to int64");
}

} // namespace
