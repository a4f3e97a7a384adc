// Tests of the compiled-code link: table building, binding by name, code objects and their table.
#include "TestSupport.h"

#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Files/Script/Script_Main.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUnknownVariable = "<unknown variable>";

// What the last compiled function saw.
struct CallRecord {
    int calls = 0;
    QPObjectBase* self = nullptr;
    QPObjectBase* other = nullptr;
    int argc = -1;
    RValue** args = reinterpret_cast<RValue**>(1);
};
CallRecord s_call;

RValue* CompiledFunction(QPObjectBase* self, QPObjectBase* other, RValue* result, int argc, RValue** args)
{
    s_call = {s_call.calls + 1, self, other, argc, args};
    FreeValue(result);
    *result = MakeReal(42);
    return result;
}

void NoBuiltin(RValue*, QPObjectBase*, QPObjectBase*, int, RValue*) {}

bool NoGetter(CInstance*, int32_t, RValue* out)
{
    *out = MakeReal(0);
    return true;
}

// A data file image with a SCPT payload: offset 0 is kept free so that 0 means "none".
struct ScptImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);
    uint32_t payload = 0;
    uint32_t length = 0;

    void PutU32(uint32_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint32_t Append(const void* data, size_t n)
    {
        auto at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        return at;
    }
    // One slot per script: a name and a code index, or a null name for an empty slot.
    void Build(const std::vector<std::pair<const char*, uint32_t>>& scripts)
    {
        std::vector<uint32_t> records;
        for (const auto& [name, code] : scripts) {
            if (!name) {
                records.push_back(0);
                continue;
            }
            uint32_t nameAt = Append(name, strlen(name) + 1);
            uint32_t record[2] = {nameAt, code};
            records.push_back(Append(record, sizeof record));
        }
        payload = static_cast<uint32_t>(bytes.size());
        auto n = static_cast<uint32_t>(records.size());
        Append(&n, 4);
        for (uint32_t r : records) Append(&r, 4);
        length = static_cast<uint32_t>(bytes.size()) - payload;
    }
    void Read() { ReadScriptsChunk(bytes.data() + payload, length, bytes.data()); }
};

// The link, the script table, the built-in registries and the variable names are
// process-wide: each test starts from its own tiny tables and the fixture puts back the
// names and registries that were there before.
class CodeObjectTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        m_savedLookups = g_FunctionLookups;
        m_savedEntryCount = g_CodeEntryCount;
        SaveVariableNames();
        SaveBuiltins();

        Variable_ResetBuiltins();
        Variable_RegisterBuiltin("x", &NoGetter, nullptr);
        Variable_RegisterBuiltin("y", &NoGetter, nullptr);
        FreeBuiltinFunctions();
        RegisterBuiltinFunction("camera_create", &NoBuiltin, 0, 0);   // built-in 0
        RegisterBuiltinFunction("room_goto", &NoBuiltin, 1, 0);       // built-in 1
        FreeVariableNames();
        InitVariableTables(8, 8, 0);

        m_scripts.Build({{"ksl_Script_alpha", 1}, {"ksl_Script_beta", 3}});
        Script_Init();
        m_scripts.Read();

        m_table = {
            {"ksl_GlobalScript_alpha", &CompiledFunction, &m_slots[0]},
            {"ksl_Script_alpha", &CompiledFunction, &m_slots[1]},
            {"ksl_Object_obj_ship_Step_0", &CompiledFunction, &m_slots[2]},
            {"ksl_Script_beta", &CompiledFunction, &m_slots[3]},
            {"camera_create", &CompiledFunction, &m_slots[4]},
            {"room_goto", &CompiledFunction, &m_slots[5]},
            {"ksl_GlobalScript_0", &CompiledFunction, nullptr},
            {"ksl_Script_alpha", &CompiledFunction, &m_slots[7]},   // past the count
        };
        for (int32_t i = 0; i < 8; ++i) m_slots[i] = {m_table[i].name, 100000 + i};
        m_link = {nullptr, 0, 2, 2, 7, m_variableTable, m_functionTable, m_table.data(), &g_StackTraceHead};
        InstallCompiledCodeLink(&m_link);
        s_call = CallRecord {};
    }

    void TearDown() override
    {
        FreeCodeObjectTable();
        Script_Free();
        ResetCompiledCodeLink();
        g_CodeExecutionEnabled = true;
        g_CodeEntryCount = m_savedEntryCount;
        g_FunctionLookups = m_savedLookups;
        FreeBuiltinFunctions();
        for (const auto& b : m_builtinFunctions) RegisterBuiltinFunction(b.name.c_str(), b.routine, b.argc, 0);
        Variable_ResetBuiltins();
        RestoreVariableNames();
        for (size_t i = 0; i < m_builtinVariables.size(); ++i)
            Variable_RegisterBuiltin(m_builtinVariableNames[i].c_str(), m_builtinVariables[i].getter,
                                     m_builtinVariables[i].setter);
        FirstGlobalBuiltinId = m_firstGlobal;
        RuntimeTest::TearDown();
    }

    void SaveVariableNames()
    {
        m_newModel = IsNewVariableModel();
        SetNewVariableModel(true);
        for (int32_t i = 0;; ++i) {
            const char* name = GetVariableName(VARIABLE_USER_BASE + i);
            if (name && strcmp(name, kUnknownVariable) == 0) break;
            m_instanceNames.push_back(name ? std::optional<std::string>(name) : std::nullopt);
        }
        SetNewVariableModel(false);
        for (int32_t i = 0;; ++i) {
            const char* name = GetVariableName(VARIABLE_USER_BASE + i);
            if (!name || strcmp(name, kUnknownVariable) == 0) break;
            m_oldNames.emplace_back(name);
        }
        for (int32_t i = 0; i < GetGlobalNameCount(); ++i)
            if (const char* name = GetGlobalName(i)) m_globalNames.emplace_back(name);
        SetNewVariableModel(m_newModel);
    }

    void RestoreVariableNames()
    {
        FreeVariableNames();
        InitVariableTables(std::max<int32_t>(8, static_cast<int32_t>(m_globalNames.size())),
                           std::max<int32_t>(8, static_cast<int32_t>(m_instanceNames.size())), 0);
        for (size_t i = 0; i < m_instanceNames.size(); ++i)
            if (m_instanceNames[i])
                RegisterVariableName(m_instanceNames[i]->c_str(), VARIABLE_KIND_INSTANCE, static_cast<int32_t>(i));
        for (const std::string& name : m_globalNames) AddGlobalVariableName(name.c_str());
        for (const std::string& name : m_oldNames) FindOrAddVariableId(name.c_str());
        SetNewVariableModel(m_newModel);
    }

    void SaveBuiltins()
    {
        for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
            const char* name = nullptr;
            BuiltinRoutine routine = nullptr;
            int32_t argc = 0;
            GetBuiltinFunctionInfo(i, &name, &routine, &argc);
            m_builtinFunctions.push_back({name, routine, argc});
        }
        for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
            m_builtinVariables.push_back(g_BuiltinVariables[i]);
            m_builtinVariableNames.emplace_back(g_BuiltinVariables[i].name);
        }
        m_firstGlobal = FirstGlobalBuiltinId;
    }

    struct SavedFunction {
        std::string name;
        BuiltinRoutine routine;
        int32_t argc;
    };

    // The game's tables: two declared names, two undeclared ones.
    NameIdEntry m_score {"score", 100000};
    NameIdEntry m_lives {"lives", 100001};
    NameIdEntry m_x {"x", -1};
    NameIdEntry m_undeclared {"zz_undeclared", -1};
    NameIdEntry* m_variableTable[5] = {&m_score, &m_lives, &m_x, &m_undeclared, nullptr};
    NameIdEntry m_refBeta {"ksl_Script_beta", 0};
    NameIdEntry m_refRoomGoto {"room_goto", 0};
    NameIdEntry m_refUnknown {"no_such_function", 0};
    NameIdEntry m_refAlpha {"ksl_Script_alpha", 0};
    NameIdEntry* m_functionTable[5] = {&m_refBeta, &m_refRoomGoto, &m_refUnknown, &m_refAlpha, nullptr};
    NameIdEntry m_slots[8] {};
    std::vector<CompiledScriptEntry> m_table;
    CompiledCodeLink m_link {};
    ScptImage m_scripts;

    FunctionLookups m_savedLookups {};
    int32_t m_savedEntryCount = 0;
    bool m_newModel = false;
    std::vector<std::optional<std::string>> m_instanceNames;
    std::vector<std::string> m_oldNames;
    std::vector<std::string> m_globalNames;
    std::vector<SavedFunction> m_builtinFunctions;
    std::vector<BuiltinVariableEntry> m_builtinVariables;
    std::vector<std::string> m_builtinVariableNames;
    int32_t m_firstGlobal = 0;
};

// ---------------------------------------------------------------------------
// Table building and binding

TEST_F(CodeObjectTest, TablesAreBuiltFromTheLink)
{
    QPObjectBase* global = g_GlobalObject;
    BuildVariableTablesFromLink(&m_link);

    EXPECT_EQ(FindVariableId("score"), 100000);
    EXPECT_EQ(FindVariableId("lives"), 100001);
    EXPECT_EQ(FindVariableId("x"), -1);   // not among the counted names
    ASSERT_EQ(GetGlobalNameCount(), 2);
    EXPECT_STREQ(GetGlobalName(0), "score");
    EXPECT_STREQ(GetGlobalName(1), "lives");
    // Undeclared names take their built-in index; the rest stay -1, declared ids are untouched.
    EXPECT_EQ(m_x.id, Variable_FindBuiltin("x"));
    EXPECT_GE(m_x.id, 0);
    EXPECT_EQ(m_undeclared.id, -1);
    EXPECT_EQ(m_score.id, 100000);
    // An existing global object is kept.
    EXPECT_EQ(g_GlobalObject, global);
}

// Counts larger than the table stop at its null end.
TEST_F(CodeObjectTest, CountsBeyondTheTableStopAtItsEnd)
{
    m_link.globalNameCount = 50;
    m_link.instanceNameCount = 50;
    BuildVariableTablesFromLink(&m_link);
    EXPECT_EQ(GetGlobalNameCount(), 4);
    EXPECT_EQ(FindVariableId("zz_undeclared"), 100003);
}

TEST_F(CodeObjectTest, NamesAreBoundAtTheEnd)
{
    BuildVariableTablesFromLink(&m_link);
    BindCompiledCodeLink(&m_link);

    // Variables: built-ins by index, user names by the order they were bound in.
    EXPECT_EQ(m_score.id, 100000);
    EXPECT_EQ(m_lives.id, 100001);
    EXPECT_EQ(m_x.id, Variable_FindBuiltin("x"));
    EXPECT_EQ(m_undeclared.id, 100002);

    // Function references: scripts by 100000 + index, built-ins by index, unknown -1.
    EXPECT_EQ(m_refBeta.id, 100001);
    EXPECT_EQ(m_refAlpha.id, 100000);
    EXPECT_EQ(m_refRoomGoto.id, 1);
    EXPECT_EQ(m_refUnknown.id, -1);
}

// Only a positive function id replaces an id slot; the others keep 100000 + position, and
// entries past the compiled function count are not touched.
TEST_F(CodeObjectTest, IdSlotsTakeOnlyPositiveIds)
{
    BindCompiledCodeLink(&m_link);
    struct Case {
        int slot;
        int32_t id;
    };
    const Case cases[] = {
        {0, 100000},   // a script body: no such function, keeps its position
        {1, 100000},   // ksl_Script_alpha: script 0
        {2, 100002},   // an object event keeps its position
        {3, 100001},   // ksl_Script_beta: script 1
        {4, 100004},   // resolves to built-in 0, which is not positive
        {5, 1},        // resolves to built-in 1
        {7, 100007},   // past the count
    };
    for (const Case& c : cases) EXPECT_EQ(m_slots[c.slot].id, c.id) << m_table[c.slot].name;
}

// ---------------------------------------------------------------------------
// Code objects

TEST_F(CodeObjectTest, ConstructionBindsAndLists)
{
    int32_t before = g_CodeObjectCount;
    auto* a = new CCode(1, 0);
    auto* b = new CCode(static_cast<int32_t>(0x80000003u), 0);
    auto* c = new CCode(5, 0);
    EXPECT_EQ(g_CodeObjectCount, before + 3);
    EXPECT_EQ(g_CodeObjectHead, c);
    EXPECT_EQ(c->m_next, b);
    EXPECT_EQ(b->m_next, a);

    EXPECT_EQ(a->m_kind, 1);
    EXPECT_EQ(a->m_compiled, 1);
    EXPECT_EQ(a->m_compiledEntry, &m_table[1]);
    EXPECT_STREQ(a->m_name, "ksl_Script_alpha");
    EXPECT_STREQ(a->GetText(), "");
    EXPECT_EQ(a->m_textCopy, a->m_text);
    EXPECT_EQ(a->m_bytecode, nullptr);
    EXPECT_EQ(a->m_debugLines, nullptr);
    EXPECT_EQ(a->m_methodPrototype, nullptr);
    EXPECT_EQ(a->m_detached, 0);
    EXPECT_EQ(a->m_constant.Kind(), VALUE_UNDEFINED);
    // The top bit of the index is cleared.
    EXPECT_EQ(b->m_codeIndex, 3);
    EXPECT_EQ(b->m_compiledEntry, &m_table[3]);

    delete b;
    EXPECT_EQ(g_CodeObjectCount, before + 2);
    EXPECT_EQ(c->m_next, a);
    delete c;
    EXPECT_EQ(g_CodeObjectHead, a);
    delete a;
    EXPECT_EQ(g_CodeObjectCount, before);
}

TEST_F(CodeObjectTest, ExecuteCallsTheCompiledEntry)
{
    RValue holder = MakeUndefined();
    CreateStruct(&holder);
    QPObjectBase* other = holder.obj;
    CCode code(3, 0);
    RValue result = MakeUndefined();
    g_SuppressedErrorRaised = true;
    EXPECT_TRUE(code.Execute(g_GlobalObject, other, &result, 0));
    EXPECT_EQ(s_call.calls, 1);
    EXPECT_EQ(s_call.self, g_GlobalObject);
    EXPECT_EQ(s_call.other, other);
    EXPECT_EQ(s_call.argc, 0);
    EXPECT_EQ(s_call.args, nullptr);
    EXPECT_EQ(result.real, 42);
    EXPECT_FALSE(g_SuppressedErrorRaised);

    EXPECT_TRUE(ExecuteCode(other, g_GlobalObject, &code, &result, 0));
    EXPECT_EQ(s_call.self, other);
    EXPECT_TRUE(ExecuteScriptCode(other, other, &code, &result, 1));
    EXPECT_EQ(s_call.calls, 3);
}

// With code execution switched off nothing runs, not even the flag clearing.
TEST_F(CodeObjectTest, SwitchedOffRunsNothing)
{
    CCode code(1, 0);
    CCode constant(0, 2);
    constant.m_constant = MakeReal(5);
    g_CodeExecutionEnabled = false;
    g_SuppressedErrorRaised = true;
    RValue result = MakeUndefined();
    EXPECT_TRUE(code.Execute(g_GlobalObject, g_GlobalObject, &result, 0));
    EXPECT_TRUE(ExecuteCode(g_GlobalObject, g_GlobalObject, &constant, &result, 0));
    EXPECT_EQ(s_call.calls, 0);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(g_SuppressedErrorRaised);
    g_SuppressedErrorRaised = false;
}

// An index outside the table gives a code object without entry, which runs nothing.
TEST_F(CodeObjectTest, IndexOutsideTheTableRunsNothing)
{
    CCode code(7, 0);   // the table holds 8 entries, but the count is 7
    EXPECT_EQ(code.m_compiledEntry, nullptr);
    EXPECT_EQ(code.m_name, nullptr);
    RValue result = MakeUndefined();
    EXPECT_TRUE(code.Execute(g_GlobalObject, g_GlobalObject, &result, 0));
    EXPECT_EQ(s_call.calls, 0);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
}

// A kind-3 code object replaces the result with a copy of its constant.
TEST_F(CodeObjectTest, KindThreeHandsOutItsConstant)
{
    CCode code(0, 2);
    ASSERT_EQ(code.m_kind, 3);
    SetStringValue(&code.m_constant, "constant");
    RValue result = MakeUndefined();
    SetStringValue(&result, "old");
    RefString* old = result.str;
    old->AddRef();

    EXPECT_TRUE(code.Execute(g_GlobalObject, g_GlobalObject, &result, 0));
    EXPECT_EQ(s_call.calls, 0);
    ASSERT_EQ(result.Kind(), VALUE_STRING);
    EXPECT_STREQ(StringValueText(&result), "constant");
    EXPECT_EQ(result.str, code.m_constant.str);
    EXPECT_EQ(result.str->refCount, 2);
    EXPECT_EQ(old->refCount, 1);
    old->Release();
    FreeValue(&result);
}

TEST_F(CodeObjectTest, MethodPrototypeIsMadeOnceAndRooted)
{
    auto* code = new CCode(1, 0);
    QPObjectBase* prototype = code->GetMethodPrototype();
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(code->GetMethodPrototype(), prototype);
    EXPECT_STREQ(prototype->m_className, "[[Method]]");
    EXPECT_EQ(prototype->m_prototype, nullptr);
    EXPECT_TRUE(prototype->IsExtensible());
    EXPECT_EQ(prototype->m_getHook, &JS_GetProperty);
    RValue* toString = prototype->FindValueByName("toString");
    ASSERT_NE(toString, nullptr);
    ASSERT_EQ(toString->Kind(), VALUE_OBJECT);
    EXPECT_EQ(toString->obj->m_objectKind, OBJECT_KIND_METHOD);
    EXPECT_EQ(toString->flags, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    EXPECT_TRUE(g_RootContainer->HasRoot(prototype));

    Collect();
    ASSERT_GE(prototype->m_tableSlot, 0);
    EXPECT_EQ(g_ObjectTable.objects[prototype->m_tableSlot], prototype);

    QPObjectBase* loose = CreateMethodPrototype();
    EXPECT_NE(loose, prototype);
    EXPECT_TRUE(g_RootContainer->HasRoot(loose));
    GC_RemoveRoot(loose);

    delete code;
    EXPECT_FALSE(g_RootContainer->HasRoot(prototype));
}

// ---------------------------------------------------------------------------
// The code-object table

TEST_F(CodeObjectTest, CodeObjectTableAppendsAndAnswersNull)
{
    g_CodeEntryCount = 0;   // no recorded count: the table still grows
    int32_t before = g_CodeObjectCount;
    EXPECT_EQ(AddCodeObject(1, 0), 0);
    EXPECT_EQ(AddCodeObject(-1, 0), 1);
    for (int32_t i = 2; i < 12; ++i) EXPECT_EQ(AddCodeObject(i % 6, 0), i);

    ASSERT_NE(GetCodeObject(0), nullptr);
    EXPECT_EQ(GetCodeObject(0)->m_compiledEntry, &m_table[1]);
    EXPECT_EQ(GetCodeObject(1), nullptr);
    for (int32_t i = 2; i < 12; ++i) {
        ASSERT_NE(GetCodeObject(i), nullptr);
        EXPECT_EQ(GetCodeObject(i)->m_codeIndex, i % 6);
    }
    EXPECT_EQ(GetCodeObject(-1), nullptr);
    EXPECT_EQ(GetCodeObject(12), nullptr);
    EXPECT_EQ(g_CodeObjectCount, before + 11);

    FreeCodeObjectTable();
    EXPECT_EQ(g_CodeObjectCount, before);
    EXPECT_EQ(GetCodeObject(0), nullptr);

    g_CodeEntryCount = 3;
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(AddCodeObject(2, 0), i);
    EXPECT_EQ(GetCodeObject(6)->m_compiledEntry, &m_table[2]);
}

} // namespace
