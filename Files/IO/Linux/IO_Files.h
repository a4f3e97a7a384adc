// Linux file layer: save-area and bundle path mapping, whole-file reads and writes, the path whitelist, buffered files.
#ifndef RUNNER_IO_FILES_H
#define RUNNER_IO_FILES_H

#include <cstdint>

class CIniFile;
class IBuffer;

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
// A null name gives an empty path and -1; otherwise 0. A name with a ".." part that would
// lead out of the save area or the bundle is refused the same way (empty path, -1), so
// every operation treats it as a missing file; names used as given (sandbox off, exact
// whitelist entries) are not checked. The three-argument forms take an unused size, as some
// callers pass one.
int MakeSaveAreaPath(char* out, const char* name);
int MakeBundlePath(char* out, const char* name);
inline int MakeSaveAreaPath(char* out, int /*unusedSize*/, const char* name) { return MakeSaveAreaPath(out, name); }
inline int MakeBundlePath(char* out, int /*unusedFlag*/, const char* name) { return MakeBundlePath(out, name); }

// A whole file as a new memory-manager block with one extra NUL byte; the length (without
// the NUL) goes to outSize when given. Null when the file cannot be opened, is a folder,
// holds 2 GiB or more, or gives fewer bytes than its size (noted on standard output).
char* ReadWholeFile(const char* path, int32_t* outSize);
char* ReadSaveAreaFile(const char* name, int32_t* outSize);
char* ReadBundleFile(const char* name, int32_t* outSize);
// Writes a whole file into the save area, making its folders; false when it cannot be
// opened or not every byte reached the file.
bool WriteSaveAreaFile(const char* name, const void* data, int32_t length);
// Whether the mapped path exists (a folder counts).
bool SaveAreaFileExists(const char* name);
bool BundleFileExists(const char* name);
bool DeleteSaveAreaFile(const char* name);

// A file held entirely in memory: read whole at open, written back whole at close.
class CBufferedFile {
public:
    IBuffer* m_buffer = nullptr;  // grow buffer, alignment 1; position and sizes are its own
    bool m_text = false;          // the open mode held 't'
    char* m_writeName = nullptr;  // memory-manager copy of the name; null when not writing
    bool m_writeBack = false;
};

// Mode letters 't', 'r', 'w', 'a' and '+' anywhere in mode. 'r' or 'a' read the bundle copy,
// else the save-area copy; 'w', 'a' or '+' make the handle write back into the save area at
// close ('a' starts at the end). Null for a read-only open of a missing file.
CBufferedFile* BufferedFileOpen(const char* name, const char* mode);
// Writes back the bytes up to the used size when writing, then frees the handle. False when
// that write failed (the handle is freed all the same).
bool BufferedFileClose(CBufferedFile* file);
int32_t BufferedFileTell(CBufferedFile* file);
// Origins 0 start, 1 relative, 2 end; others leave the position. Answers the position.
int32_t BufferedFileSeek(CBufferedFile* file, int32_t offset, int32_t origin);
bool BufferedFileEof(CBufferedFile* file);
// At the end, or on a CR or LF byte (the position stays).
bool BufferedFileEoln(CBufferedFile* file);
// The next byte as a signed 8-bit value; -1 at the end, where the position still moves on.
int32_t BufferedFileGetc(CBufferedFile* file);
// Skips white space, then reads a number as strtod does; answers the characters it used.
int32_t BufferedFileReadReal(CBufferedFile* file, double* out);
// As fread and fwrite: answer the whole elements moved.
int32_t BufferedFileRead(void* data, int32_t size, int32_t count, CBufferedFile* file);
int32_t BufferedFileWrite(const void* data, int32_t size, int32_t count, CBufferedFile* file);
// Writes text with every LF not after a CR turned into CR LF; answers the bytes written.
int32_t BufferedFileWriteText(CBufferedFile* file, const char* text);

// Platform options from options.ini: none on Linux.
void PlatformReadOptions(CIniFile* options);

#endif
