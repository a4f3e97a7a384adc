// The compiled-code link, code objects that run compiled entries, and the binding by name.
#ifndef RUNNER_CODE_CODEOBJECT_H
#define RUNNER_CODE_CODEOBJECT_H

#include "Files/Code/Code_ErrorReport.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/RValue.h"

#include <cstdint>

// Bytecode buffers of interpreted code; never built from the data file here.
class VMBuffer;

// A name of the game's static tables and the id the runner binds to it.
struct NameIdEntry {
    const char* name;
    int32_t id;
};

// One compiled function of the game: its name, its native code and its id slot (or null).
struct CompiledScriptEntry {
    const char* name;
    ScriptFunction function;
    NameIdEntry* idSlot;
};

// What the compiled game hands over at start-up (filled by InitCompiledCodeLink).
struct CompiledCodeLink {
    const uint8_t* dataImage;          // in-memory data file; null: the runner reads it
    int32_t dataSize;                  // read only when dataImage is set
    int32_t globalNameCount;           // leading names of variableNames that are globals
    int32_t instanceNameCount;         // leading names of variableNames that are instance variables
    int32_t compiledFunctionCount;     // entries of compiledScripts
    NameIdEntry** variableNames;       // null-terminated VariableNameTable
    NameIdEntry** functionRefs;        // null-terminated FunctionRefTable
    CompiledScriptEntry* compiledScripts;   // the CompiledScriptTable
    StackTraceFrame** stackTraceChain;      // address of the variable holding the chain head
};

// The game's filler of the link record; installed by whatever links the game in.
using InitCompiledCodeLinkFn = void (*)(CompiledCodeLink* link);

// ---- process-wide state of the link
extern CompiledCodeLink* g_CompiledCodeLink;
extern CompiledScriptEntry* g_CompiledScriptTable;
extern int32_t g_CompiledFunctionCount;
extern StackTraceFrame** g_StackTraceChain;

// Code execution switch: off with -oldexec; while off no code object runs anything.
extern bool g_CodeExecutionEnabled;
// Compiled-code flag: on, code objects bind to compiled entries (never changed here).
extern bool g_UseCompiledCode;
// Game-has-code flag: the data file carries bytecode (a CODE chunk); set by the loader.
extern bool g_GameHasCode;

// The current script-argument pair (contiguous values and count), set around script calls
// and read by the interpreter and the argument built-ins.
extern RValue* g_ScriptArguments;
extern int32_t g_ScriptArgumentCount;

// Runs bytecode of a code object; installed by the interpreter, null until it exists.
class CCode;
using BytecodeRunner = bool (*)(CCode* code, QPObjectBase* self, QPObjectBase* other, RValue* result,
                                int32_t argc, RValue* args);
extern BytecodeRunner g_BytecodeRunner;

// Keeps the record and takes the compiled table, its count and the chain address from it.
void InstallCompiledCodeLink(CompiledCodeLink* link);
// Forgets the installed link (tests and game end).
void ResetCompiledCodeLink();

// Table building at the start of loading: variable tables, names, built-in ids, global object.
void BuildVariableTablesFromLink(CompiledCodeLink* link);
// Binding by name at the end of loading: variable ids, function ids, compiled id slots.
void BindCompiledCodeLink(CompiledCodeLink* link);

// A code object: stands for one entry of the compiled-script table (kinds 1 and 2), or a
// constant value (kind 3). Every live code object that is not detached is on one list.
class CCode {
public:
    CCode(int32_t codeIndex, int32_t kindArg);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    // Runs the code for self and other; answers true always.
    bool Execute(QPObjectBase* self, QPObjectBase* other, RValue* result, int32_t flag);
    const char* GetText() const { return m_text; }
    // The code's "[[Method]]" prototype, made on first use.
    QPObjectBase* GetMethodPrototype();

    // ---- fields, in record order
    CCode* m_next = nullptr;
    int32_t m_kind = 0;
    uint8_t m_compiled = 0;
    const char* m_text = nullptr;
    RValue m_constant;
    VMBuffer* m_bytecode = nullptr;
    VMBuffer* m_debugLines = nullptr;
    const char* m_textCopy = nullptr;
    const char* m_name = nullptr;
    int32_t m_codeIndex = 0;
    CompiledScriptEntry* m_compiledEntry = nullptr;
    uint8_t m_detached = 0;
    int32_t m_argumentCount = 0;
    int32_t m_localCount = 0;
    int32_t m_bytecodeFlags = 0;
    QPObjectBase* m_methodPrototype = nullptr;
};

// The list of all code objects.
extern CCode* g_CodeObjectHead;
extern int32_t g_CodeObjectCount;

// Entry of object events, room and instance creation code and global initialisation code.
bool ExecuteCode(QPObjectBase* self, QPObjectBase* other, CCode* code, RValue* result, int32_t flag);
// Entry of Script_Execute.
bool ExecuteScriptCode(QPObjectBase* self, QPObjectBase* other, CCode* code, RValue* result, int32_t flag);

// A new "[[Method]]" prototype, rooted and kept nowhere else.
// toString: the prototype's native "toString" (null: the struct text of method prototypes).
QPObjectBase* CreateMethodPrototype(ScriptFunction toString = nullptr);
// End-of-game hook of this module; does nothing.
void Code_Free();

// ---- the code-object table of rooms and instance creation code
// Appends a new code object (null for index -1) and answers its table index.
int32_t AddCodeObject(int32_t codeIndex, int32_t kind);
// Entry i of the table; null outside it.
CCode* GetCodeObject(int32_t i);
// Code entries the data file loader records; the table's first capacity.
extern int32_t g_CodeEntryCount;
// Destroys every code object of the table and empties it.
void FreeCodeObjectTable();

#endif
