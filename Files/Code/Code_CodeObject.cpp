// Code objects, the compiled-code link globals, the name binding and the code-object table.
#include "Files/Code/Code_CodeObject.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_ValueText.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

CompiledCodeLink* g_CompiledCodeLink = nullptr;
CompiledScriptEntry* g_CompiledScriptTable = nullptr;
int32_t g_CompiledFunctionCount = 0;
StackTraceFrame** g_StackTraceChain = nullptr;

bool g_CodeExecutionEnabled = true;
bool g_UseCompiledCode = true;
bool g_GameHasCode = false;

RValue* g_ScriptArguments = nullptr;
int32_t g_ScriptArgumentCount = 0;

BytecodeRunner g_BytecodeRunner = nullptr;

CCode* g_CodeObjectHead = nullptr;
int32_t g_CodeObjectCount = 0;

int32_t g_CodeEntryCount = 0;

namespace {

// Name capacities kept from one load to the next when the link gives none.
int32_t s_globalNameCapacity = 0;
int32_t s_instanceNameCapacity = 0;

// The code-object table of rooms and instance creation code.
CCode** s_codeTable = nullptr;
int32_t s_codeTableCount = 0;
int32_t s_codeTableCapacity = 0;

// "toString" of code method prototypes: the struct listing of the object.
RValue* MethodPrototypeToString(QPObjectBase* self, QPObjectBase* other, RValue* result, int, RValue**)
{
    EngineObjectToString(result, self, other, 0, nullptr);
    return result;
}

// Number of entries of a null-terminated name table.
int32_t NameTableLength(NameIdEntry** table)
{
    int32_t n = 0;
    if (table)
        while (table[n]) ++n;
    return n;
}

} // namespace

// ---------------------------------------------------------------------------
// The link

void InstallCompiledCodeLink(CompiledCodeLink* link)
{
    g_CompiledCodeLink = link;
    g_CompiledScriptTable = link ? link->compiledScripts : nullptr;
    g_CompiledFunctionCount = link ? link->compiledFunctionCount : 0;
    g_StackTraceChain = link ? link->stackTraceChain : nullptr;
}

void ResetCompiledCodeLink() { InstallCompiledCodeLink(nullptr); }

// Builds the variable tables from the link before any chunk is read: the game's instance
// names take ids 100000 + position, its global names enter the global-name list, the
// undeclared names get their built-in index, and the global object is made.
void BuildVariableTablesFromLink(CompiledCodeLink* link)
{
    if (!link) return;
    if (!g_GlobalObject && link->globalNameCount > 0) s_globalNameCapacity = link->globalNameCount;
    if (link->instanceNameCount > 0) s_instanceNameCapacity = link->instanceNameCount;

    InitVariableTables(s_globalNameCapacity, s_instanceNameCapacity, 0);

    // The counts never reach past the table's null end.
    int32_t length = NameTableLength(link->variableNames);
    int32_t instanceCount = std::min(link->instanceNameCount, length);
    int32_t globalCount = std::min(link->globalNameCount, length);
    for (int32_t i = 0; i < instanceCount; ++i) RegisterVariableName(link->variableNames[i]->name, VARIABLE_KIND_INSTANCE, i);
    for (int32_t i = 0; i < globalCount; ++i) AddGlobalVariableName(link->variableNames[i]->name);
    for (int32_t i = 0; i < length; ++i) {
        NameIdEntry* e = link->variableNames[i];
        if (e->id == -1) e->id = Variable_FindBuiltin(e->name);
    }

    if (!g_GlobalObject) GC_CreateRoots(std::max(link->globalNameCount, link->instanceNameCount));
}

// Binds the game's names once, after the last chunk: every variable name to its id, every
// function reference to its function id, and every id slot of a script function to the
// script's id. Only a positive function id replaces an id slot, so every other compiled
// entry keeps 100000 + its position.
void BindCompiledCodeLink(CompiledCodeLink* link)
{
    if (!link) return;
    if (NameIdEntry** t = link->variableNames)
        for (; *t; ++t) (*t)->id = FindOrAddVariableId((*t)->name);
    if (NameIdEntry** t = link->functionRefs)
        for (; *t; ++t) {
            int32_t id = -1;
            FindFunctionId((*t)->name, &id);
            (*t)->id = id;
        }
    if (CompiledScriptEntry* table = link->compiledScripts)
        for (int32_t i = 0; i < link->compiledFunctionCount; ++i) {
            CompiledScriptEntry& e = table[i];
            if (!e.idSlot) continue;
            int32_t id = -1;
            FindFunctionId(e.name, &id);
            if (id > 0) e.idSlot->id = id;
        }
}

// ---------------------------------------------------------------------------
// Code objects

// Binds to the compiled entry at the index (top bit cleared) and goes on the list. An index
// outside the installed table leaves the code object without an entry.
CCode::CCode(int32_t codeIndex, int32_t kindArg)
{
    m_constant = MakeUndefined();
    m_codeIndex = codeIndex & 0x7FFFFFFF;
    if (g_UseCompiledCode) {
        m_text = "";
        if (g_CompiledScriptTable && m_codeIndex < g_CompiledFunctionCount) {
            m_compiledEntry = &g_CompiledScriptTable[m_codeIndex];
            m_name = m_compiledEntry->name;
        }
    }
    m_compiled = 1;
    m_kind = kindArg + 1;
    m_textCopy = m_text;
    m_next = g_CodeObjectHead;
    g_CodeObjectHead = this;
    ++g_CodeObjectCount;
}

// Leaves the list (unless detached), drops the constant and lets the method prototype go.
CCode::~CCode()
{
    if (!m_detached) {
        for (CCode** p = &g_CodeObjectHead; *p; p = &(*p)->m_next)
            if (*p == this) {
                *p = m_next;
                --g_CodeObjectCount;
                break;
            }
    }
    FreeValue(&m_constant);
    SetUndefinedRaw(&m_constant);
    if (m_methodPrototype) GC_RemoveRoot(m_methodPrototype);
    m_methodPrototype = nullptr;
}

// Runs the compiled entry, the bytecode (through the interpreter, once there is one) or
// hands out the constant. Nothing runs while code execution is switched off.
bool CCode::Execute(QPObjectBase* self, QPObjectBase* other, RValue* result, int32_t /*flag*/)
{
    if (!g_CodeExecutionEnabled) return true;
    g_SuppressedErrorRaised = false;
    if (m_kind == 1 || m_kind == 2) {
        if (m_compiledEntry) {
            if (m_compiledEntry->function) m_compiledEntry->function(self, other, result, 0, nullptr);
        } else if (m_bytecode && g_BytecodeRunner) {
            g_BytecodeRunner(this, self, other, result, g_ScriptArgumentCount, g_ScriptArguments);
        }
    } else if (m_kind == 3) {
        FreeValue(result);
        CopyValue(result, &m_constant);
    }
    return true;
}

QPObjectBase* CCode::GetMethodPrototype()
{
    if (!m_methodPrototype) m_methodPrototype = CreateMethodPrototype();
    return m_methodPrototype;
}

bool ExecuteCode(QPObjectBase* self, QPObjectBase* other, CCode* code, RValue* result, int32_t flag)
{
    if (code) code->Execute(self, other, result, flag);
    return true;
}

bool ExecuteScriptCode(QPObjectBase* self, QPObjectBase* other, CCode* code, RValue* result, int32_t flag)
{
    if (code) code->Execute(self, other, result, flag);
    return true;
}

// A struct without prototype, class "[[Method]]", extensible, with a native "toString"
// and the default named-property reader, kept alive as a collector root.
QPObjectBase* CreateMethodPrototype(ScriptFunction toStringFunction)
{
    RValue holder = MakeUndefined();
    CreateStruct(&holder);
    QPObjectBase* prototype = holder.obj;
    prototype->m_prototype = nullptr;
    prototype->m_className = "[[Method]]";
    prototype->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    RValue toString = MakeUndefined();
    CreateMethod(&toString, toStringFunction ? toStringFunction : &MethodPrototypeToString, nullptr);
    prototype->AddValueProperty("toString", &toString, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    prototype->m_getHook = &JS_GetProperty;
    GC_AddRoot(prototype);
    return prototype;
}

void Code_Free() {}

// ---------------------------------------------------------------------------
// The code-object table

// Appends a code object (null for index -1, or when no code can be made at all) and answers
// its position. The table grows by half; an empty one starts at the loader's entry count.
int32_t AddCodeObject(int32_t codeIndex, int32_t kind)
{
    if (s_codeTableCount == s_codeTableCapacity) {
        int32_t grown = s_codeTableCapacity ? (3 * s_codeTableCapacity + 1) / 2 : g_CodeEntryCount;
        if (grown <= s_codeTableCount) grown = s_codeTableCount + 1;
        MemoryManager::ResizeInPlace(&s_codeTable, sizeof(CCode*) * static_cast<size_t>(grown), __FILE__, __LINE__);
        s_codeTableCapacity = grown;
    }
    CCode* code = nullptr;
    if (codeIndex != -1 && (g_UseCompiledCode || g_GameHasCode)) code = new CCode(codeIndex, kind);
    s_codeTable[s_codeTableCount] = code;
    return s_codeTableCount++;
}

CCode* GetCodeObject(int32_t i) { return i >= 0 && i < s_codeTableCount ? s_codeTable[i] : nullptr; }

void FreeCodeObjectTable()
{
    for (int32_t i = 0; i < s_codeTableCount; ++i) delete s_codeTable[i];
    MemoryManager::Free(s_codeTable);
    s_codeTable = nullptr;
    s_codeTableCount = s_codeTableCapacity = 0;
}
