// Tests of script resources: the SCPT reader, lookups, preparation and calls.
#include "TestSupport.h"

#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Script/Script_Main.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// What the last compiled script saw.
struct CallRecord {
    int calls = 0;
    QPObjectBase* self = nullptr;
    QPObjectBase* other = nullptr;
    int argc = -1;
    std::vector<RValue*> args;
    RValue* pairValues = nullptr;
    int32_t pairCount = -1;
};
CallRecord s_call;

void Record(QPObjectBase* self, QPObjectBase* other, int argc, RValue** args)
{
    ++s_call.calls;
    s_call.self = self;
    s_call.other = other;
    s_call.argc = argc;
    s_call.args.assign(args, args + argc);
    s_call.pairValues = g_ScriptArguments;
    s_call.pairCount = g_ScriptArgumentCount;
}

RValue* ScriptAlpha(QPObjectBase* self, QPObjectBase* other, RValue* result, int argc, RValue** args)
{
    Record(self, other, argc, args);
    *result = MakeReal(42);
    return result;
}

RValue* ScriptBeta(QPObjectBase* self, QPObjectBase* other, RValue* result, int argc, RValue** args)
{
    Record(self, other, argc, args);
    *result = MakeReal(7);
    return result;
}

RValue* ScriptThrows(QPObjectBase* self, QPObjectBase* other, RValue*, int argc, RValue** args)
{
    Record(self, other, argc, args);
    throw QPKSLException();
}

// A global initialisation script that leaves a string in its result.
RefString* s_globalText = nullptr;
RValue* GlobalInit(QPObjectBase* self, QPObjectBase* other, RValue* result, int argc, RValue** args)
{
    Record(self, other, argc, args);
    result->kind = VALUE_STRING;
    result->flags = 0;
    result->str = s_globalText;
    s_globalText->AddRef();
    return result;
}

// A data file image with a SCPT payload: offset 0 is kept free so that 0 means "none".
struct ScptImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);
    uint32_t payload = 0;
    uint32_t length = 0;

    uint32_t Append(const void* data, size_t n)
    {
        auto at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        return at;
    }
    uint32_t AppendText(const char* text) { return Append(text, strlen(text) + 1); }
    // One slot per script: a name and a second word, or a null name for an empty slot.
    void Build(const std::vector<std::pair<const char*, uint32_t>>& scripts)
    {
        std::vector<uint32_t> records;
        for (const auto& [name, second] : scripts) {
            if (!name) {
                records.push_back(0);
                continue;
            }
            uint32_t record[2] = {AppendText(name), second};
            records.push_back(Append(record, sizeof record));
        }
        payload = static_cast<uint32_t>(bytes.size());
        auto n = static_cast<uint32_t>(records.size());
        Append(&n, 4);
        for (uint32_t r : records) Append(&r, 4);
        length = static_cast<uint32_t>(bytes.size()) - payload;
    }
    void Read() { EXPECT_TRUE(ReadScriptsChunk(bytes.data() + payload, length, bytes.data())); }
};

// The script table, the link and the function lookups are process-wide: every test builds
// its own and the fixture empties the table and puts the lookups back.
class ScriptTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        m_savedLookups = g_FunctionLookups;
        m_table = {
            {"ksl_Script_alpha", &ScriptAlpha, nullptr},
            {"ksl_Script_beta", &ScriptBeta, nullptr},
            {"ksl_Script_throws", &ScriptThrows, nullptr},
            {"ksl_GlobalScript_0", &GlobalInit, nullptr},
        };
        m_link = {nullptr, 0, 0, 0, 4, nullptr, nullptr, m_table.data(), &g_StackTraceHead};
        InstallCompiledCodeLink(&m_link);
        s_call = CallRecord {};
        m_sentinel = MakeReal(-1);
        g_ScriptArguments = &m_sentinel;
        g_ScriptArgumentCount = 99;
        Script_Init();
    }

    void TearDown() override
    {
        Script_Free();
        ResetCompiledCodeLink();
        g_UseCompiledCode = true;
        g_GameHasCode = false;
        g_ScriptDebuggerWait = {nullptr, nullptr, nullptr};
        g_FunctionLookups = m_savedLookups;
        g_ScriptArguments = nullptr;
        g_ScriptArgumentCount = 0;
        RuntimeTest::TearDown();
    }

    // Reads the scripts and prepares them without global initialisation codes.
    void Load(const std::vector<std::pair<const char*, uint32_t>>& scripts)
    {
        m_image.Build(scripts);
        m_image.Read();
        ASSERT_TRUE(Script_Prepare(nullptr, 0));
    }

    std::vector<CompiledScriptEntry> m_table;
    CompiledCodeLink m_link {};
    ScptImage m_image;
    RValue m_sentinel {};
    FunctionLookups m_savedLookups {};
};

// ---------------------------------------------------------------------------
// Reading and lookups

TEST_F(ScriptTest, EmptySlotsAreSkippedByEveryLookup)
{
    Load({{"ksl_Script_alpha", 0}, {nullptr, 0}, {"helper", 1}});
    ASSERT_EQ(Script_Count(), 3);
    ASSERT_NE(Script_Get(0), nullptr);
    EXPECT_EQ(Script_Get(1), nullptr);
    EXPECT_EQ(Script_Get(3), nullptr);
    EXPECT_EQ(Script_Get(-1), nullptr);

    struct Case {
        int32_t idOrIndex;
        bool exists;
        const char* name;
        const char* plainName;
    };
    const Case cases[] = {
        {0, true, "ksl_Script_alpha", "alpha"},
        {100000, true, "<undefined>", "alpha"},   // Script_GetName takes indices only
        {1, false, "<undefined>", "<undefined>"},
        {100001, false, "<undefined>", "<undefined>"},
        {2, true, "helper", "helper"},
        {100002, true, "<undefined>", "helper"},
        {3, false, "<undefined>", "<undefined>"},
        {-1, false, "<undefined>", "<undefined>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idOrIndex);
        EXPECT_EQ(Script_Exists(c.idOrIndex), c.exists);
        EXPECT_STREQ(Script_GetName(c.idOrIndex), c.name);
        EXPECT_STREQ(Script_GetNameNoPrefix(c.idOrIndex), c.plainName);
    }
    EXPECT_EQ(Script_Find("helper"), 2);
    EXPECT_EQ(Script_FindId("helper"), 100002);

    // The script keeps the name in the image; the slot holds a copy.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(Script_Get(0)->m_name), m_image.bytes.data() + 8);
    EXPECT_NE(Script_GetName(0), Script_Get(0)->m_name);
}

TEST_F(ScriptTest, NewestSlotOfANameWins)
{
    Load({{"ksl_Script_dup", 0}, {"ksl_Script_dup", 1}, {nullptr, 0}, {"dup", 2}});
    EXPECT_EQ(Script_Find("ksl_Script_dup"), 1);
    EXPECT_EQ(Script_Find("dup"), 3);
    EXPECT_EQ(Script_Find("missing"), -1);
    EXPECT_EQ(Script_Find(nullptr), -1);
    // The plain name finds the newest slot named either way.
    EXPECT_EQ(Script_FindId("dup"), 100003);
    EXPECT_EQ(Script_FindId("ksl_Script_dup"), 100001);
    EXPECT_EQ(Script_FindId("missing"), -1);
    EXPECT_EQ(Script_FindId("ksl_Script_"), -1);
}

TEST_F(ScriptTest, PlainAndPrefixedNamesGiveTheSameId)
{
    Load({{"ksl_Script_alpha", 0}, {"ksl_Script_beta", 1}});
    EXPECT_EQ(Script_FindId("beta"), 100001);
    EXPECT_EQ(Script_FindId("ksl_Script_beta"), 100001);
    EXPECT_EQ(Script_FindId("alpha"), 100000);
}

// The function-id lookups of the built-in registry answer from the table.
TEST_F(ScriptTest, FunctionIdsComeFromTheTable)
{
    Load({{"ksl_Script_alpha", 0}, {nullptr, 0}, {"ksl_Script_beta", 1}});
    int32_t id = 0;
    EXPECT_TRUE(FindFunctionId("ksl_Script_beta", &id));
    EXPECT_EQ(id, 100002);
    EXPECT_TRUE(g_FunctionLookups.scriptExists(0));
    EXPECT_FALSE(g_FunctionLookups.scriptExists(1));
    EXPECT_FALSE(g_FunctionLookups.scriptExists(3));
    EXPECT_EQ(g_FunctionLookups.scriptFunction(2), &ScriptBeta);
    EXPECT_EQ(g_FunctionLookups.scriptFunction(1), nullptr);
}

// A second chunk replaces the table; a payload too short for its count is cut to what it holds.
TEST_F(ScriptTest, ReadingAgainReplacesAndShortPayloadsAreCut)
{
    Load({{"ksl_Script_alpha", 0}, {"ksl_Script_beta", 1}, {"third", 2}});
    ScptImage second;
    second.Build({{"only", 1}});
    second.Read();
    EXPECT_EQ(Script_Count(), 1);
    EXPECT_STREQ(Script_GetName(0), "only");
    EXPECT_EQ(Script_Find("ksl_Script_alpha"), -1);

    ScptImage shortChunk;
    shortChunk.Build({{"a", 0}, {"b", 1}, {"c", 2}});
    shortChunk.length -= 4;   // the last record offset is missing
    shortChunk.Read();
    EXPECT_EQ(Script_Count(), 2);
    EXPECT_STREQ(Script_GetName(1), "b");
}

TEST_F(ScriptTest, InitEmptiesTheTableAndSaysSo)
{
    Load({{"ksl_Script_alpha", 0}, {nullptr, 0}, {"helper", 1}});
    testing::internal::CaptureStdout();
    Script_Init();
    fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Script_Init called with Script_Main_number 3\n");
    EXPECT_EQ(Script_Count(), 0);
    EXPECT_FALSE(Script_Exists(0));

    testing::internal::CaptureStdout();
    Script_Init();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// ---------------------------------------------------------------------------
// Preparation

TEST_F(ScriptTest, PrepareBindsCompiledEntries)
{
    Load({{"ksl_Script_beta", 1}, {"ksl_Script_alpha", 0x80000000u}});
    CScript* beta = Script_Get(0);
    EXPECT_EQ(beta->m_compiledEntry, &m_table[1]);
    EXPECT_EQ(beta->GetCode(), nullptr);
    EXPECT_EQ(Script_Get(1)->m_compiledEntry, &m_table[0]);
    EXPECT_EQ(Script_FindByFunction(&ScriptBeta), beta);
    EXPECT_EQ(Script_FindByFunction(&ScriptThrows), nullptr);
    EXPECT_EQ(Script_FindByCodeIndex(1), nullptr);   // compiled scripts have no code object

    ASSERT_NE(g_ScriptMethodPrototype, nullptr);
    EXPECT_STREQ(g_ScriptMethodPrototype->m_className, "[[Method]]");
    EXPECT_TRUE(g_RootContainer->HasRoot(g_ScriptMethodPrototype));
}

// The shared prototype's "toString" names the script a method belongs to.
TEST_F(ScriptTest, SharedPrototypeGivesMethodText)
{
    Load({{"ksl_Script_alpha", 0}});
    RValue* toString = g_ScriptMethodPrototype->FindValueByName("toString");
    ASSERT_NE(toString, nullptr);
    ASSERT_EQ(toString->Kind(), VALUE_OBJECT);
    ScriptFunction text = static_cast<CScriptRef*>(toString->obj)->m_compiledFunction;
    ASSERT_NE(text, nullptr);

    RValue method = MakeUndefined();
    CreateMethod(&method, &ScriptAlpha, nullptr);
    RValue result = MakeUndefined();
    text(method.obj, method.obj, &result, 0, nullptr);
    EXPECT_STREQ(StringValueText(&result), "function alpha");

    RValue stranger = MakeUndefined();
    CreateMethod(&stranger, &ScriptThrows, nullptr);
    text(stranger.obj, stranger.obj, &result, 0, nullptr);
    EXPECT_STREQ(StringValueText(&result), "function");
    FreeValue(&result);
}

// The global initialisation codes run in order with the global object, their code objects
// live until Script_Free, and their scratch results are released.
TEST_F(ScriptTest, GlobalInitialisationCodesRunWithTheGlobalObject)
{
    m_image.Build({{"ksl_Script_alpha", 0}});
    m_image.Read();
    s_globalText = RefString::Make("left in the result");
    int32_t before = g_CodeObjectCount;
    const int32_t codes[] = {3, 3};
    ASSERT_TRUE(Script_Prepare(codes, 2));
    EXPECT_EQ(s_call.calls, 2);
    EXPECT_EQ(s_call.self, g_GlobalObject);
    EXPECT_EQ(s_call.other, g_GlobalObject);
    EXPECT_EQ(s_call.argc, 0);
    EXPECT_EQ(s_globalText->refCount, 1);
    EXPECT_EQ(g_CodeObjectCount, before + 2);
    Script_Free();
    EXPECT_EQ(g_CodeObjectCount, before);
    s_globalText->Release();
    s_globalText = nullptr;
}

TEST_F(ScriptTest, UnbindableScriptStopsPreparation)
{
    m_image.Build({{"ksl_Script_alpha", 0}, {"ksl_Script_bad", 9}});
    m_image.Read();
    {
        ErrorProbe probe;
        EXPECT_FALSE(Script_Prepare(nullptr, 0));
        EXPECT_TRUE(probe.Failed());
    }
    std::string message = testsupport::ScriptErrorMessage([] { Script_Prepare(nullptr, 0); });
    EXPECT_EQ(message.rfind("COMPILATION ERROR in Script: ksl_Script_bad\n", 0), 0u) << message;
}

// Without compiled code the second word is the source text, and nothing can be bound.
TEST_F(ScriptTest, GameWithoutCodeKeepsTheSourceText)
{
    g_UseCompiledCode = false;
    uint32_t source = m_image.AppendText("return 1;");
    m_image.Build({{"plain", source}});
    m_image.Read();
    ASSERT_NE(Script_Get(0)->m_sourceText, nullptr);
    EXPECT_STREQ(Script_Get(0)->m_sourceText, "return 1;");
    ErrorProbe probe;
    EXPECT_FALSE(Script_Prepare(nullptr, 0));
}

// With bytecode in the data file scripts get code objects, found by their code index.
TEST_F(ScriptTest, ScriptsWithCodeObjectsAreFoundByCodeIndex)
{
    g_UseCompiledCode = false;
    g_GameHasCode = true;
    Load({{"a", 5}, {"b", 6}});
    ASSERT_NE(Script_Get(1)->GetCode(), nullptr);
    EXPECT_EQ(Script_FindByCodeIndex(6), Script_Get(1));
    EXPECT_EQ(Script_FindByCodeIndex(7), nullptr);
    // No bytecode buffer: nothing runs, and the call still answers true.
    RValue result = MakeUndefined();
    EXPECT_TRUE(Script_Execute(1, g_GlobalObject, g_GlobalObject, 0, &result, nullptr));
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
}

bool s_waiting = true;
int s_polls = 0;
bool WaitRequested() { return s_waiting; }
bool Ready() { return s_polls >= 3; }
void Poll()
{
    if (++s_polls == 2) s_waiting = false;
}

TEST_F(ScriptTest, PreparationWaitsForTheDebugger)
{
    m_image.Build({{"ksl_Script_alpha", 0}});
    m_image.Read();
    s_waiting = true;
    s_polls = 0;
    g_ScriptDebuggerWait = {&WaitRequested, &Ready, &Poll};
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Script_Prepare(nullptr, 0));
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Waiting for debugger to connect...\n");
    EXPECT_EQ(s_polls, 3);
}

// ---------------------------------------------------------------------------
// Calls

TEST_F(ScriptTest, ExecuteByIndexOrId)
{
    Load({{"ksl_Script_alpha", 0}, {nullptr, 0}, {"ksl_Script_beta", 1}});
    RValue holder = MakeUndefined();
    CreateStruct(&holder);
    QPObjectBase* other = holder.obj;
    struct Case {
        int32_t id;
        bool answer;
        double result;
    };
    const Case cases[] = {
        {0, true, 42}, {100000, true, 42}, {2, true, 7}, {100002, true, 7},
        {1, false, -5}, {100001, false, -5}, {3, false, -5}, {-1, false, -5}, {99999, false, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        s_call = CallRecord {};
        RValue result = MakeReal(-5);
        EXPECT_EQ(Script_Execute(c.id, g_GlobalObject, other, 0, &result, nullptr), c.answer);
        EXPECT_EQ(result.real, c.result);
        EXPECT_EQ(s_call.calls, c.answer ? 1 : 0);
        if (c.answer) {
            EXPECT_EQ(s_call.self, g_GlobalObject);
            EXPECT_EQ(s_call.other, other);
            EXPECT_EQ(s_call.argc, 0);
        }
        EXPECT_EQ(g_ScriptArguments, &m_sentinel);
        EXPECT_EQ(g_ScriptArgumentCount, 99);
    }
}

// A compiled script receives pointers to the caller's values, sees them as the current
// argument pair, and leaves them to the caller; the pair is restored afterwards.
TEST_F(ScriptTest, ArgumentsStayTheCallers)
{
    Load({{"ksl_Script_alpha", 0}});
    RValue values[3] = {MakeReal(1), MakeUndefined(), MakeReal(3)};
    SetStringValue(&values[1], "two");
    ScriptArgumentArray args {3, values};
    RValue result = MakeUndefined();
    EXPECT_TRUE(Script_Execute(100000, g_GlobalObject, g_GlobalObject, 3, &result, &args));
    ASSERT_EQ(s_call.argc, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s_call.args[i], &values[i]);
    EXPECT_EQ(s_call.pairValues, values);
    EXPECT_EQ(s_call.pairCount, 3);
    EXPECT_EQ(g_ScriptArguments, &m_sentinel);
    EXPECT_EQ(g_ScriptArgumentCount, 99);
    ASSERT_EQ(values[1].Kind(), VALUE_STRING);
    EXPECT_EQ(values[1].str->refCount, 1);
    EXPECT_EQ(values[0].real, 1);

    // More arguments than fit the small array.
    std::vector<RValue> many(20, MakeReal(0));
    ScriptArgumentArray manyArgs {20, many.data()};
    EXPECT_TRUE(Script_Execute(0, g_GlobalObject, g_GlobalObject, 20, &result, &manyArgs));
    ASSERT_EQ(s_call.argc, 20);
    EXPECT_EQ(s_call.args[19], &many[19]);
    FreeValue(&values[1]);
}

// A script exception passes through with the argument pair as the call set it.
TEST_F(ScriptTest, ExceptionLeavesThePairAsSet)
{
    Load({{"ksl_Script_throws", 2}});
    RValue values[1] = {MakeReal(8)};
    ScriptArgumentArray args {1, values};
    RValue result = MakeUndefined();
    EXPECT_THROW(Script_Execute(0, g_GlobalObject, g_GlobalObject, 1, &result, &args), QPKSLException);
    EXPECT_EQ(s_call.calls, 1);
    EXPECT_EQ(g_ScriptArguments, values);
    EXPECT_EQ(g_ScriptArgumentCount, 1);
}

} // namespace
