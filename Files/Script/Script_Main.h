// Script resources: CScript, the script table read from the SCPT chunk, preparation and calls.
#ifndef RUNNER_SCRIPT_SCRIPT_MAIN_H
#define RUNNER_SCRIPT_SCRIPT_MAIN_H

#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Object.h"

#include <cstdint>

class CMemoryStream;

// Prefix of the names of script functions.
constexpr const char* SCRIPT_FUNCTION_PREFIX = "ksl_Script_";

// One script: bound to its compiled entry at preparation, or holding a code object.
class CScript {
public:
    explicit CScript(const char* name);
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Fills the script from its SCPT record (image: the data file image).
    void LoadFromData(const uint8_t* record, const uint8_t* image);
    // Binds the script to its compiled entry (or makes its code object); false when it cannot.
    bool Compile();
    CCode* GetCode() const { return m_code; }

    // ---- fields, in record order
    CMemoryStream* m_sourceStream = nullptr;
    CCode* m_code = nullptr;
    CompiledScriptEntry* m_compiledEntry = nullptr;
    QPObjectBase* m_methodPrototype = nullptr;
    int32_t m_codeIndex = 0;          // position in the compiled-script table
    char* m_sourceText = nullptr;     // copy of the source, in a game without code only
    const char* m_name = nullptr;     // inside the data file image
    int32_t m_reserved = 0;
};

// The arguments of Script_Execute: the second field points to the contiguous values.
struct ScriptArgumentArray {
    int32_t length;
    RValue* values;
};

// The shared "[[Method]]" prototype whose "toString" gives method text; made by Script_Prepare.
extern QPObjectBase* g_ScriptMethodPrototype;

// The debugger link's wait at preparation; members stay null while there is no link.
struct ScriptDebuggerWait {
    bool (*waitRequested)();   // the link asked the runner to wait
    bool (*ready)();           // the link reports itself ready
    void (*poll)();            // one poll of the link
};
extern ScriptDebuggerWait g_ScriptDebuggerWait;

// Empties the script table (start of every load) and installs the script lookups.
void Script_Init();
// Reads the SCPT chunk payload; offsets are absolute in the data file image.
bool ReadScriptsChunk(const uint8_t* payload, uint32_t length, const uint8_t* image);
// Binds every script and runs the global initialisation codes (the GLOB list) in order.
bool Script_Prepare(const int32_t* globalCodeIndices, int32_t globalCodeCount);
// Runs a script by index or id (100000 + index) with contiguous arguments (args may be null).
bool Script_Execute(int32_t id, QPObjectBase* self, QPObjectBase* other, int32_t argc, RValue* result,
                    const ScriptArgumentArray* args);
// Destroys every script, the table and the global initialisation code objects (game end).
void Script_Free();

// Makes the function-id lookups of the built-in registry answer from the script table.
void Script_InstallLookups();

// ---- lookups over the current table
int32_t Script_Count();
CScript* Script_Get(int32_t index);
bool Script_Exists(int32_t idOrIndex);
int32_t Script_Find(const char* name);
int32_t Script_FindId(const char* name);
const char* Script_GetName(int32_t index);
const char* Script_GetNameNoPrefix(int32_t idOrIndex);
CScript* Script_FindByCodeIndex(int32_t codeIndex);
CScript* Script_FindByFunction(ScriptFunction function);

#endif
