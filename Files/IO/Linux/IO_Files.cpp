// Linux file layer: save-area and bundle path mapping, whole-file reads and writes, the path whitelist.
#include "Files/IO/Linux/IO_Files.h"

#include "Files/Support/Linux/Support_FileM.h"
#include "Files/Support/Support_Utf8.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

PathWhitelist g_FileSystemWhitelist;

namespace {

bool s_sandboxOff = false;
std::string s_gameName;
std::string s_workingDirectory = "assets/";
char* s_saveAreaPrefix = nullptr;

constexpr size_t kReadBufferSize = 32768;

bool StartsWith(const char* s, const char* prefix)
{
    size_t n = strlen(prefix);
    return n > 0 && strncmp(s, prefix, n) == 0;
}

// Builds a mapped path in out: prefix, then tail (lower-cased code point by code point when
// asked: only A-Z change), then every '\' turned into '/'. Stops at kMappedPathSize - 1 bytes.
void BuildMappedPath(char* out, const char* prefix, const char* tail, bool lower)
{
    char* w = out;
    char* const end = out + kMappedPathSize - 1;
    for (const char* p = prefix; *p && w < end; ++p) *w++ = *p;
    if (lower) {
        const char* p = tail;
        while (*p) {
            uint32_t c = DecodeUtf8Char(&p);
            if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
            if (Utf8CharSize(c) > end - w) break;
            EncodeUtf8Char(&w, c);
        }
    } else {
        for (const char* p = tail; *p && w < end; ++p) *w++ = *p;
    }
    *w = '\0';

    char* p = out;
    while (*p) {
        char* start = p;
        const char* next = p;
        uint32_t c = DecodeUtf8Char(&next);
        if (c == '\\' && next - start == 1) *start = '/';
        p = start + (next - start);
    }
}

// Entry matches: a prefix entry by its first n code points, another entry by the whole path.
bool EntryMatches(const PathWhitelistEntry* e, const char* path)
{
    if (e->prefix) return Utf8CompareN(path, e->text, Utf8Length(e->text)) == 0;
    return Utf8Compare(path, e->text) == 0;
}

bool PathExists(const char* path)
{
    struct stat st {};
    return *path && stat(path, &st) == 0;
}

} // namespace

bool IsPathWhitelisted(const PathWhitelist* list, const char* path)
{
    if (!list || !path) return false;
    for (const PathWhitelistEntry* e = list->head; e; e = e->next) {
        if (EntryMatches(e, path)) return true;
    }
    return false;
}

bool IsPrefixWhitelisted(const PathWhitelist* list, const char* path)
{
    if (!list || !path) return false;
    for (const PathWhitelistEntry* e = list->head; e; e = e->next) {
        if (e->prefix && EntryMatches(e, path)) return true;
    }
    return false;
}

void AddPathWhitelistEntry(PathWhitelist* list, const char* path, bool prefix)
{
    if (!list || !path) return;
    auto* e = static_cast<PathWhitelistEntry*>(MEM_ALLOC_CLEAR(sizeof(PathWhitelistEntry)));
    size_t n = strlen(path);
    e->text = static_cast<char*>(MEM_ALLOC_CLEAR(n + 1));
    memcpy(e->text, path, n);
    e->prefix = prefix ? 1 : 0;
    e->next = list->head;
    list->head = e;
}

void SetFileSandboxOff(bool off) { s_sandboxOff = off; }

bool IsFileSandboxOff() { return s_sandboxOff; }

const char* GetBundlePrefix() { return "assets/"; }

// Built on first use from HOME and the game's name; while either is missing the answer is
// "" and nothing is cached, so a later call tries again.
const char* GetSaveAreaPrefix()
{
    if (s_saveAreaPrefix) return s_saveAreaPrefix;
    const char* home = getenv("HOME");
    if (!home || s_gameName.empty()) return "";
    size_t size = strlen(home) + s_gameName.size() + 35;
    char* prefix = static_cast<char*>(MEM_ALLOC_CLEAR(size));
    snprintf(prefix, size, "%s/.config/%s//", home, s_gameName.c_str());
    // CreateDirectoryTree trims the caller's buffer, so it works on a copy.
    char* dir = static_cast<char*>(MEM_ALLOC_CLEAR(size));
    memcpy(dir, prefix, strlen(prefix));
    CreateDirectoryTree(dir);
    MEM_FREE(dir);
    g_ProcessConsole.Output("SavePrePend %s \n", prefix);
    s_saveAreaPrefix = prefix;
    return s_saveAreaPrefix;
}

void SetSaveAreaGameName(const char* name)
{
    s_gameName = name ? name : "";
    MEM_FREE(s_saveAreaPrefix);
    s_saveAreaPrefix = nullptr;
}

void SetWorkingDirectoryText(const char* text) { s_workingDirectory = text ? text : ""; }

const char* GetWorkingDirectoryText() { return s_workingDirectory.c_str(); }

// The first rule that applies: a working-directory or save-area prefix is replaced by the
// save area and the rest lower-cased; a whitelisted name, or any name with the sandbox off,
// is used as given; anything else (absolute names too) goes inside the save area.
int MakeSaveAreaPath(char* out, const char* name)
{
    if (!name) {
        out[0] = '\0';
        return -1;
    }
    const char* prefix = GetSaveAreaPrefix();
    const char* workingDirectory = GetWorkingDirectoryText();
    if (StartsWith(name, workingDirectory)) {
        BuildMappedPath(out, prefix, name + strlen(workingDirectory), true);
    } else if (StartsWith(name, prefix)) {
        BuildMappedPath(out, prefix, name + strlen(prefix), true);
    } else if (s_sandboxOff || IsPathWhitelisted(&g_FileSystemWhitelist, name)) {
        BuildMappedPath(out, "", name, false);
    } else {
        BuildMappedPath(out, prefix, name, true);
    }
    return 0;
}

int MakeBundlePath(char* out, const char* name)
{
    if (!name) {
        out[0] = '\0';
        return -1;
    }
    const char* workingDirectory = GetWorkingDirectoryText();
    if (StartsWith(name, workingDirectory)) name += strlen(workingDirectory);
    BuildMappedPath(out, GetBundlePrefix(), name, true);
    return 0;
}

// Reads in a loop until the whole size is in; a short read is noted on standard output and
// the block answered as far as it got (the rest stays zero).
char* ReadWholeFile(const char* path, int32_t* outSize)
{
    if (!path) return nullptr;
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        fclose(f);
        return nullptr;
    }
    char* ioBuffer = static_cast<char*>(MEM_ALLOC(kReadBufferSize));
    if (ioBuffer) setvbuf(f, ioBuffer, _IOFBF, kReadBufferSize);
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size < 0 || size >= INT32_MAX || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        MEM_FREE(ioBuffer);
        return nullptr;
    }
    char* data = static_cast<char*>(MEM_ALLOC_CLEAR(static_cast<size_t>(size) + 1));
    if (!data) {
        fclose(f);
        MEM_FREE(ioBuffer);
        return nullptr;
    }
    size_t done = 0;
    while (done < static_cast<size_t>(size)) {
        size_t want = static_cast<size_t>(size) - done;
        size_t got = fread(data + done, 1, want, f);
        if (got < want) printf("read underflow detected");
        if (got == 0) break;
        done += got;
    }
    data[size] = '\0';
    fclose(f);
    MEM_FREE(ioBuffer);
    if (outSize) *outSize = static_cast<int32_t>(size);
    return data;
}

char* ReadSaveAreaFile(const char* name, int32_t* outSize)
{
    char path[kMappedPathSize];
    MakeSaveAreaPath(path, name);
    return *path ? ReadWholeFile(path, outSize) : nullptr;
}

char* ReadBundleFile(const char* name, int32_t* outSize)
{
    char path[kMappedPathSize];
    MakeBundlePath(path, name);
    return *path ? ReadWholeFile(path, outSize) : nullptr;
}

bool WriteSaveAreaFile(const char* name, const void* data, int32_t length)
{
    char path[kMappedPathSize];
    MakeSaveAreaPath(path, name);
    if (!*path) return false;
    CreateDirectoryForFile(path);
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    const char* bytes = static_cast<const char*>(data);
    size_t total = (bytes && length > 0) ? static_cast<size_t>(length) : 0;
    size_t done = 0;
    while (done < total) {
        size_t put = fwrite(bytes + done, 1, total - done, f);
        if (put == 0) break;
        done += put;
    }
    fclose(f);
    return true;
}

bool SaveAreaFileExists(const char* name)
{
    char path[kMappedPathSize];
    MakeSaveAreaPath(path, name);
    return PathExists(path);
}

bool BundleFileExists(const char* name)
{
    char path[kMappedPathSize];
    MakeBundlePath(path, name);
    return PathExists(path);
}

bool DeleteSaveAreaFile(const char* name)
{
    char path[kMappedPathSize];
    MakeSaveAreaPath(path, name);
    return *path && unlink(path) == 0;
}

void PlatformReadOptions(CIniFile* /*options*/) {}
