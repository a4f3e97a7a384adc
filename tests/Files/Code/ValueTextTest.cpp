// Tests of value text: numbers, nested arrays, the recursion guard, struct "toString", the
// engine-class "toString", the text builder and the debug dump.
#include "TestSupport.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_ValueText.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Platform/Console.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// The text AppendValueText makes, starting from a 1-byte buffer so that every piece grows it.
std::string TextOf(const RValue& value)
{
    int32_t capacity = 1;
    auto* buffer = static_cast<char*>(MEM_ALLOC_CLEAR(capacity));
    char* cursor = buffer;
    AppendValueText(&cursor, &buffer, &capacity, &value);
    std::string text(buffer);
    EXPECT_EQ(cursor, buffer + text.size());
    EXPECT_GT(capacity, static_cast<int32_t>(text.size()));
    MEM_FREE(buffer);
    return text;
}

QPObjectBase* g_toStringSelf = nullptr;
int g_toStringCalls = 0;

RValue* AnswerCustom(QPObjectBase* self, QPObjectBase*, RValue* result, int argc, RValue**)
{
    g_toStringSelf = self;
    ++g_toStringCalls;
    SetStringValue(result, argc == 0 ? "custom" : "with arguments");
    return result;
}

RValue* AnswerNumber(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**)
{
    *result = MakeReal(5.0);
    return result;
}

// Converts its own struct again: the inner conversion meets the struct on the path.
RValue* AnswerOwnText(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    std::string text = TextOf(MakeObjectRaw(self));
    SetStringValue(result, text.c_str());
    return result;
}

// Property names are read back through the name model of struct members (the new model).
RValue* Throwing(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**)
{
    ReportFatalError("toString failed");
    return result;
}

class ValueTextTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        m_newModel = IsNewVariableModel();
        SetNewVariableModel(true);
    }

    void TearDown() override
    {
        SetNewVariableModel(m_newModel);
        // Empty every array first: the collection must not meet arrays that hold each other.
        for (RValue& v : m_owned)
            if (v.Kind() == VALUE_ARRAY)
                for (int32_t i = 0; i < v.arr->GetLength(); ++i) FreeAndUndefine(v.arr->GetElement(i));
        for (RValue& v : m_owned) FreeValue(&v);
        m_owned.clear();
        g_toStringSelf = nullptr;
        g_toStringCalls = 0;
        RuntimeTest::TearDown();
    }

    RValue Str(const char* text)
    {
        RValue v = MakeUndefined();
        InitStringValue(&v, text);
        m_owned.push_back(v);
        return v;
    }

    // An array value holding copies of the elements.
    RValue Array(std::initializer_list<RValue> elements)
    {
        RValue v;
        v.arr = CreateArray();
        v.flags = 0;
        v.kind = VALUE_ARRAY;
        if (elements.size()) v.arr->Resize(static_cast<int32_t>(elements.size()));
        int32_t i = 0;
        for (const RValue& e : elements) CopyValue(v.arr->GetElement(i++), &e);
        m_owned.push_back(v);
        return v;
    }

    static void SetElement(RValue array, int32_t i, const RValue& value)
    {
        RValue* e = array.arr->GetElement(i);
        FreeValue(e);
        CopyValue(e, &value);
    }

    static RValue Struct()
    {
        RValue v = MakeUndefined();
        CreateStruct(&v);
        v.flags = 0;
        return v;
    }

    // A struct whose "toString" is a method around the given function.
    static RValue StructWithToString(ScriptFunction function)
    {
        RValue s = Struct();
        RValue method = MakeUndefined();
        CreateMethod(&method, function, nullptr);
        method.flags = 0;
        s.obj->AddValueProperty("toString", &method, 0);
        return s;
    }

    std::vector<RValue> m_owned;
    bool m_newModel = false;
};

// ---------------------------------------------------------------------------
// AppendValueText

TEST_F(ValueTextTest, NumberRules)
{
    struct {
        double value;
        const char* text;
    } cases[] = {
        {3.0, "3"},
        {-0.0, "0"},
        {2.5, "2.50"},
        {-2.5, "-2.50"},
        {1.0 / 3.0, "0.33"},
        {1e-10, "0.00"},
        {1e15, "1000000000000000"},
        {-9007199254740993.0, "-9007199254740992"},
        {1e19, "10000000000000000000.00"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextOf(MakeReal(c.value)), c.text);
    }
    // 1e300 prints all of its digits.
    std::string big = TextOf(MakeReal(1e300));
    EXPECT_EQ(big.size(), 301u + 3u);
    EXPECT_EQ(big.substr(big.size() - 3), ".00");
}

TEST_F(ValueTextTest, ScalarKinds)
{
    int target = 0;
    char expectedPtr[32];
    snprintf(expectedPtr, sizeof expectedPtr, "%p", static_cast<void*>(&target));
    RValue nanBool = MakeBool(true);
    nanBool.real = std::numeric_limits<double>::quiet_NaN();
    RValue nullRecord = MakeUndefined();
    nullRecord.kind = VALUE_STRING;
    nullRecord.str = nullptr;
    RValue vec3 = MakeUndefined();
    vec3.kind = VALUE_VEC3;
    struct {
        const char* label;
        RValue value;
        std::string text;
    } cases[] = {
        {"string unquoted at the top", Str("a \"b\""), "a \"b\""},
        {"string without text", Str(nullptr), ""},
        {"string without record", nullRecord, ""},
        {"ptr", MakePtr(&target), expectedPtr},
        {"null ptr", MakePtr(nullptr), "null"},
        {"undefined", MakeUndefined(), "undefined"},
        {"null object", MakeObjectRaw(nullptr), "null"},
        {"int32", MakeInt32(-17), "-17"},
        {"int64", MakeInt64(INT64_MIN), "-9223372036854775808"},
        {"bool true", MakeBool(true), "1"},
        {"bool false", MakeBool(false), "0"},
        {"bool NaN", nanBool, "1"},
        {"null", MakeNull(), ""},
        {"vec3", vec3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TextOf(c.value), c.text);
    }
    EXPECT_EQ(testsupport::ScriptErrorMessage([] { TextOf(MakeUnset()); }), "STRING argument is unset");
}

TEST_F(ValueTextTest, AppendsAfterExistingText)
{
    int32_t capacity = 8;
    auto* buffer = static_cast<char*>(MEM_ALLOC_CLEAR(capacity));
    strcpy(buffer, "n=");
    char* cursor = buffer + 2;
    RValue values[] = {MakeReal(12.0), Str(", s="), Str("a fairly long text that needs several growths")};
    for (const RValue& v : values) AppendValueText(&cursor, &buffer, &capacity, &v);
    EXPECT_STREQ(buffer, "n=12, s=a fairly long text that needs several growths");
    EXPECT_EQ(*cursor, '\0');
    EXPECT_EQ(cursor - buffer, static_cast<ptrdiff_t>(strlen(buffer)));
    MEM_FREE(buffer);
}

TEST_F(ValueTextTest, NestedArraysQuoteTheirStrings)
{
    RValue inner = Array({});
    RValue outer = Array({MakeReal(1.0), Str("a"), inner});
    EXPECT_EQ(TextOf(outer), "[ 1,\"a\",[  ] ]");
    // The depth is back at 0 afterwards: a top-level string is not quoted.
    EXPECT_EQ(TextOf(Str("a")), "a");
    RValue deep = Array({Array({Array({MakeInt32(3), MakeBool(true)})}), MakeUndefined()});
    EXPECT_EQ(TextOf(deep), "[ [ [ 3,1 ] ],undefined ]");
}

TEST_F(ValueTextTest, RecursionGuardForArrays)
{
    // A contains itself.
    RValue self = Array({MakeReal(1.0), MakeReal(0.0)});
    SetElement(self, 1, self);
    EXPECT_EQ(TextOf(self), "[ 1,\"Warning: recursive array found\" ]");

    // A contains B, B contains A.
    RValue a = Array({MakeReal(0.0)});
    RValue b = Array({a});
    SetElement(a, 0, b);
    EXPECT_EQ(TextOf(a), "[ [ \"Warning: recursive array found\" ] ]");
    EXPECT_EQ(TextOf(b), "[ [ \"Warning: recursive array found\" ] ]");

    // The same sub-array twice side by side is no recursion.
    RValue shared = Array({MakeReal(2.0), Str("x")});
    RValue siblings = Array({shared, shared, Array({shared})});
    EXPECT_EQ(TextOf(siblings), "[ [ 2,\"x\" ],[ 2,\"x\" ],[ [ 2,\"x\" ] ] ]");
    // Converting again gives the same text: the guard leaves nothing behind.
    EXPECT_EQ(TextOf(siblings), "[ [ 2,\"x\" ],[ 2,\"x\" ],[ [ 2,\"x\" ] ] ]");
    EXPECT_EQ(TextOf(self), "[ 1,\"Warning: recursive array found\" ]");
}

TEST_F(ValueTextTest, StructsPrintThroughTheirToString)
{
    RValue custom = StructWithToString(&AnswerCustom);
    EXPECT_EQ(TextOf(custom), "custom");
    EXPECT_EQ(g_toStringSelf, custom.obj);
    // Inside an array, the result of "toString" is not quoted and siblings both convert.
    EXPECT_EQ(TextOf(Array({custom, custom})), "[ custom,custom ]");
    EXPECT_EQ(g_toStringCalls, 3);

    // A number answer, no "toString" at all, and a "toString" that is no method add nothing.
    RValue number = StructWithToString(&AnswerNumber);
    RValue plain = Struct();
    RValue notCallable = Struct();
    notCallable.obj->AddStringProperty("toString", "text", 0);
    EXPECT_EQ(TextOf(number), "");
    EXPECT_EQ(TextOf(plain), "");
    EXPECT_EQ(TextOf(notCallable), "");
    EXPECT_EQ(TextOf(Array({number, plain, MakeReal(1.0)})), "[ ,,1 ]");
}

TEST_F(ValueTextTest, ToStringIsFoundOnThePrototype)
{
    RValue prototype = StructWithToString(&AnswerCustom);
    RValue child = Struct();
    child.obj->m_prototype = prototype.obj;
    EXPECT_EQ(TextOf(child), "custom");
    EXPECT_EQ(g_toStringSelf, child.obj);
}

TEST_F(ValueTextTest, RecursionGuardForStructs)
{
    RValue s = StructWithToString(&AnswerOwnText);
    EXPECT_EQ(TextOf(s), "\"Warning: recursive struct found\"");
    // After the conversion the struct is off the path again.
    EXPECT_EQ(TextOf(Array({s, s})), "[ \"Warning: recursive struct found\",\"Warning: recursive struct found\" ]");
}

TEST_F(ValueTextTest, ThrowingToStringPropagates)
{
    RValue bad = StructWithToString(&Throwing);
    RValue text = Str("kept");
    RValue inner = Array({text, bad});
    RValue nested = Array({inner});
    EXPECT_EQ(inner.arr->GetRefCount(), 2);
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { TextOf(nested); }), "toString failed");
    // Nothing of the aborted conversion is left: the element copies are released, the depth
    // is back at 0 (strings unquoted) and no container is still marked as on the path.
    EXPECT_EQ(inner.arr->GetRefCount(), 2);
    EXPECT_EQ(text.str->refCount, 2);
    EXPECT_EQ(TextOf(text), "kept");
    SetElement(inner, 1, StructWithToString(&AnswerCustom));
    EXPECT_EQ(TextOf(nested), "[ [ \"kept\",custom ] ]");
}

// ---------------------------------------------------------------------------
// Engine-class "toString" and the text builder

std::string EngineText(QPObjectBase* self)
{
    RValue result = MakeUndefined();
    EngineObjectToString(&result, self, self, 0, nullptr);
    std::string text = StringValueText(&result) ? StringValueText(&result) : "<not a string>";
    FreeValue(&result);
    return text;
}

TEST_F(ValueTextTest, EngineObjectToStringListsPropertiesAlongTheChain)
{
    RValue self = Struct();
    self.obj->AddRealProperty("alpha", 1.0, 0);
    self.obj->GetOrAddValueByName("neverWritten");   // unset: skipped
    EXPECT_EQ(EngineText(self.obj), "{ alpha : 1 }");

    RValue prototype = Struct();
    prototype.obj->AddStringProperty("beta", "x", 0);
    self.obj->m_prototype = prototype.obj;
    EXPECT_EQ(EngineText(self.obj), "{ alpha : 1, beta : \"x\" }");

    // An empty object in the chain still adds its separator.
    RValue empty = Struct();
    prototype.obj->m_prototype = empty.obj;
    EXPECT_EQ(EngineText(self.obj), "{ alpha : 1, beta : \"x\",  }");
}

TEST_F(ValueTextTest, EngineObjectToStringValues)
{
    RValue self = Struct();
    RValue undefined = MakeUndefined();
    self.obj->AddValueProperty("u", &undefined, 0);
    EXPECT_EQ(EngineText(self.obj), "{ u : undefined }");

    RValue other = Struct();
    RValue list = Array({MakeReal(1.0), Str("two")});
    other.obj->AddValueProperty("list", &list, 0);
    EXPECT_EQ(EngineText(other.obj), "{ list : [ 1,\"two\" ] }");
    other.obj->AddRealProperty("list", 0.0, 0);

    RValue looped = Struct();
    looped.obj->AddObjectProperty("me", looped.obj, 0);
    EXPECT_EQ(EngineText(looped.obj), "{ me : \"Warning: recursive struct found\" }");
}

TEST_F(ValueTextTest, StringBuilderAppendValue)
{
    StringBuilder builder;
    RValue values[] = {Str("a"), MakeReal(2.5), MakeInt32(7), Array({Str("q")})};
    for (const RValue& v : values) StringBuilderAppendValue(&builder, &v);
    EXPECT_STREQ(builder.text, "a2.507[ \"q\" ]");
    EXPECT_EQ(builder.length, static_cast<int32_t>(strlen(builder.text)));
    EXPECT_GT(builder.capacity, builder.length);

    RValue undefined = MakeUndefined();
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { StringBuilderAppendValue(&builder, &undefined); }),
              "unable to add undefined to a string");
    {
        ErrorProbe probe;
        StringBuilderAppendValue(&builder, &undefined);
        EXPECT_TRUE(probe.Failed());
    }
    EXPECT_STREQ(builder.text, "a2.507[ \"q\" ]");
    builder.Free();
}

// ---------------------------------------------------------------------------
// Debug dump

std::string Dump(const RValue& value)
{
    TErrStreamConsole console;
    DumpValue(&console, &value);
    return console.Text();
}

TEST_F(ValueTextTest, DumpValueByKind)
{
    int target = 0;
    char expectedPtr[32];
    snprintf(expectedPtr, sizeof expectedPtr, "%p", static_cast<void*>(&target));
    RValue s = Struct();
    char expectedObject[48];
    snprintf(expectedObject, sizeof expectedObject, "[[Object %p]]", static_cast<void*>(s.obj));
    RValue nanBool = MakeBool(true);
    nanBool.real = std::numeric_limits<double>::quiet_NaN();
    RValue iterator = MakeUndefined();
    iterator.kind = VALUE_ITERATOR;
    RValue vec3 = MakeUndefined();
    vec3.kind = VALUE_VEC3;
    struct {
        const char* label;
        RValue value;
        std::string text;
    } cases[] = {
        {"whole number", MakeReal(-3.0), "-3"},
        {"fraction", MakeReal(2.5), "2.500000"},
        {"whole beyond int32", MakeReal(3000000000.0), "3000000000.000000"},
        {"string", Str("ab"), "\"ab\""},
        {"string without text", Str(nullptr), "\"\""},
        {"ptr", MakePtr(&target), expectedPtr},
        {"undefined", MakeUndefined(), "undefined"},
        {"object", s, expectedObject},
        {"int32", MakeInt32(-4), "-4"},
        {"int64", MakeInt64(int64_t(1) << 40), "1099511627776"},
        {"bool true", MakeBool(true), "true"},
        {"bool false", MakeBool(false), "false"},
        {"bool NaN", nanBool, "true"},
        {"iterator", iterator, "iterator"},
        {"unset", MakeUnset(), "unset"},
        {"vec3", vec3, "UNKNOWN TYPE!!!"},
        {"array", Array({MakeReal(1.0), Str("a"), Array({})}), "{ 1 ,\"a\" ,{  } }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Dump(c.value), c.text);
    }
}

TEST_F(ValueTextTest, DumpValueShowsThirtyElements)
{
    RValue thirty = Array({});
    RValue thirtyOne = Array({});
    thirty.arr->Resize(30);
    thirtyOne.arr->Resize(31);
    std::string expected = "{ ";
    for (int32_t i = 0; i < 31; ++i) {
        if (i < 30) *thirty.arr->GetElement(i) = MakeReal(i);
        *thirtyOne.arr->GetElement(i) = MakeReal(i);
        if (i < 30) expected += (i ? " ," : "") + std::to_string(i);
    }
    EXPECT_EQ(Dump(thirty), expected + " }");
    EXPECT_EQ(Dump(thirtyOne), expected + " ...  }");
}

} // namespace
