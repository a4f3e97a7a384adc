// Runtime services for compiled code: texts, repetition, the call stack built-in, methods
// and their prototypes, engine classes.
#include "Files/Code/Code_ErrorReport.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable_Names.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RuntimeServicesTest : public testsupport::RuntimeTest {};

TEST_F(RuntimeServicesTest, TextHelpers)
{
    EXPECT_EQ(ConcatStrings(nullptr, nullptr), nullptr);
    char* copy = ConcatStrings(nullptr, "abc");
    EXPECT_STREQ(copy, "abc");
    char* joined = ConcatStrings("ab", "cd");
    EXPECT_STREQ(joined, "abcd");
    MemoryManager::Free(copy);
    MemoryManager::Free(joined);
    EXPECT_EQ(DuplicateString(nullptr), nullptr);
    EXPECT_EQ(StringLengthBounded("abc\0def", 8), 3u);
    EXPECT_EQ(StringLengthBounded("abcdef", 4), 4u);
}

TEST_F(RuntimeServicesTest, RepeatStringInPlace)
{
    struct Case {
        double count;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {{3, "ab", "ababab"}, {0, "ab", ""}, {-2, "ab", ""}, {2, "", ""}};
    for (const Case& c : cases) {
        RValue count = MakeReal(c.count);
        RValue text = MakeUndefined();
        SetStringValue(&text, c.text);
        RepeatStringInPlace(&count, &text);
        ASSERT_EQ(count.Kind(), VALUE_STRING);
        EXPECT_STREQ(StringValueText(&count), c.expected) << c.count << " x " << c.text;
        FreeValue(&count);
        FreeValue(&text);
    }
}

TEST_F(RuntimeServicesTest, CallstackListsTheInnermostFramesThenZero)
{
    StackTraceFrame outer, middle, inner;
    PushStackTraceFrame(&outer, "ksl_Script_outer", 4);
    PushStackTraceFrame(&middle, "ksl_Script_middle", -1);
    PushStackTraceFrame(&inner, "ksl_Script_inner", 9);
    RValue depth = MakeReal(2);
    RValue result = MakeUndefined();
    F_DebugGetCallstack(&result, g_GlobalObject, g_GlobalObject, 1, &depth);
    ASSERT_EQ(result.Kind(), VALUE_ARRAY);
    ASSERT_EQ(result.arr->GetLength(), 3);
    EXPECT_STREQ(StringValueText(result.arr->GetElement(0)), "ksl_Script_inner:10");
    EXPECT_STREQ(StringValueText(result.arr->GetElement(1)), "ksl_Script_middle");
    EXPECT_EQ(result.arr->GetElement(2)->Kind(), VALUE_REAL);
    EXPECT_EQ(result.arr->GetElement(2)->real, 0.0);
    FreeValue(&result);

    F_DebugGetCallstack(&result, g_GlobalObject, g_GlobalObject, 0, nullptr);
    EXPECT_EQ(result.arr->GetLength(), 4);   // all three frames, then 0
    FreeValue(&result);
    PopStackTraceFrame(&inner);
    PopStackTraceFrame(&middle);
    PopStackTraceFrame(&outer);
}

RValue* Lonely(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**) { return result; }

TEST_F(RuntimeServicesTest, MethodsBindSelfAndStayWithoutPrototypeWhenNoScriptOwnsThem)
{
    RValue self = MakeUndefined();
    CreateStruct(&self);
    RValue method = MakeUndefined();
    CreateMethod(&method, &Lonely, self.obj);
    ASSERT_EQ(method.Kind(), VALUE_OBJECT);
    auto* ref = static_cast<CScriptRef*>(method.obj);
    EXPECT_EQ(ref->m_objectKind, OBJECT_KIND_METHOD);
    EXPECT_EQ(ref->m_compiledFunction, &Lonely);
    EXPECT_EQ(ref->m_boundSelf.obj, self.obj);
    EXPECT_EQ(ref->m_methodPrototype, nullptr);
    EXPECT_EQ(GetScriptMethodPrototype(5), nullptr);   // below 100000: no script id
}

int s_getterCalls = 0;
void CountingGetter(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue*)
{
    ++s_getterCalls;
    *result = MakeReal(42);
}

TEST_F(RuntimeServicesTest, EngineClassesShareOnePrototype)
{
    SetNewVariableModel(true);
    const BuiltinClassAccessor table[] = {{"answer", &CountingGetter, nullptr}};
    QPObjectBase* prototype = nullptr;
    RValue a = MakeUndefined(), b = MakeUndefined();
    CreateStruct(&a);
    CreateStruct(&b);
    SetupBuiltinClass(a.obj, &prototype, "Thing", "ThingPrototype", table, 1);
    ASSERT_NE(prototype, nullptr);
    QPObjectBase* first = prototype;
    SetupBuiltinClass(b.obj, &prototype, "Thing", "ThingPrototype", table, 1);
    EXPECT_EQ(prototype, first);   // the second call only links it
    EXPECT_EQ(a.obj->m_prototype, first);
    EXPECT_EQ(b.obj->m_prototype, first);
    EXPECT_STREQ(a.obj->m_className, "Thing");
    EXPECT_STREQ(first->m_className, "ThingPrototype");
    EXPECT_TRUE(first->HasOwnProperty("toString"));

    // The accessor on the shared prototype answers through its getter.
    RValue* slot = first->FindValueByName("answer");
    ASSERT_NE(slot, nullptr);
    RValue out = MakeUndefined();
    s_getterCalls = 0;
    ReadVariableSlot(&out, slot, a.obj, ARRAY_INDEX_NONE, false, false);
    EXPECT_EQ(out.real, 42.0);
    EXPECT_EQ(s_getterCalls, 1);
    GC_RemoveRoot(first);
    SetNewVariableModel(false);
}

} // namespace
