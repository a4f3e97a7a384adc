// UTF-8 primitives: lead-byte decoding safe against truncated sequences, encoding, walks and searches.
#include "Files/Support/Support_Utf8.h"

#include "Platform/MemoryManager.h"

#include <cctype>
#include <cstring>

namespace {

// Bytes of the sequence a lead byte starts: 0xxxxxxx one, 11110xxx four, any other
// lead with bit 0x20 set three, every remaining lead with the top bit set two.
inline int LeadLength(uint8_t lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xF8) == 0xF0) return 4;
    if (lead & 0x20) return 3;
    return 2;
}

// Step over one character without decoding it; stops on the NUL, also inside a sequence.
inline const uint8_t* Skip(const uint8_t* s)
{
    if (*s == 0) return s;
    int len = LeadLength(*s);
    for (int i = 1; i < len; ++i) {
        if (s[i] == 0) return s + i;
    }
    return s + len;
}

inline const char* SkipChar(const char* p)
{
    return reinterpret_cast<const char*>(Skip(reinterpret_cast<const uint8_t*>(p)));
}

inline char* NewText(size_t bytes)
{
    return static_cast<char*>(MEM_ALLOC(bytes));
}

} // namespace

// The continuation bytes are taken unchecked (their low six bits). A NUL met where a
// continuation byte should be ends the walk: the pointer stops AT that NUL, nothing after
// it is read, and the character answers kUtf8TruncatedChar. At the NUL itself the answer
// is 0 and the pointer stays, so repeated decoding past the end keeps answering 0.
uint32_t DecodeUtf8Char(const char** p)
{
    const auto* s = reinterpret_cast<const uint8_t*>(*p);
    uint32_t lead = s[0];
    if (lead < 0x80) {
        if (lead != 0) ++*p;
        return lead;
    }
    int len;
    uint32_t value;
    if ((lead & 0xF8) == 0xF0) {
        len = 4;
        value = lead & 0x07;
    } else if (lead & 0x20) {
        len = 3;
        value = lead & 0x0F;
    } else {
        len = 2;
        value = lead & 0x1F;
    }
    for (int i = 1; i < len; ++i) {
        uint32_t next = s[i];
        if (next == 0) {
            *p += i;
            return kUtf8TruncatedChar;
        }
        value = (value << 6) | (next & 0x3F);
    }
    *p += len;
    return value;
}

uint32_t Utf8PeekChar(const char* p)
{
    return DecodeUtf8Char(&p);
}

const char* Utf8NextChar(const char* p)
{
    return SkipChar(p);
}

// Bits above the 21st are dropped; surrogates and values above 0x10FFFF are written as they come.
void EncodeUtf8Char(char** p, uint32_t codePoint)
{
    auto* out = reinterpret_cast<uint8_t*>(*p);
    if (codePoint < 0x80) {
        out[0] = static_cast<uint8_t>(codePoint);
        *p += 1;
    } else if (codePoint < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        *p += 2;
    } else if (codePoint < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        *p += 3;
    } else {
        out[0] = static_cast<uint8_t>(0xF0 | ((codePoint >> 18) & 0x07));
        out[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        out[3] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        *p += 4;
    }
}

int Utf8CharSize(uint32_t codePoint)
{
    if (codePoint < 0x80) return 1;
    if (codePoint < 0x800) return 2;
    if (codePoint < 0x10000) return 3;
    return 4;
}

// Counts lead bytes up to the NUL; ASCII runs take the short path.
int Utf8Length(const char* s)
{
    if (!s) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(s);
    int count = 0;
    while (*p) {
        if (*p < 0x80) {
            ++p;
        } else {
            p = Skip(p);
        }
        ++count;
    }
    return count;
}

int Utf8Compare(const char* a, const char* b)
{
    if (!a) a = "";
    if (!b) b = "";
    for (;;) {
        uint32_t ca = DecodeUtf8Char(&a);
        uint32_t cb = DecodeUtf8Char(&b);
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0) return 0;
    }
}

// Only code points below 128 go through tolower (other values are no unsigned char).
int Utf8CompareNoCase(const char* a, const char* b)
{
    if (!a) a = "";
    if (!b) b = "";
    for (;;) {
        uint32_t ca = DecodeUtf8Char(&a);
        uint32_t cb = DecodeUtf8Char(&b);
        if (ca < 0x80) ca = static_cast<uint32_t>(tolower(static_cast<int>(ca)));
        if (cb < 0x80) cb = static_cast<uint32_t>(tolower(static_cast<int>(cb)));
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0) return 0;
    }
}

// Stops at the first difference; strings that end together before n characters are equal.
int Utf8CompareN(const char* a, const char* b, int n)
{
    if (n == 0) return 0;
    if (n < 0) n = 1;
    if (!a) a = "";
    if (!b) b = "";
    while (n-- > 0) {
        uint32_t ca = DecodeUtf8Char(&a);
        uint32_t cb = DecodeUtf8Char(&b);
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0) return 0;
    }
    return 0;
}

// Tries every character position in turn. The first code point of the needle is checked
// before the full comparison; code points, not bytes, decide (unchecked continuation
// bytes let different byte runs decode alike).
const char* Utf8FindSubstring(const char* haystack, const char* needle)
{
    if (!haystack || !needle) return nullptr;
    int needleLength = Utf8Length(needle);
    if (needleLength == 0) return *haystack ? haystack : nullptr;
    uint32_t first = Utf8PeekChar(needle);
    for (const char* h = haystack; *h;) {
        const char* at = h;
        if (DecodeUtf8Char(&h) == first && Utf8CompareN(at, needle, needleLength) == 0) return at;
    }
    return nullptr;
}

int Utf8IndexOf(const char* needle, const char* haystack)
{
    if (!needle || !haystack || !*needle || !*haystack) return -1;
    const char* found = Utf8FindSubstring(haystack, needle);
    if (!found) return -1;
    int index = 0;
    for (const char* p = haystack; p < found; p = SkipChar(p)) ++index;
    return index;
}

// Walks forwards and keeps the last match: the same answer as a backward search, while
// character boundaries stay those of the lead-byte walk even in malformed text.
const char* Utf8FindLastOf(const char* s, uint32_t c1, uint32_t c2)
{
    if (!s) return nullptr;
    const char* last = nullptr;
    while (*s) {
        const char* at = s;
        uint32_t c = DecodeUtf8Char(&s);
        if (c == c1 || c == c2) last = at;
    }
    return last;
}

char* Utf8StripNonAscii(const char* s)
{
    if (!s || !*s) return nullptr;
    char* out = NewText(strlen(s) + 1);
    if (!out) return nullptr;
    char* w = out;
    for (const char* p = s; *p; p = SkipChar(p)) {
        if (static_cast<uint8_t>(*p) < 0x80) *w++ = *p;
    }
    *w = '\0';
    return out;
}

char* Utf8CopyString(const char* s)
{
    if (!s) return nullptr;
    size_t size = strlen(s) + 1;
    char* out = NewText(size);
    if (out) memcpy(out, s, size);
    return out;
}

// A null target or tail counts as the empty text.
void ConcatCString(char** target, const char* tail)
{
    const char* head = *target ? *target : "";
    if (!tail) tail = "";
    size_t headBytes = strlen(head);
    size_t tailBytes = strlen(tail);
    char* out = NewText(headBytes + tailBytes + 1);
    if (!out) return;
    memcpy(out, head, headBytes);
    memcpy(out + headBytes, tail, tailBytes + 1);
    MEM_FREE(*target);
    *target = out;
}

// A negative start counts as 0 and a negative count as 0; the bytes of the characters are copied.
void Utf8Substring(char** target, int start, int count)
{
    const char* s = *target ? *target : "";
    if (start < 0) start = 0;
    if (count < 0) count = 0;
    const char* from = s;
    while (start > 0 && *from) {
        from = SkipChar(from);
        --start;
    }
    const char* to = from;
    while (count > 0 && *to) {
        to = SkipChar(to);
        --count;
    }
    size_t bytes = static_cast<size_t>(to - from);
    char* out = NewText(bytes + 1);
    if (!out) return;
    memcpy(out, from, bytes);
    out[bytes] = '\0';
    MEM_FREE(*target);
    *target = out;
}
