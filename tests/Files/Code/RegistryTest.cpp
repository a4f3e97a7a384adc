// Tests of the built-in variable registry and of the built-in function registry, calls by
// index and method calls.
#include "TestSupport.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Variable_BuiltIn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Built-in variable registry

struct GetterLog {
    int calls = 0;
    int32_t arrayIndex = 0;
    uint32_t outKindOnEntry = 0;
} g_getterLog;

bool CountingGetter(CInstance*, int32_t arrayIndex, RValue* out)
{
    ++g_getterLog.calls;
    g_getterLog.arrayIndex = arrayIndex;
    g_getterLog.outKindOnEntry = out->kind;
    *out = MakeReal(42.0);
    return true;
}

bool RefusingGetter(CInstance*, int32_t, RValue*) { return false; }

bool AnySetter(CInstance*, int32_t, RValue*) { return true; }

// The registry is process-wide: each test starts empty and the fixture registers again what
// was there before.
class BuiltinVariableTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
            m_saved.push_back(g_BuiltinVariables[i]);
            m_savedNames.emplace_back(g_BuiltinVariables[i].name);
        }
        m_firstGlobal = FirstGlobalBuiltinId;
        Variable_ResetBuiltins();
        g_getterLog = GetterLog {};
    }

    void TearDown() override
    {
        Variable_ResetBuiltins();
        for (size_t i = 0; i < m_saved.size(); ++i)
            Variable_RegisterBuiltin(m_savedNames[i].c_str(), m_saved[i].getter, m_saved[i].setter);
        FirstGlobalBuiltinId = m_firstGlobal;
        RuntimeTest::TearDown();
    }

    std::vector<BuiltinVariableEntry> m_saved;
    std::vector<std::string> m_savedNames;
    int32_t m_firstGlobal = 0;
};

TEST_F(BuiltinVariableTest, RegistersInIdOrder)
{
    char name[8] = "x";
    Variable_RegisterBuiltin(name, &CountingGetter, &AnySetter);
    strcpy(name, "y");
    Variable_RegisterBuiltin(name, &CountingGetter, &AnySetter);
    Variable_BeginGlobalBuiltins();
    Variable_RegisterBuiltin("id", &CountingGetter, nullptr);
    strcpy(name, "zzz");   // the registry keeps its own copies

    EXPECT_EQ(g_BuiltinVariableCount, 3);
    EXPECT_EQ(FirstGlobalBuiltinId, 2);
    struct {
        const char* name;
        int32_t id;
        bool hasSetter;
    } cases[] = {{"x", 0, true}, {"y", 1, true}, {"id", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Variable_FindBuiltin(c.name), c.id);
        EXPECT_STREQ(Variable_GetBuiltinName(c.id), c.name);
        EXPECT_EQ(g_BuiltinVariables[c.id].hasSetter, c.hasSetter);
        EXPECT_EQ(g_BuiltinVariables[c.id].setter != nullptr, c.hasSetter);
        EXPECT_EQ(g_BuiltinVariables[c.id].getter, &CountingGetter);
    }
    for (const char* unknown : {"health2", "", "X", "zzz"}) EXPECT_EQ(Variable_FindBuiltin(unknown), -1) << unknown;
    EXPECT_EQ(Variable_FindBuiltin(nullptr), -1);
    EXPECT_STREQ(Variable_GetBuiltinName(-1), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_GetBuiltinName(3), "<unknown built-in variable>");
}

TEST_F(BuiltinVariableTest, GetterCallsPresetTheOutputToUnset)
{
    Variable_RegisterBuiltin("speed", &CountingGetter, nullptr);
    Variable_RegisterBuiltin("refused", &RefusingGetter, nullptr);
    RValue out = MakeReal(7.0);
    EXPECT_TRUE(Variable_CallBuiltinGetter(nullptr, 0, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(g_getterLog.calls, 1);
    EXPECT_EQ(g_getterLog.arrayIndex, ARRAY_INDEX_NONE);
    EXPECT_EQ(g_getterLog.outKindOnEntry, static_cast<uint32_t>(VALUE_UNSET));
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.real, 42.0);
    EXPECT_TRUE(Variable_CallBuiltinGetter(nullptr, 0, 3, &out));
    EXPECT_EQ(g_getterLog.arrayIndex, 3);
    EXPECT_FALSE(Variable_CallBuiltinGetter(nullptr, 1, 0, &out));

    for (int32_t id : {-1, 2, 499}) {
        out = MakeReal(7.0);
        EXPECT_FALSE(Variable_CallBuiltinGetter(nullptr, id, ARRAY_INDEX_NONE, &out)) << id;
        EXPECT_EQ(out.Kind(), VALUE_UNSET) << id;
    }
    EXPECT_EQ(g_getterLog.calls, 2);
}

TEST_F(BuiltinVariableTest, NameRegisteredTwice)
{
    Variable_RegisterBuiltin("background_color", &CountingGetter, &AnySetter);
    Variable_RegisterBuiltin("other", &CountingGetter, &AnySetter);
    Variable_RegisterBuiltin("background_color", &CountingGetter, nullptr);
    EXPECT_EQ(Variable_FindBuiltin("background_color"), 2);
    EXPECT_STREQ(Variable_GetBuiltinName(0), "background_color");
    EXPECT_EQ(Variable_FindBuiltin("other"), 1);
}

TEST_F(BuiltinVariableTest, AtMost500Variables)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < MAX_BUILTIN_VARIABLES + 2; ++i) names.push_back("var_" + std::to_string(i));
    for (int32_t i = 0; i < MAX_BUILTIN_VARIABLES; ++i) Variable_RegisterBuiltin(names[i].c_str(), &CountingGetter, nullptr);
    testing::internal::CaptureStdout();
    Variable_RegisterBuiltin(names[500].c_str(), &CountingGetter, nullptr);
    Variable_RegisterBuiltin(names[501].c_str(), &CountingGetter, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ShowMessage: INTERNAL ERROR: Adding too many variables\n"
              "ShowMessage: INTERNAL ERROR: Adding too many variables\n");
    EXPECT_EQ(g_BuiltinVariableCount, MAX_BUILTIN_VARIABLES);
    EXPECT_EQ(Variable_FindBuiltin(names[500].c_str()), -1);
    // Every registered name is still found at its id (the map grew several times).
    for (int32_t i = 0; i < MAX_BUILTIN_VARIABLES; ++i) ASSERT_EQ(Variable_FindBuiltin(names[i].c_str()), i) << i;
    EXPECT_STREQ(Variable_GetBuiltinName(499), "var_499");
}

TEST_F(BuiltinVariableTest, ResetGivesTheSameIdsAgain)
{
    Variable_RegisterBuiltin("a", &CountingGetter, nullptr);
    Variable_RegisterBuiltin("b", &CountingGetter, nullptr);
    Variable_BeginGlobalBuiltins();
    Variable_ResetBuiltins();
    EXPECT_EQ(g_BuiltinVariableCount, 0);
    EXPECT_EQ(FirstGlobalBuiltinId, 0);
    EXPECT_EQ(Variable_FindBuiltin("a"), -1);
    EXPECT_EQ(g_BuiltinVariables[0].name, nullptr);
    Variable_RegisterBuiltin("b", &CountingGetter, nullptr);
    Variable_RegisterBuiltin("a", &CountingGetter, nullptr);
    EXPECT_EQ(Variable_FindBuiltin("b"), 0);
    EXPECT_EQ(Variable_FindBuiltin("a"), 1);
}

// Runs f in a fresh temporary working directory, which is removed afterwards.
template <class F>
void InTemporaryDirectory(F f)
{
    char pattern[] = "/tmp/runner_vnames_XXXXXX";
    char* dir = mkdtemp(pattern);
    ASSERT_NE(dir, nullptr);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    f();
    ASSERT_EQ(chdir(previous), 0);
    std::string command = std::string("rm -rf ") + dir;
    EXPECT_EQ(system(command.c_str()), 0);
}

TEST_F(BuiltinVariableTest, DumpWritesVnamesTxt)
{
    Variable_RegisterBuiltin("x", &CountingGetter, &AnySetter);
    Variable_RegisterBuiltin("id", &CountingGetter, nullptr);
    Variable_RegisterBuiltin("speed", &CountingGetter, &AnySetter);
    InTemporaryDirectory([] {
        Variable_DumpBuiltinNames();
        std::ifstream in("vnames.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "x\nid*\nspeed\n");
    });
    // When the file cannot be made, nothing happens.
    InTemporaryDirectory([] {
        ASSERT_EQ(mkdir("vnames.txt", 0700), 0);
        Variable_DumpBuiltinNames();
    });
}

// ---------------------------------------------------------------------------
// Built-in function registry

struct CallLog {
    int calls = 0;
    QPObjectBase* self = nullptr;
    QPObjectBase* other = nullptr;
    int argc = -1;
    std::vector<RValue> args;
    RValue* argsPointer = nullptr;
    std::string current;
    int32_t firstArgRefCount = 0;
} g_call;

void RecordCall(QPObjectBase* self, QPObjectBase* other, int argc, RValue* args)
{
    ++g_call.calls;
    g_call.self = self;
    g_call.other = other;
    g_call.argc = argc;
    g_call.args.assign(args, args + argc);
    g_call.argsPointer = args;
    g_call.current = CurrentBuiltinName();
    g_call.firstArgRefCount = argc > 0 && args[0].Kind() == VALUE_STRING ? args[0].str->refCount : 0;
}

void RoutineA(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args)
{
    RecordCall(self, other, argc, args);
    *result = MakeReal(1.0);
}

void RoutineB(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args)
{
    RecordCall(self, other, argc, args);
    *result = MakeReal(2.0);
}

int32_t g_innerId = -1;
std::string g_innerSaw;

void InnerRoutine(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue*)
{
    g_innerSaw = CurrentBuiltinName();
    *result = MakeReal(0.0);
}

// Calls the inner built-in by index, then misuses its own first argument.
void OuterRoutine(RValue* result, QPObjectBase* self, QPObjectBase* other, int, RValue* args)
{
    RValue inner = MakeUndefined();
    CallBuiltinByIndex(self, other, &inner, 0, g_innerId, nullptr);
    *result = MakeReal(GetArgReal(args, 0));
}

RValue* ScriptRecording(QPObjectBase* self, QPObjectBase* other, RValue* result, int argc, RValue** args)
{
    ++g_call.calls;
    g_call.self = self;
    g_call.other = other;
    g_call.argc = argc;
    g_call.args.clear();
    for (int i = 0; i < argc; ++i) g_call.args.push_back(*args[i]);
    g_call.argsPointer = argc > 0 ? args[0] : nullptr;
    *result = MakeReal(3.0);
    return result;
}

int32_t FindScript(const char* name) { return strcmp(name, "scr_move") == 0 ? 7 : -1; }
bool ScriptExists(int32_t index) { return index == 7; }
ScriptFunction ScriptOf(int32_t index) { return index == 7 ? &ScriptRecording : nullptr; }
int32_t FindExtension(const char* name) { return strcmp(name, "ext_fn") == 0 ? 3 : -1; }
int32_t ExtensionArgs(int32_t index) { return index == 3 ? 4 : -7; }

// Registered entries are dropped again and the registry's hooks put back after each test.
class FunctionRegistryTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        m_count = g_BuiltinFunctionCount;
        m_current = g_CurrentBuiltin ? static_cast<int32_t>(g_CurrentBuiltin - g_BuiltinFunctions) : -1;
        m_lookups = g_FunctionLookups;
        g_call = CallLog {};
        g_innerSaw.clear();
    }

    void TearDown() override
    {
        for (RValue& v : m_owned) FreeValue(&v);
        m_owned.clear();
        g_call.args.clear();
        g_FunctionLookups = m_lookups;
        if (m_count == 0) FreeBuiltinFunctions();
        g_BuiltinFunctionCount = m_count;
        g_CurrentBuiltin = m_current >= 0 ? &g_BuiltinFunctions[m_current] : nullptr;
        RuntimeTest::TearDown();
    }

    int32_t Register(const char* name, BuiltinRoutine routine, int32_t argc = -1)
    {
        RegisterBuiltinFunction(name, routine, argc, 0);
        return g_BuiltinFunctionCount - 1;
    }

    RValue Str(const char* text)
    {
        RValue v = MakeUndefined();
        InitStringValue(&v, text);
        m_owned.push_back(v);
        return v;
    }

    static RValue Struct()
    {
        RValue v = MakeUndefined();
        CreateStruct(&v);
        v.flags = 0;
        return v;
    }

    int32_t m_count = 0;
    int32_t m_current = -1;
    FunctionLookups m_lookups {};
    std::vector<RValue> m_owned;
};

TEST_F(FunctionRegistryTest, EntriesAndDuplicateNames)
{
    int32_t first = Register("reg_dup", &RoutineA, 2);
    int32_t second = Register("reg_dup", &RoutineB, 3);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(g_BuiltinFunctions[second].reserved, -1);
    int32_t id = -5;
    EXPECT_TRUE(FindFunctionId("reg_dup", &id));
    EXPECT_EQ(id, first);

    const char* name = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t argc = 0;
    GetBuiltinFunctionInfo(second, &name, &routine, &argc);
    EXPECT_STREQ(name, "reg_dup");
    EXPECT_EQ(routine, &RoutineB);
    EXPECT_EQ(argc, 3);
    // Out of range: the outputs stay as they were.
    for (int32_t index : {g_BuiltinFunctionCount, -1}) {
        const char* n = "untouched";
        BuiltinRoutine r = &InnerRoutine;
        int32_t c = 99;
        GetBuiltinFunctionInfo(index, &n, &r, &c);
        EXPECT_STREQ(n, "untouched");
        EXPECT_EQ(r, &InnerRoutine);
        EXPECT_EQ(c, 99);
    }

    // Names keep at most 63 characters.
    std::string longName(80, 'n');
    int32_t longId = Register(longName.c_str(), &RoutineA);
    EXPECT_EQ(std::string(g_BuiltinFunctions[longId].name), longName.substr(0, 63));

    // Many registrations: the registry grows and the entries keep their contents.
    int32_t base = g_BuiltinFunctionCount;
    std::vector<std::string> names;
    for (int32_t i = 0; i < 1200; ++i) names.push_back("bulk_" + std::to_string(i));
    for (const std::string& n : names) Register(n.c_str(), &RoutineB, 1);
    EXPECT_STREQ(g_BuiltinFunctions[first].name, "reg_dup");
    EXPECT_TRUE(FindFunctionId("bulk_1199", &id));
    EXPECT_EQ(id, base + 1199);
}

TEST_F(FunctionRegistryTest, ReplaceRoutineChangesTheFirstEntryOnly)
{
    int32_t first = Register("reg_swap", &RoutineA);
    int32_t second = Register("reg_swap", &RoutineA);
    ReplaceBuiltinRoutine("reg_swap", &RoutineB);
    EXPECT_EQ(g_BuiltinFunctions[first].routine, &RoutineB);
    EXPECT_EQ(g_BuiltinFunctions[second].routine, &RoutineA);
    ReplaceBuiltinRoutine("reg_swa", &InnerRoutine);
    ReplaceBuiltinRoutine("REG_SWAP", &InnerRoutine);
    EXPECT_EQ(g_BuiltinFunctions[first].routine, &RoutineB);
    EXPECT_EQ(g_BuiltinFunctions[second].routine, &RoutineA);
}

TEST_F(FunctionRegistryTest, FindFunctionIdSearchesScriptsExtensionsThenBuiltins)
{
    int32_t builtin = Register("reg_find", &RoutineA);
    int32_t shadowed = Register("scr_move", &RoutineA);
    (void)shadowed;
    g_FunctionLookups.scriptFind = &FindScript;
    g_FunctionLookups.extensionFind = &FindExtension;
    struct {
        const char* name;
        bool found;
        int32_t id;
    } cases[] = {
        {"scr_move", true, FUNCTION_SCRIPT_BASE + 7},
        {"ext_fn", true, FUNCTION_EXTENSION_BASE + 3},
        {"reg_find", true, builtin},
        {"REG_FIND", false, -1},
        {"reg_fin", false, -1},
        {"", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t id = 12345;
        EXPECT_EQ(FindFunctionId(c.name, &id), c.found);
        EXPECT_EQ(id, c.id);
    }
    int32_t id = 12345;
    EXPECT_FALSE(FindFunctionId(nullptr, &id));
    EXPECT_EQ(id, -1);
}

TEST_F(FunctionRegistryTest, ArgumentCounts)
{
    int32_t fixed = Register("reg_two", &RoutineA, 2);
    int32_t any = Register("reg_any", &RoutineA, -1);
    g_FunctionLookups.extensionArgCount = &ExtensionArgs;
    struct {
        int32_t id;
        int32_t count;
    } cases[] = {
        {fixed, 2},
        {any, -1},
        {-1, -100},
        {g_BuiltinFunctionCount, -100},
        {99999, -100},
        {FUNCTION_SCRIPT_BASE, -1},
        {FUNCTION_EXTENSION_BASE - 1, -1},
        {FUNCTION_EXTENSION_BASE + 3, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(GetBuiltinArgCount(c.id), c.count) << c.id;
}

TEST_F(FunctionRegistryTest, CallBuiltinByIndex)
{
    int32_t outerEntry = Register("reg_caller", &RoutineB);
    int32_t index = Register("reg_called", &RoutineA);
    g_CurrentBuiltin = &g_BuiltinFunctions[outerEntry];
    RValue self = Struct();
    RValue other = Struct();
    RValue text = Str("argument");
    RValue number = MakeReal(5.0);
    RValue* args[2] = {&text, &number};
    RValue result = MakeUndefined();
    InitStringValue(&result, "old result");
    RefString* oldResult = result.str;
    oldResult->AddRef();   // a second holder of the old result's text

    RValue* answer = CallBuiltinByIndex(self.obj, other.obj, &result, 2, index, args);
    EXPECT_EQ(answer, &result);
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 1.0);
    EXPECT_EQ(oldResult->refCount, 1);   // released once
    EXPECT_EQ(g_call.self, self.obj);
    EXPECT_EQ(g_call.other, other.obj);
    EXPECT_EQ(g_call.argc, 2);
    EXPECT_EQ(g_call.current, "reg_called");
    // A plain copy of each argument: no reference added.
    EXPECT_EQ(g_call.firstArgRefCount, 1);
    EXPECT_EQ(g_call.args[0].str, text.str);
    EXPECT_EQ(g_call.args[1].real, 5.0);
    EXPECT_EQ(text.str->refCount, 1);
    EXPECT_EQ(g_CurrentBuiltin, &g_BuiltinFunctions[outerEntry]);

    // More arguments than the call keeps on its stack.
    std::vector<RValue> many;
    for (int i = 0; i < 40; ++i) many.push_back(MakeReal(i));
    std::vector<RValue*> pointers;
    for (RValue& v : many) pointers.push_back(&v);
    CallBuiltinByIndex(self.obj, self.obj, &result, 40, index, pointers.data());
    ASSERT_EQ(g_call.argc, 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(g_call.args[i].real, i);
    oldResult->Release();
}

TEST_F(FunctionRegistryTest, NestedCallsRestoreTheOuterName)
{
    g_innerId = Register("reg_inner", &InnerRoutine);
    int32_t outer = Register("reg_outer", &OuterRoutine);
    RValue bad = MakeUndefined();
    RValue* args[1] = {&bad};
    RValue result = MakeUndefined();
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { CallBuiltinByIndex(nullptr, nullptr, &result, 1, outer, args); }),
              "reg_outer argument 1 incorrect type (undefined) expecting a Number (QPGR)");
    EXPECT_EQ(g_innerSaw, "reg_inner");
    // The error left the call: the name before it is back.
    EXPECT_EQ(g_CurrentBuiltin, m_current >= 0 ? &g_BuiltinFunctions[m_current] : nullptr);

    RValue good = MakeReal(6.5);
    args[0] = &good;
    CallBuiltinByIndex(nullptr, nullptr, &result, 1, outer, args);
    EXPECT_EQ(result.real, 6.5);
}

TEST_F(FunctionRegistryTest, CallMethodWithABuiltinNumber)
{
    int32_t index = Register("reg_target", &RoutineA);
    RValue self = Struct();
    RValue other = Struct();
    RValue text = Str("t");
    RValue* args[1] = {&text};
    RValue callees[] = {MakeReal(index + 0.75), MakeInt32(index), MakeInt64(index)};
    for (RValue& callee : callees) {
        SCOPED_TRACE(RValue::GetTypeName(&callee));
        g_call = CallLog {};
        RValue result = MakeReal(9.0);
        CallMethod(self.obj, other.obj, &result, 1, &callee, args);
        EXPECT_EQ(g_call.calls, 1);
        EXPECT_EQ(g_call.self, self.obj);
        EXPECT_EQ(g_call.other, other.obj);
        ASSERT_EQ(g_call.argc, 1);
        // The method path copies the arguments with their references.
        EXPECT_EQ(g_call.args[0].str, text.str);
        EXPECT_EQ(g_call.firstArgRefCount, 2);
        EXPECT_EQ(result.real, 1.0);
        g_call.args.clear();
    }
    EXPECT_EQ(text.str->refCount, 1);
}

TEST_F(FunctionRegistryTest, CallMethodWithAScriptNumber)
{
    g_FunctionLookups.scriptExists = &ScriptExists;
    g_FunctionLookups.scriptFunction = &ScriptOf;
    RValue self = Struct();
    RValue number = MakeReal(4.0);
    RValue* args[1] = {&number};
    RValue callee = MakeInt32(FUNCTION_SCRIPT_BASE + 7);
    RValue result = MakeUndefined();
    CallMethod(self.obj, nullptr, &result, 1, &callee, args);
    EXPECT_EQ(g_call.calls, 1);
    EXPECT_EQ(g_call.self, self.obj);
    EXPECT_EQ(g_call.argsPointer, &number);
    EXPECT_EQ(result.real, 3.0);
}

TEST_F(FunctionRegistryTest, CallMethodOnMethods)
{
    RValue self = Struct();
    RValue bound = Struct();
    RValue number = MakeReal(4.0);
    RValue* args[1] = {&number};
    RValue unboundMethod = MakeUndefined();
    CreateMethod(&unboundMethod, &ScriptRecording, nullptr);
    unboundMethod.flags = 0;
    RValue boundMethod = MakeUndefined();
    CreateMethod(&boundMethod, &ScriptRecording, bound.obj);
    boundMethod.flags = 0;

    RValue result = MakeUndefined();
    InitStringValue(&result, "old");
    RefString* oldResult = result.str;
    oldResult->AddRef();
    CallMethod(self.obj, self.obj, &result, 1, &unboundMethod, args);
    EXPECT_EQ(g_call.self, self.obj);
    EXPECT_EQ(g_call.argsPointer, &number);
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(oldResult->refCount, 1);   // the call released the old result
    oldResult->Release();

    CallMethod(self.obj, self.obj, &result, 1, &boundMethod, args);
    EXPECT_EQ(g_call.self, bound.obj);
    EXPECT_EQ(g_call.other, self.obj);
    EXPECT_EQ(g_call.calls, 2);

    // An empty method does nothing but clear the result.
    RValue empty = MakeUndefined();
    CreateEmptyMethod(&empty);
    empty.flags = 0;
    CallMethod(self.obj, self.obj, &result, 0, &empty, nullptr);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(g_call.calls, 2);
}

TEST_F(FunctionRegistryTest, CallMethodErrors)
{
    g_FunctionLookups.scriptExists = &ScriptExists;
    Register("reg_something", &RoutineA);
    RValue s = Struct();
    struct {
        const char* label;
        RValue callee;
        std::string message;
    } cases[] = {
        {"number naming nothing", MakeReal(99999.0), "attempting to call invalid function with script index 99999"},
        {"negative number", MakeInt32(-1), "attempting to call invalid function with script index -1"},
        {"count", MakeInt64(g_BuiltinFunctionCount),
         "attempting to call invalid function with script index " + std::to_string(g_BuiltinFunctionCount)},
        {"missing script", MakeReal(FUNCTION_SCRIPT_BASE + 8.0),
         "attempting to call invalid function with script index 100008"},
        {"string", Str("reg_something"), "argument is not a method, unable to call"},
        {"struct", s, "argument is not a method, unable to call"},
        {"null object", MakeObjectRaw(nullptr), "argument is not a method, unable to call"},
        {"undefined", MakeUndefined(), "argument is not a method, unable to call"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        RValue result = MakeReal(7.0);
        EXPECT_EQ(testsupport::ScriptErrorMessage([&] { CallMethod(s.obj, s.obj, &result, 0, &c.callee, nullptr); }),
                  c.message);
        // Suppressed, the call does nothing and the result keeps its value.
        ErrorProbe probe;
        CallMethod(s.obj, s.obj, &result, 0, &c.callee, nullptr);
        EXPECT_TRUE(probe.Failed());
        EXPECT_EQ(result.Kind(), VALUE_REAL);
        EXPECT_EQ(result.real, 7.0);
    }
    EXPECT_EQ(g_call.calls, 0);
}

} // namespace
