// Linux file layer: save-area and bundle path mapping, whole-file reads and writes, the path whitelist.
#ifndef RUNNER_IO_FILES_H
#define RUNNER_IO_FILES_H

#include <cstdint>

class CIniFile;

// Size of the caller buffers that mapped paths are built into (at most 2,047 bytes + NUL).
constexpr int kMappedPathSize = 2048;

// One path allowed to be used unchanged; a prefix entry covers every path that starts with it.
struct PathWhitelistEntry {
    char* text;        // owned memory-manager copy
    int32_t prefix;
    PathWhitelistEntry* next;
};

// Singly linked, newest entry first; nothing removes entries.
struct PathWhitelist {
    PathWhitelistEntry* head = nullptr;
};

// The file system's whitelist: folders outside the save area and bundle that may be used.
extern PathWhitelist g_FileSystemWhitelist;

bool IsPathWhitelisted(const PathWhitelist* list, const char* path);
bool IsPrefixWhitelisted(const PathWhitelist* list, const char* path);
void AddPathWhitelistEntry(PathWhitelist* list, const char* path, bool prefix);

// The sandbox switch: when set (sandbox off), outside paths are used as given. Clear at start.
void SetFileSandboxOff(bool off);
bool IsFileSandboxOff();

// "assets/": the bundle folder beside the executable, relative to the working directory.
const char* GetBundlePrefix();
// The per-user save folder "$HOME/.config/<game name>//", created and cached on first use;
// "" (nothing cached) while HOME or the game name is missing.
const char* GetSaveAreaPrefix();
// The game's name for the save folder; drops the cached prefix.
void SetSaveAreaGameName(const char* name);
// The working-directory text scripts prefix their file names with ("assets/").
void SetWorkingDirectoryText(const char* text);
const char* GetWorkingDirectoryText();

// Map a game file name into the save area or the bundle, into out (kMappedPathSize bytes).
// A null name gives an empty path and -1; otherwise 0. The three-argument forms take an
// unused size, as some callers pass one.
int MakeSaveAreaPath(char* out, const char* name);
int MakeBundlePath(char* out, const char* name);
inline int MakeSaveAreaPath(char* out, int /*unusedSize*/, const char* name) { return MakeSaveAreaPath(out, name); }
inline int MakeBundlePath(char* out, int /*unusedFlag*/, const char* name) { return MakeBundlePath(out, name); }

// A whole file as a new memory-manager block with one extra NUL byte; the length (without
// the NUL) goes to outSize when given. Null when the file cannot be opened, is a folder or
// holds 2 GiB or more.
char* ReadWholeFile(const char* path, int32_t* outSize);
char* ReadSaveAreaFile(const char* name, int32_t* outSize);
char* ReadBundleFile(const char* name, int32_t* outSize);
// Writes a whole file into the save area, making its folders; false when it cannot be opened.
bool WriteSaveAreaFile(const char* name, const void* data, int32_t length);
// Whether the mapped path exists (a folder counts).
bool SaveAreaFileExists(const char* name);
bool BundleFileExists(const char* name);
bool DeleteSaveAreaFile(const char* name);

// Platform options from options.ini: none on Linux.
void PlatformReadOptions(CIniFile* options);

#endif
