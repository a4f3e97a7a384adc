// Tests of variable names and ids: the new model's name arrays and name map, the old model's list.
#include "TestSupport.h"

#include "Files/Code/Code_Variable_Names.h"
#include "Files/Code/Variable_BuiltIn.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUnknown = "<unknown variable>";

bool GetterStub(CInstance*, int32_t, RValue* out)
{
    *out = MakeReal(0.0);
    return true;
}

std::optional<std::string> Name(int32_t id)
{
    const char* name = GetVariableName(id);
    return name ? std::optional<std::string>(name) : std::nullopt;
}

// The name tables and the built-in variable registry are process-wide: each test starts from
// empty tables and the fixture puts back what was there before.
class VariableNamesTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        SaveNames();
        SaveBuiltins();
        Variable_ResetBuiltins();
        FreeVariableNames();
        InitVariableTables(8, 8, 0);
        SetNewVariableModel(true);
    }

    void TearDown() override
    {
        SetVariableLocalLookup(nullptr, nullptr, nullptr);
        // The old-model list is rebuilt while no built-in variable can claim its names.
        Variable_ResetBuiltins();
        RestoreNames();
        RestoreBuiltins();
        RuntimeTest::TearDown();
    }

    void SaveNames()
    {
        m_newModel = IsNewVariableModel();
        SetNewVariableModel(true);
        for (int32_t i = 0;; ++i) {
            const char* name = GetVariableName(VARIABLE_USER_BASE + i);
            if (name && strcmp(name, kUnknown) == 0) break;
            m_instanceNames.push_back(name ? std::optional<std::string>(name) : std::nullopt);
        }
        SetNewVariableModel(false);
        for (int32_t i = 0;; ++i) {
            const char* name = GetVariableName(VARIABLE_USER_BASE + i);
            if (!name || strcmp(name, kUnknown) == 0) break;
            m_oldNames.emplace_back(name);
        }
        for (int32_t i = 0; i < GetGlobalNameCount(); ++i)
            if (const char* name = GetGlobalName(i)) m_globalNames.emplace_back(name);
    }

    void RestoreNames()
    {
        FreeVariableNames();
        InitVariableTables(std::max<int32_t>(8, static_cast<int32_t>(m_globalNames.size())),
                           std::max<int32_t>(8, static_cast<int32_t>(m_instanceNames.size())), 0);
        for (size_t i = 0; i < m_instanceNames.size(); ++i)
            if (m_instanceNames[i]) RegisterVariableName(m_instanceNames[i]->c_str(), VARIABLE_KIND_INSTANCE, static_cast<int32_t>(i));
        for (const std::string& name : m_globalNames) AddGlobalVariableName(name.c_str());
        for (const std::string& name : m_oldNames) FindOrAddVariableId(name.c_str());
        SetNewVariableModel(m_newModel);
    }

    void SaveBuiltins()
    {
        for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) m_builtins.push_back(g_BuiltinVariables[i]);
        for (const BuiltinVariableEntry& e : m_builtins) m_builtinNames.emplace_back(e.name);
        m_firstGlobal = FirstGlobalBuiltinId;
    }

    void RestoreBuiltins()
    {
        for (size_t i = 0; i < m_builtins.size(); ++i)
            Variable_RegisterBuiltin(m_builtinNames[i].c_str(), m_builtins[i].getter, m_builtins[i].setter);
        FirstGlobalBuiltinId = m_firstGlobal;
    }

    bool m_newModel = false;
    std::vector<std::optional<std::string>> m_instanceNames;
    std::vector<std::string> m_oldNames;
    std::vector<std::string> m_globalNames;
    std::vector<BuiltinVariableEntry> m_builtins;
    std::vector<std::string> m_builtinNames;
    int32_t m_firstGlobal = 0;
};

// ---------------------------------------------------------------------------
// New model

TEST_F(VariableNamesTest, DeclaredNamesTakeTheirIndex)
{
    struct {
        int32_t kind;
        const char* name;
        int32_t index;
    } cases[] = {
        {VARIABLE_KIND_INSTANCE, "hp", 5},
        {VARIABLE_KIND_GLOBAL, "score_total", 6},
        {VARIABLE_KIND_STATIC, "counter", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RegisterVariableName(c.name, c.kind, c.index), VARIABLE_USER_BASE + c.index);
        EXPECT_EQ(FindVariableId(c.name), VARIABLE_USER_BASE + c.index);
        EXPECT_EQ(FindVariableIdInHash(c.name), VARIABLE_USER_BASE + c.index);
        EXPECT_EQ(Name(VARIABLE_USER_BASE + c.index), c.name);
    }
    // The slots below the first registration stay empty and name nothing.
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Name(VARIABLE_USER_BASE + i), std::nullopt) << i;
    EXPECT_EQ(Name(VARIABLE_USER_BASE + 8), kUnknown);
    EXPECT_EQ(FindVariableId("unknown_name"), -1);
    EXPECT_EQ(FindVariableIdInHash(nullptr), -1);
}

TEST_F(VariableNamesTest, SameNameAtTwoIndices)
{
    EXPECT_EQ(RegisterVariableName("speed", VARIABLE_KIND_INSTANCE, 1), VARIABLE_USER_BASE + 1);
    EXPECT_EQ(RegisterVariableName("speed", VARIABLE_KIND_INSTANCE, 6), VARIABLE_USER_BASE + 6);
    EXPECT_EQ(Name(VARIABLE_USER_BASE + 1), "speed");
    EXPECT_EQ(Name(VARIABLE_USER_BASE + 6), "speed");
    EXPECT_EQ(FindVariableId("speed"), VARIABLE_USER_BASE + 6);
    // A slot registered again takes the new name.
    RegisterVariableName("dir", VARIABLE_KIND_INSTANCE, 1);
    EXPECT_EQ(Name(VARIABLE_USER_BASE + 1), "dir");
}

TEST_F(VariableNamesTest, ReferencesResolveInOrder)
{
    Variable_RegisterBuiltin("x", &GetterStub, nullptr);
    Variable_RegisterBuiltin("y", &GetterStub, nullptr);
    AddGlobalVariableName("lives_left");
    AddGlobalVariableName("hp");
    RegisterVariableName("hp", VARIABLE_KIND_INSTANCE, 2);
    RegisterVariableName("mana", VARIABLE_KIND_INSTANCE, 3);

    // The global-name array first (its position), then the name map, then the built-ins.
    EXPECT_EQ(RegisterVariableName("hp", VARIABLE_KIND_REFERENCE, 6), 1);
    EXPECT_EQ(RegisterVariableName("mana", VARIABLE_KIND_REFERENCE, 6), VARIABLE_USER_BASE + 3);
    EXPECT_EQ(RegisterVariableName("y", VARIABLE_KIND_REFERENCE, 6), 1);
    EXPECT_EQ(RegisterVariableName("x", VARIABLE_KIND_REFERENCE, 6), 0);
    EXPECT_EQ(Name(VARIABLE_USER_BASE + 6), kUnknown);   // resolved references store nothing

    // Unresolved: kept in the instance-name slot and mapped from 1000000.
    EXPECT_EQ(RegisterVariableName("mystery", VARIABLE_KIND_REFERENCE, 5), VARIABLE_UNRESOLVED_BASE + 5);
    EXPECT_EQ(Name(VARIABLE_UNRESOLVED_BASE + 5), "mystery");
    EXPECT_EQ(Name(VARIABLE_USER_BASE + 5), "mystery");
    EXPECT_EQ(FindVariableId("mystery"), VARIABLE_UNRESOLVED_BASE + 5);
    // Met again, the map answers the unresolved id.
    EXPECT_EQ(RegisterVariableName("mystery", VARIABLE_KIND_REFERENCE, 7), VARIABLE_UNRESOLVED_BASE + 5);
}

TEST_F(VariableNamesTest, OtherKindsRecordNothing)
{
    EXPECT_EQ(RegisterVariableName("odd", -2, 3), VARIABLE_USER_BASE + 3);
    EXPECT_EQ(RegisterVariableName("odd", 0, 4), VARIABLE_USER_BASE + 4);
    EXPECT_EQ(FindVariableId("odd"), -1);
    EXPECT_EQ(Name(VARIABLE_USER_BASE + 3), kUnknown);
}

TEST_F(VariableNamesTest, MembersTakeTheFirstEmptySlot)
{
    RegisterVariableName("a", VARIABLE_KIND_INSTANCE, 0);
    RegisterVariableName("c", VARIABLE_KIND_INSTANCE, 2);
    EXPECT_EQ(FindOrAddInstanceVariable("b"), VARIABLE_USER_BASE + 1);
    EXPECT_EQ(FindOrAddInstanceVariable("d"), VARIABLE_USER_BASE + 3);
    EXPECT_EQ(FindOrAddInstanceVariable("a"), VARIABLE_USER_BASE + 0);
    EXPECT_EQ(FindOrAddInstanceVariable("b"), VARIABLE_USER_BASE + 1);
    EXPECT_EQ(Name(VARIABLE_USER_BASE + 1), "b");

    // Far past the first capacity: the array grows and keeps every name.
    std::vector<std::string> names;
    for (int32_t i = 0; i < 40; ++i) names.push_back("member_" + std::to_string(i));
    for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(FindOrAddInstanceVariable(names[i].c_str()), VARIABLE_USER_BASE + 4 + i);
    for (int32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(Name(VARIABLE_USER_BASE + 4 + i), names[i]);
        EXPECT_EQ(FindVariableId(names[i].c_str()), VARIABLE_USER_BASE + 4 + i);
    }
    EXPECT_EQ(Name(VARIABLE_USER_BASE + 44), kUnknown);
}

TEST_F(VariableNamesTest, InitVariableTablesDiscardsNames)
{
    RegisterVariableName("hp", VARIABLE_KIND_INSTANCE, 0);
    AddGlobalVariableName("g");
    FindOrAddInstanceVariable("member");
    InitVariableTables(2, 0, 0);
    EXPECT_EQ(FindVariableId("hp"), -1);
    EXPECT_EQ(FindVariableId("member"), -1);
    EXPECT_EQ(Name(VARIABLE_USER_BASE), kUnknown);
    EXPECT_EQ(GetGlobalNameCount(), 0);
    // A table made with capacity 0 still takes names.
    EXPECT_EQ(FindOrAddInstanceVariable("fresh"), VARIABLE_USER_BASE);
    EXPECT_EQ(RegisterVariableName("late", VARIABLE_KIND_INSTANCE, 9), VARIABLE_USER_BASE + 9);
    EXPECT_EQ(Name(VARIABLE_USER_BASE + 9), "late");
}

// ---------------------------------------------------------------------------
// Old model and the start-up binding

TEST_F(VariableNamesTest, OldModelList)
{
    Variable_RegisterBuiltin("x", &GetterStub, nullptr);
    SetNewVariableModel(false);
    EXPECT_EQ(FindOrAddVariableId("alpha"), VARIABLE_USER_BASE);
    EXPECT_EQ(FindOrAddVariableId("beta"), VARIABLE_USER_BASE + 1);
    EXPECT_EQ(FindOrAddVariableId("alpha"), VARIABLE_USER_BASE);
    EXPECT_EQ(FindOrAddVariableId("Alpha"), VARIABLE_USER_BASE + 2);
    EXPECT_EQ(FindOrAddVariableId("x"), 0);
    EXPECT_EQ(FindVariableNameOld("beta"), VARIABLE_USER_BASE + 1);
    EXPECT_EQ(FindVariableNameOld("x"), -1);
    EXPECT_EQ(FindVariableNameOld("gamma"), -1);
    EXPECT_EQ(Name(VARIABLE_USER_BASE + 1), "beta");
    EXPECT_EQ(Name(VARIABLE_USER_BASE + 3), kUnknown);
    EXPECT_EQ(Name(0), "x");
    // The old list is not the name map.
    EXPECT_EQ(FindVariableId("alpha"), -1);

    // The list grows one entry at a time and keeps every name.
    for (int32_t i = 0; i < 40; ++i) {
        std::string name = "old_" + std::to_string(i);
        EXPECT_EQ(FindOrAddVariableId(name.c_str()), VARIABLE_USER_BASE + 3 + i);
    }
    for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(Name(VARIABLE_USER_BASE + 3 + i), "old_" + std::to_string(i));
}

TEST_F(VariableNamesTest, BindingUsesTheOldListInTheNewModelToo)
{
    RegisterVariableName("alpha", VARIABLE_KIND_INSTANCE, 0);
    RegisterVariableName("beta", VARIABLE_KIND_INSTANCE, 1);
    // Bound in table order, the declared names get the ids the instance-name array gives them.
    EXPECT_EQ(FindOrAddVariableId("alpha"), VARIABLE_USER_BASE);
    EXPECT_EQ(FindOrAddVariableId("beta"), VARIABLE_USER_BASE + 1);
    EXPECT_EQ(FindOrAddVariableId("later"), VARIABLE_USER_BASE + 2);
    // The new model names ids from the instance-name array.
    EXPECT_EQ(Name(VARIABLE_USER_BASE + 2), kUnknown);
}

TEST_F(VariableNamesTest, BuiltinIdsNameBuiltins)
{
    Variable_RegisterBuiltin("x", &GetterStub, nullptr);
    for (bool newModel : {true, false}) {
        SCOPED_TRACE(newModel);
        SetNewVariableModel(newModel);
        EXPECT_EQ(Name(0), "x");
        EXPECT_EQ(Name(99999), "<unknown built-in variable>");
        EXPECT_EQ(Name(-1), "<unknown built-in variable>");
        EXPECT_EQ(Name(VARIABLE_USER_BASE + 500), kUnknown);
    }
}

// ---------------------------------------------------------------------------
// Debugger lookups

bool g_interpreterRunning = false;
bool InterpreterRunning() { return g_interpreterRunning; }
const char* StringAt(int32_t n)
{
    static const char* strings[] = {"aa", nullptr, "bb", "hp"};
    return strings[n];
}
int32_t StringCount() { return 4; }

TEST_F(VariableNamesTest, LookupVariableIdByScope)
{
    Variable_RegisterBuiltin("x", &GetterStub, nullptr);
    RegisterVariableName("hp", VARIABLE_KIND_INSTANCE, 4);
    SetVariableLocalLookup(&InterpreterRunning, &StringAt, &StringCount);
    g_interpreterRunning = true;
    struct {
        const char* name;
        int32_t scope;
        int32_t id;
    } cases[] = {
        {"x", 2, 0},
        {"hp", 0, VARIABLE_USER_BASE + 4},
        {"hp", 1, VARIABLE_USER_BASE + 4},
        {"hp", 4, VARIABLE_USER_BASE + 4},
        {"hp", 2, 99999 + 4},
        {"bb", 2, 99999 + 3},
        {"bb", 4, 99999 + 3},
        {"aa", 4, 99999 + 1},
        {"bb", 0, -1},
        {"bb", 1, -1},
        {"nothing", 4, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " scope " + std::to_string(c.scope));
        EXPECT_EQ(LookupVariableId(c.name, c.scope), c.id);
    }
    g_interpreterRunning = false;
    EXPECT_EQ(LookupVariableId("bb", 2), -1);
}

TEST_F(VariableNamesTest, NegativeSlotIndicesRecordNothing)
{
    InitVariableTables(4, 4, 0);
    SetNewVariableModel(true);
    EXPECT_EQ(RegisterVariableName("below", VARIABLE_KIND_INSTANCE, -3), -1);
    EXPECT_EQ(RegisterVariableName("unresolvedBelow", VARIABLE_KIND_REFERENCE, -1), -1);
    EXPECT_EQ(FindVariableId("below"), -1);
    EXPECT_EQ(FindVariableId("unresolvedBelow"), -1);
    EXPECT_EQ(RegisterVariableName("fine", VARIABLE_KIND_INSTANCE, 1), VARIABLE_USER_BASE + 1);
}

} // namespace
