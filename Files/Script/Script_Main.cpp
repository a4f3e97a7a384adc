// Script resources: the script table, the SCPT reader, preparation, calls and lookups.
#include "Platform/ByteRead.h"
#include "Files/Script/Script_Main.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_ErrorReport.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

QPObjectBase* g_ScriptMethodPrototype = nullptr;
ScriptDebuggerWait g_ScriptDebuggerWait = {nullptr, nullptr, nullptr};

namespace {

constexpr int32_t SCRIPT_ID_BASE = 100000;
// The argument word's flag of a bytecode code object that is a script's top-level body.
constexpr int32_t CODE_FLAG_TOP_LEVEL_BODY = 0x1;

CScript** s_scripts = nullptr;
char** s_scriptNames = nullptr;
int32_t s_scriptCount = 0;
int32_t s_scriptCapacity = 0;

// Code objects of the global initialisation list, kept until Script_Free.
CCode** s_globalCodes = nullptr;
int32_t s_globalCodeCount = 0;

// Script index of an id or index: 100000 is taken off ids.
int32_t IndexOf(int32_t idOrIndex) { return idOrIndex >= SCRIPT_ID_BASE ? idOrIndex - SCRIPT_ID_BASE : idOrIndex; }

bool IsFilledSlot(int32_t index) { return index >= 0 && index < s_scriptCount && s_scripts[index]; }

void DestroySlot(int32_t i)
{
    delete s_scripts[i];
    s_scripts[i] = nullptr;
    MemoryManager::Free(s_scriptNames[i]);
    s_scriptNames[i] = nullptr;
}

void DestroyTable()
{
    for (int32_t i = 0; i < s_scriptCount; ++i) DestroySlot(i);
    MemoryManager::Free(s_scripts);
    MemoryManager::Free(s_scriptNames);
    s_scripts = nullptr;
    s_scriptNames = nullptr;
    s_scriptCount = s_scriptCapacity = 0;
}

// Text of a method for the shared prototype's "toString": "function", then the name of the
// script whose function the method holds, when there is one.
RValue* MethodToString(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    std::string text = "function";
    if (self && self->m_objectKind == OBJECT_KIND_METHOD) {
        auto* method = static_cast<CScriptRef*>(self);
        if (CScript* s = method->m_compiledFunction ? Script_FindByFunction(method->m_compiledFunction) : nullptr)
            for (int32_t i = 0; i < s_scriptCount; ++i)
                if (s_scripts[i] == s) {
                    const char* name = Script_GetNameNoPrefix(i);
                    if (*name) text += std::string(" ") + name;
                    break;
                }
    }
    SetStringValue(result, text.c_str());
    return result;
}

// The shared method prototype: like a code object's, with the method-text "toString".
QPObjectBase* MakeSharedMethodPrototype() { return CreateMethodPrototype(&MethodToString); }

bool LookupScriptExists(int32_t index) { return IsFilledSlot(index); }

ScriptFunction LookupScriptFunction(int32_t index)
{
    if (!IsFilledSlot(index)) return nullptr;
    CompiledScriptEntry* e = s_scripts[index]->m_compiledEntry;
    return e ? e->function : nullptr;
}

void FreeGlobalCodes()
{
    for (int32_t i = 0; i < s_globalCodeCount; ++i) delete s_globalCodes[i];
    MemoryManager::Free(s_globalCodes);
    s_globalCodes = nullptr;
    s_globalCodeCount = 0;
}

} // namespace

// ---------------------------------------------------------------------------
// CScript

CScript::CScript(const char* name) : m_name(name) {}

CScript::~CScript()
{
    delete m_code;
    MemoryManager::Free(m_sourceText);
    if (m_methodPrototype) GC_RemoveRoot(m_methodPrototype);
}

// Name and code index from the record; in a game with neither compiled code nor bytecode
// the second word is the offset of the source text, which is copied.
void CScript::LoadFromData(const uint8_t* record, const uint8_t* image)
{
    uint32_t nameOffset = ReadU32(record);
    m_name = nameOffset ? reinterpret_cast<const char*>(image + nameOffset) : nullptr;
    m_sourceStream = nullptr;
    delete m_code;
    m_code = nullptr;
    uint32_t second = ReadU32(record + 4);
    if (g_UseCompiledCode || g_GameHasCode) {
        m_codeIndex = static_cast<int32_t>(second);
    } else {
        MemoryManager::Free(m_sourceText);
        m_sourceText = second ? DuplicateString(reinterpret_cast<const char*>(image + second)) : nullptr;
    }
}

// With compiled code the script takes its entry of the compiled-script table; an index
// outside the installed table cannot be bound and fails. Otherwise a code object is made
// when the data file carries code.
bool CScript::Compile()
{
    if (g_UseCompiledCode) {
        int32_t index = m_codeIndex & 0x7FFFFFFF;
        if (!g_CompiledScriptTable || index >= g_CompiledFunctionCount) return false;
        m_compiledEntry = &g_CompiledScriptTable[index];
        return true;
    }
    if (!g_GameHasCode) return false;
    delete m_code;
    m_code = new CCode(m_codeIndex, 0);
    return true;
}

// ---------------------------------------------------------------------------
// The table

void Script_InstallLookups()
{
    g_FunctionLookups.scriptFind = &Script_Find;
    g_FunctionLookups.scriptExists = &LookupScriptExists;
    g_FunctionLookups.scriptFunction = &LookupScriptFunction;
}

void Script_Init()
{
    if (s_scripts || s_scriptNames) {
        g_ProcessConsole.Output("Script_Init called with Script_Main_number %d\n", s_scriptCount);
        DestroyTable();
    }
    Script_InstallLookups();
}

// Sizes the table to the chunk's slot count and fills every slot whose record offset is not
// zero. Scripts and names that the slots held before are destroyed; the slot count is cut
// to what the payload can hold.
bool ReadScriptsChunk(const uint8_t* payload, uint32_t length, const uint8_t* image)
{
    Script_InstallLookups();
    if (length < 4) return true;
    int32_t n = static_cast<int32_t>(ReadU32(payload));
    int32_t fits = static_cast<int32_t>((length - 4) / 4);
    if (n < 0) n = 0;
    if (n > fits) n = fits;

    for (int32_t i = n; i < s_scriptCount; ++i) DestroySlot(i);
    size_t bytes = sizeof(void*) * static_cast<size_t>(n > 0 ? n : 1);
    MemoryManager::ResizeInPlace(&s_scripts, bytes, __FILE__, __LINE__);
    MemoryManager::ResizeInPlace(&s_scriptNames, bytes, __FILE__, __LINE__);
    for (int32_t i = s_scriptCount; i < n; ++i) {
        s_scripts[i] = nullptr;
        s_scriptNames[i] = nullptr;
    }
    s_scriptCount = s_scriptCapacity = n;

    for (int32_t i = 0; i < n; ++i) {
        uint32_t recordOffset = ReadU32(payload + 4 + 4 * static_cast<size_t>(i));
        DestroySlot(i);
        if (!recordOffset) continue;
        auto* script = new CScript(nullptr);
        script->LoadFromData(image + recordOffset, image);
        s_scripts[i] = script;
        s_scriptNames[i] = DuplicateString(script->m_name);
    }
    return true;
}

// Prepares the scripts: the shared method prototype, every script bound to its compiled
// entry, the debugger's wait, the global initialisation codes run with the global object,
// and (with the object runtime on) the top-level bodies of bytecode scripts.
bool Script_Prepare(const int32_t* globalCodeIndices, int32_t globalCodeCount)
{
    if (!g_ScriptMethodPrototype) g_ScriptMethodPrototype = MakeSharedMethodPrototype();

    for (int32_t i = 0; i < s_scriptCount; ++i) {
        if (!s_scripts[i] || s_scripts[i]->Compile()) continue;
        const char* name = s_scriptNames[i] ? s_scriptNames[i] : "";
        const char* last = GetLastErrorText();
        std::vector<char> text(2 * (strlen(name) + strlen(last)) + 68);
        snprintf(text.data(), text.size(), "COMPILATION ERROR in Script: %s\n%s", name, last);
        ReportFatalErrorText(text.data());
        return false;
    }

    const ScriptDebuggerWait& wait = g_ScriptDebuggerWait;
    if (wait.waitRequested && wait.waitRequested()) {
        g_ProcessConsole.Output("Waiting for debugger to connect...\n");
        while (wait.poll && ((wait.waitRequested && wait.waitRequested()) || (wait.ready && !wait.ready())))
            wait.poll();
    }

    FreeGlobalCodes();
    if (globalCodeCount > 0 && globalCodeIndices) {
        s_globalCodes = static_cast<CCode**>(
            MemoryManager::Alloc(sizeof(CCode*) * static_cast<size_t>(globalCodeCount), __FILE__, __LINE__, true));
        for (int32_t i = 0; i < globalCodeCount; ++i) {
            auto* code = new CCode(globalCodeIndices[i], 0);
            s_globalCodes[s_globalCodeCount++] = code;
            RValue scratch = MakeUndefined();
            ExecuteCode(g_GlobalObject, g_GlobalObject, code, &scratch, 0);
            FreeValue(&scratch);
        }
    }

    if (g_JSRuntimeEnabled)
        for (int32_t i = 0; i < s_scriptCount; ++i) {
            CScript* s = s_scripts[i];
            if (!s || !s->m_code || !(s->m_code->m_bytecodeFlags & CODE_FLAG_TOP_LEVEL_BODY)) continue;
            RValue result = MakeUndefined();
            Script_Execute(i, g_GlobalObject, g_GlobalObject, 0, &result, nullptr);
            FreeValue(&result);
        }
    return true;
}

// Runs a script with the current script-argument pair set to this call's arguments. A
// compiled script gets pointers to the caller's values, which stay the caller's. The pair
// is restored on return; a script exception passes with the pair as this call set it.
bool Script_Execute(int32_t id, QPObjectBase* self, QPObjectBase* other, int32_t argc, RValue* result,
                    const ScriptArgumentArray* args)
{
    int32_t index = IndexOf(id);
    if (!IsFilledSlot(index)) return false;
    CScript* script = s_scripts[index];
    RValue* values = args ? args->values : nullptr;
    if (!values || argc < 0) argc = 0;

    RValue* savedArgs = g_ScriptArguments;
    int32_t savedCount = g_ScriptArgumentCount;
    g_ScriptArguments = values;
    g_ScriptArgumentCount = argc;

    bool answer = true;
    if (!script->m_code) {
        CompiledScriptEntry* entry = script->m_compiledEntry;
        if (entry && entry->function) {
            RValue* small[16];
            std::unique_ptr<RValue*[]> large;
            RValue** pointers = small;
            if (argc > 16) {
                large.reset(new RValue*[static_cast<size_t>(argc)]);
                pointers = large.get();
            }
            for (int32_t i = 0; i < argc; ++i) pointers[i] = &values[i];
            entry->function(self, other, result, argc, argc ? pointers : nullptr);
        } else {
            answer = false;   // never bound: nothing to run
        }
    } else {
        CCode* code = script->m_code;
        if (!code->m_compiledEntry && code->m_bytecode) {
            // A bytecode run answers true always, so the "In script" form of the
            // last-error text never arises here.
            ExecuteScriptCode(self, other, code, result, self != nullptr);
            for (int32_t i = 0; i < argc; ++i) FreeAndUndefine(&values[i]);
        }
    }

    g_ScriptArguments = savedArgs;
    g_ScriptArgumentCount = savedCount;
    return answer;
}

void Script_Free()
{
    g_ProcessConsole.Output("Script_Free called\n");
    DestroyTable();
    FreeGlobalCodes();
    g_ScriptMethodPrototype = nullptr;
}

// ---------------------------------------------------------------------------
// Lookups

int32_t Script_Count() { return s_scriptCount; }

CScript* Script_Get(int32_t index) { return index >= 0 && index < s_scriptCount ? s_scripts[index] : nullptr; }

bool Script_Exists(int32_t idOrIndex) { return IsFilledSlot(IndexOf(idOrIndex)); }

int32_t Script_Find(const char* name)
{
    if (!name) return -1;
    for (int32_t i = s_scriptCount - 1; i >= 0; --i)
        if (s_scripts[i] && s_scriptNames[i] && strcmp(s_scriptNames[i], name) == 0) return i;
    return -1;
}

int32_t Script_FindId(const char* name)
{
    if (!name) return -1;
    size_t prefixLength = strlen(SCRIPT_FUNCTION_PREFIX);
    for (int32_t i = s_scriptCount - 1; i >= 0; --i) {
        const char* slot = s_scriptNames[i];
        if (!s_scripts[i] || !slot) continue;
        if (strcmp(slot, name) == 0 ||
            (strncmp(slot, SCRIPT_FUNCTION_PREFIX, prefixLength) == 0 && strcmp(slot + prefixLength, name) == 0))
            return SCRIPT_ID_BASE + i;
    }
    return -1;
}

const char* Script_GetName(int32_t index)
{
    if (!IsFilledSlot(index) || !s_scriptNames[index]) return "<undefined>";
    return s_scriptNames[index];
}

const char* Script_GetNameNoPrefix(int32_t idOrIndex)
{
    int32_t index = IndexOf(idOrIndex);
    if (!IsFilledSlot(index) || !s_scriptNames[index]) return "<undefined>";
    const char* name = s_scriptNames[index];
    size_t prefixLength = strlen(SCRIPT_FUNCTION_PREFIX);
    return strncmp(name, SCRIPT_FUNCTION_PREFIX, prefixLength) == 0 ? name + prefixLength : name;
}

CScript* Script_FindByCodeIndex(int32_t codeIndex)
{
    for (int32_t i = 0; i < s_scriptCount; ++i)
        if (s_scripts[i] && s_scripts[i]->m_code && s_scripts[i]->m_code->m_codeIndex == codeIndex) return s_scripts[i];
    return nullptr;
}

CScript* Script_FindByFunction(ScriptFunction function)
{
    for (int32_t i = 0; i < s_scriptCount; ++i)
        if (s_scripts[i] && s_scripts[i]->m_compiledEntry && s_scripts[i]->m_compiledEntry->function == function)
            return s_scripts[i];
    return nullptr;
}
