// Linux file layer: save-area and bundle path mapping, whole-file reads and writes, the path whitelist, buffered files.
#include "Files/IO/Linux/IO_Files.h"

#include "Files/Buffer/IBuffer.h"

#include "Files/Support/Linux/Support_FileM.h"
#include "Files/Support/Support_Utf8.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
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

// True when a '/'-separated part of path is "..": the path could climb out of its folder.
bool HasParentPart(const char* path)
{
    const char* p = path;
    while (*p) {
        const char* end = strchr(p, '/');
        size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.') return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

// The name matches an exact (non-prefix) whitelist entry.
bool IsExactlyWhitelisted(const PathWhitelist* list, const char* path)
{
    for (const PathWhitelistEntry* e = list->head; e; e = e->next) {
        if (!e->prefix && EntryMatches(e, path)) return true;
    }
    return false;
}

// Refuses a mapped path whose part from offset on climbs out: empty path, -1.
int RefuseParentParts(char* out, size_t offset)
{
    if (offset > strlen(out)) offset = strlen(out);
    if (!HasParentPart(out + offset)) return 0;
    out[0] = '\0';
    return -1;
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
// is used as given; anything else (absolute names too) goes inside the save area. A ".."
// part after the save area (or anywhere in a name under a whitelisted prefix) is refused.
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
        if (s_sandboxOff || IsExactlyWhitelisted(&g_FileSystemWhitelist, name)) return 0;
        return RefuseParentParts(out, 0);
    } else {
        BuildMappedPath(out, prefix, name, true);
    }
    return RefuseParentParts(out, strlen(prefix));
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
    return RefuseParentParts(out, strlen(GetBundlePrefix()));
}

// Reads in a loop until the whole size is in; a short read is noted on standard output and
// fails the read (a half-read file is not handed on as if it were whole).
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
        size_t got = fread(data + done, 1, static_cast<size_t>(size) - done, f);
        if (got == 0) break;
        done += got;
    }
    fclose(f);
    MEM_FREE(ioBuffer);
    if (done < static_cast<size_t>(size)) {
        printf("read underflow detected");
        fflush(stdout);
        MEM_FREE(data);
        return nullptr;
    }
    data[size] = '\0';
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
    // Buffered bytes may only fail to reach the file at the close.
    bool closed = fclose(f) == 0;
    return closed && done == total;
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

// ---------------------------------------------------------------------------
// Buffered files

// Reads the bundle copy, else the save-area copy; then a writing mode turns the handle into
// one that writes back into the save area at close.
CBufferedFile* BufferedFileOpen(const char* name, const char* mode)
{
    if (!name || !mode) return nullptr;
    bool text = strchr(mode, 't') != nullptr;
    bool read = strchr(mode, 'r') != nullptr;
    bool write = strchr(mode, 'w') != nullptr;
    bool append = strchr(mode, 'a') != nullptr;
    bool update = strchr(mode, '+') != nullptr;

    CBufferedFile* file = nullptr;
    if (read || append) {
        int32_t size = 0;
        char* data = ReadBundleFile(name, &size);
        if (!data) data = ReadSaveAreaFile(name, &size);
        if (data) {
            file = new CBufferedFile;
            file->m_buffer = new Buffer_Standard(size, buffer_grow, 1);
            if (size > 0) memcpy(file->m_buffer->m_data, data, static_cast<size_t>(size));
            MEM_FREE(data);
            const uint8_t* bytes = file->m_buffer->m_data;
            if (text && size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
                file->m_buffer->m_position = 3;
        }
    }
    if (write || append || update) {
        if (!file) {
            file = new CBufferedFile;
            file->m_buffer = new Buffer_Standard();
        } else if (append) {
            file->m_buffer->m_position = file->m_buffer->m_size;
        }
        file->m_buffer->RaiseUsedSize(file->m_buffer->m_position);
        file->m_writeName = static_cast<char*>(MEM_ALLOC(strlen(name) + 1));
        memcpy(file->m_writeName, name, strlen(name) + 1);
        file->m_writeBack = true;
    }
    if (file) file->m_text = text;
    return file;
}

bool BufferedFileClose(CBufferedFile* file)
{
    if (!file) return false;
    bool ok = true;
    if (file->m_writeBack && file->m_writeName)
        ok = file->m_buffer->Save(file->m_writeName, 0, file->m_buffer->m_usedSize);
    MEM_FREE(file->m_writeName);
    delete file->m_buffer;
    delete file;
    return ok;
}

int32_t BufferedFileTell(CBufferedFile* file) { return file ? file->m_buffer->m_position : 0; }

int32_t BufferedFileSeek(CBufferedFile* file, int32_t offset, int32_t origin)
{
    if (!file) return 0;
    if (origin >= buffer_seek_start && origin <= buffer_seek_end) file->m_buffer->Seek(origin, offset);
    return file->m_buffer->m_position;
}

bool BufferedFileEof(CBufferedFile* file)
{
    return !file || file->m_buffer->m_position >= file->m_buffer->m_size;
}

bool BufferedFileEoln(CBufferedFile* file)
{
    if (BufferedFileEof(file)) return true;
    uint8_t c = file->m_buffer->m_data[file->m_buffer->m_position];
    return c == '\r' || c == '\n';
}

int32_t BufferedFileGetc(CBufferedFile* file)
{
    if (!file) return -1;
    IBuffer* b = file->m_buffer;
    if (b->m_position >= b->m_size) {
        if (b->m_position < INT32_MAX) ++b->m_position;
        return -1;
    }
    return static_cast<int8_t>(b->m_data[b->m_position++]);
}

// strtod stops at white space and NUL, so only the bytes up to the next of those are
// handed to it, as a terminated copy: the buffer itself has no terminator.
int32_t BufferedFileReadReal(CBufferedFile* file, double* out)
{
    if (!file) return 0;
    IBuffer* b = file->m_buffer;
    while (b->m_position < b->m_size && isspace(b->m_data[b->m_position])) ++b->m_position;
    std::string run;
    for (int32_t i = b->m_position; i < b->m_size; ++i) {
        uint8_t c = b->m_data[i];
        if (c == 0 || isspace(c)) break;
        run.push_back(static_cast<char>(c));
    }
    char* end = nullptr;
    double value = strtod(run.c_str(), &end);
    int32_t used = static_cast<int32_t>(end - run.c_str());
    if (out) *out = value;
    b->m_position += used;
    return used;
}

int32_t BufferedFileRead(void* data, int32_t size, int32_t count, CBufferedFile* file)
{
    if (!file || size <= 0 || count <= 0) return 0;
    return file->m_buffer->ReadRaw(data, size, count) / size;
}

int32_t BufferedFileWrite(const void* data, int32_t size, int32_t count, CBufferedFile* file)
{
    if (!file || size <= 0 || count <= 0) return 0;
    return file->m_buffer->WriteRaw(data, size, count) / size;
}

int32_t BufferedFileWriteText(CBufferedFile* file, const char* text)
{
    if (!file || !text || !*text) return 0;
    std::vector<char> bytes;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r')) bytes.push_back('\r');
        bytes.push_back(*p);
    }
    return file->m_buffer->WriteRaw(bytes.data(), 1, static_cast<int32_t>(bytes.size()));
}
