// Writes game data files: the FORM container with GEN8, OPTN, STRG, SCPT, GLOB and OBJT chunks.
#ifndef RUNNER_TOOLS_DATAFILE_DATAFILEWRITER_H
#define RUNNER_TOOLS_DATAFILE_DATAFILEWRITER_H

#include "Files/Code/Code_CodeObject.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace datafile {

// General header fields (written in the version-14 layout unless version says otherwise).
struct HeaderSpec {
    uint8_t debugOff = 0;
    uint8_t version = 14;
    std::string configName = "Default";
    int32_t lastInstanceId = 100000;
    int32_t lastTileId = 10000000;
    int32_t gameId = 0;
    uint8_t guid[16] = {};
    std::string gameName = "game";
    int32_t majorVersion = 2;
    int32_t windowWidth = 1024;
    int32_t windowHeight = 768;
    uint32_t optionFlags = 0;
    std::string displayName;             // empty: none
    int64_t value104 = 0;
    int64_t value112 = 0;
    int32_t steamAppId = 0;
    int32_t debuggerPort = 0;
    std::vector<int32_t> roomOrder;
    float gameSpeed = 60.0f;
};

// Options chunk, layout 2. The flag defaults match the runner's option defaults.
struct OptionsSpec {
    uint64_t flags = (1ull << 4) | (0x3Full << 9) | (1ull << 16) | (1ull << 18);
    int32_t numberA = 100;
    uint32_t windowColour = 0xFFFFFF;
    int32_t numbers[5] = {};             // numbers B to F
    std::string nameText;                // empty: none
    int32_t numberG = 1;
    std::vector<std::pair<std::string, std::string>> pairs;
};

// A script bound to a compiled function; the name defaults to the function's.
struct ScriptSpec {
    std::string function;
    std::string name;
};

struct EventSpec {
    int32_t type;
    int32_t subtype;
    std::string function;                // compiled function of the event's code
};

struct ObjectSpec {
    std::string name;
    int32_t sprite = -1;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    std::vector<EventSpec> events;
};

// Collects the game's parts, then lays out the file. Code indices are positions in the
// compiled-script table, found by function name.
class DataFileWriter {
public:
    DataFileWriter(const CompiledScriptEntry* table, int32_t count) : m_table(table), m_count(count) {}

    HeaderSpec& Header() { return m_header; }
    OptionsSpec& Options() { return m_options; }
    void AddScript(ScriptSpec script) { m_scripts.push_back(std::move(script)); }
    // A global initialisation script, run at preparation in the order added.
    void AddGlobalScript(std::string function) { m_globals.push_back(std::move(function)); }
    void AddObject(ObjectSpec object) { m_objects.push_back(std::move(object)); }

    // The position of a compiled function in the table; -1 when absent.
    int32_t CodeIndexOf(const std::string& function) const;
    // Lays out the whole file; false (with the reason) when a function name is not in the table.
    bool Build(std::vector<uint8_t>* out, std::string* error) const;
    bool WriteFile(const char* path, std::string* error) const;

private:
    const CompiledScriptEntry* m_table;
    int32_t m_count;
    HeaderSpec m_header;
    OptionsSpec m_options;
    std::vector<ScriptSpec> m_scripts;
    std::vector<std::string> m_globals;
    std::vector<ObjectSpec> m_objects;
};

} // namespace datafile

#endif
