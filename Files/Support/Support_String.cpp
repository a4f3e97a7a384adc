// Cores of the string built-ins: formatting, character codes, positions, edits, case and filters.
#include "Files/Support/Support_String.h"

#include "Files/Code/Code_Error.h"
#include "Files/Support/Support_Utf8.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwctype>

namespace {

inline const char* OrEmpty(const char* s)
{
    return s ? s : "";
}

inline char* NewText(size_t bytes)
{
    return static_cast<char*>(MEM_ALLOC(bytes));
}

// New text holding the bytes [from, from + bytes) and a terminator.
char* CopyBytes(const char* from, size_t bytes)
{
    char* out = NewText(bytes + 1);
    if (!out) return nullptr;
    memcpy(out, from, bytes);
    out[bytes] = '\0';
    return out;
}

inline char* EmptyText()
{
    return CopyBytes("", 0);
}

// Position of the 0-based character index, or of the NUL when the text is shorter.
const char* SkipChars(const char* s, int count)
{
    while (count > 0 && *s) {
        s = Utf8NextChar(s);
        --count;
    }
    return s;
}

int CharsBetween(const char* from, const char* to)
{
    int count = 0;
    for (const char* p = from; p < to && *p; p = Utf8NextChar(p)) ++count;
    return count;
}

// Bytes that the characters in [from, to) take once decoded and encoded again.
size_t ReencodedSize(const char* from, const char* to)
{
    size_t bytes = 0;
    const char* p = from;
    while (p < to && *p) bytes += static_cast<size_t>(Utf8CharSize(DecodeUtf8Char(&p)));
    return bytes;
}

char* Reencode(char* out, const char* from, const char* to)
{
    const char* p = from;
    while (p < to && *p) EncodeUtf8Char(&out, DecodeUtf8Char(&p));
    return out;
}

// Growing output of the replacement walk: starts empty, and whenever it is full grows
// to 1.5 times the size then needed. A result beyond kStringMaxBytes (or a failed
// allocation) makes Release answer "".
class TextBuilder {
public:
    TextBuilder() = default;
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;
    ~TextBuilder() { MEM_FREE(m_text); }

    void Append(const char* bytes, size_t count)
    {
        if (!Reserve(count)) return;
        memcpy(m_text + m_length, bytes, count);
        m_length += count;
    }

    void AppendChar(uint32_t codePoint)
    {
        if (!Reserve(4)) return;
        char* w = m_text + m_length;
        EncodeUtf8Char(&w, codePoint);
        m_length = static_cast<size_t>(w - m_text);
    }

    // The terminated text; the builder gives up its block.
    char* Release()
    {
        if (m_failed || !m_text) return EmptyText();
        m_text[m_length] = '\0';
        char* out = m_text;
        m_text = nullptr;
        return out;
    }

private:
    bool Reserve(size_t count)
    {
        if (m_failed) return false;
        size_t needed = m_length + count + 1;
        if (needed <= m_capacity) return true;
        if (needed > static_cast<size_t>(kStringMaxBytes)) {
            m_failed = true;
            return false;
        }
        size_t capacity = std::min(needed + needed / 2, static_cast<size_t>(kStringMaxBytes));
        void* grown = MEM_REALLOC(m_text, capacity);
        if (!grown) {
            m_failed = true;
            return false;
        }
        m_text = static_cast<char*>(grown);
        m_capacity = capacity;
        return true;
    }

    char* m_text = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
    bool m_failed = false;
};

// The replacement walk: at each character the bytes of substr are compared (strncmp,
// which stops at the end of str instead of reading past it as a plain memcmp would); a
// match appends newStr and skips substr; any other character is re-encoded.
char* Replace(const char* str, const char* substr, const char* newStr, bool all)
{
    str = OrEmpty(str);
    substr = OrEmpty(substr);
    newStr = OrEmpty(newStr);
    size_t subBytes = strlen(substr);
    if (subBytes == 0) return CopyBytes(str, strlen(str));
    size_t newBytes = strlen(newStr);
    TextBuilder out;
    const char* p = str;
    while (*p) {
        if (strncmp(p, substr, subBytes) == 0) {
            out.Append(newStr, newBytes);
            p += subBytes;
            if (!all) {
                out.Append(p, strlen(p));
                break;
            }
        } else {
            out.AppendChar(DecodeUtf8Char(&p));
        }
    }
    return out.Release();
}

// Selects the environment's locale for the case functions and "C" again afterwards.
class EnvironmentLocale {
public:
    EnvironmentLocale() { setlocale(LC_ALL, ""); }
    ~EnvironmentLocale() { setlocale(LC_ALL, "C"); }
    EnvironmentLocale(const EnvironmentLocale&) = delete;
    EnvironmentLocale& operator=(const EnvironmentLocale&) = delete;
};

uint32_t ToLower(uint32_t c)
{
    auto w = static_cast<wint_t>(c);
    return iswupper(w) ? static_cast<uint32_t>(towlower(w)) : c;
}

uint32_t ToUpper(uint32_t c)
{
    auto w = static_cast<wint_t>(c);
    return iswlower(w) ? static_cast<uint32_t>(towupper(w)) : c;
}

// Case conversion in two passes: the first measures the encoded result, since a
// converted character may take more or fewer bytes than the original.
char* ConvertCase(const char* str, uint32_t (*convert)(uint32_t))
{
    str = OrEmpty(str);
    EnvironmentLocale locale;
    size_t bytes = 0;
    for (const char* p = str; *p;) bytes += static_cast<size_t>(Utf8CharSize(convert(DecodeUtf8Char(&p))));
    if (bytes + 1 > static_cast<size_t>(kStringMaxBytes)) return EmptyText();
    char* out = NewText(bytes + 1);
    if (!out) return nullptr;
    char* w = out;
    for (const char* p = str; *p;) EncodeUtf8Char(&w, convert(DecodeUtf8Char(&p)));
    *w = '\0';
    return out;
}

bool IsAsciiLetter(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(uint32_t c)
{
    return c >= '0' && c <= '9';
}

bool IsAsciiLetterOrDigit(uint32_t c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c);
}

// Keeps the characters the test accepts (all ASCII, so one byte each), in order.
char* KeepChars(const char* str, bool (*keep)(uint32_t))
{
    str = OrEmpty(str);
    char* out = NewText(strlen(str) + 1);
    if (!out) return nullptr;
    char* w = out;
    for (const char* p = str; *p;) {
        uint32_t c = DecodeUtf8Char(&p);
        if (keep(c)) *w++ = static_cast<char>(c);
    }
    *w = '\0';
    return out;
}

} // namespace

// Width and precision are clamped to kStringFormatMaxField, then the text is measured
// with a first snprintf and printed into a block of exactly that size.
char* StringFormatReal(double value, int total, int decimals)
{
    int precision = std::clamp(decimals, 0, kStringFormatMaxField);
    int width = std::clamp(total, 0, kStringFormatMaxField) + precision + (decimals > 0 ? 1 : 0);
    int length = snprintf(nullptr, 0, "%*.*f", width, precision, value);
    if (length < 0) return EmptyText();
    char* out = NewText(static_cast<size_t>(length) + 1);
    if (!out) return nullptr;
    snprintf(out, static_cast<size_t>(length) + 1, "%*.*f", width, precision, value);
    return out;
}

// Codes below 128 keep only their low seven bits, so negative codes give ASCII bytes too.
char* StringChr(int32_t code)
{
    if (code < 0x80) {
        char byte = static_cast<char>(code & 0x7F);
        return CopyBytes(&byte, byte ? 1 : 0);
    }
    char buffer[4];
    char* w = buffer;
    EncodeUtf8Char(&w, static_cast<uint32_t>(code));
    return CopyBytes(buffer, static_cast<size_t>(w - buffer));
}

char* StringAnsiChar(int32_t code)
{
    char byte = static_cast<char>(code & 0xFF);
    return CopyBytes(&byte, byte ? 1 : 0);
}

uint32_t StringOrd(const char* str)
{
    return Utf8PeekChar(OrEmpty(str));
}

int StringLength(const char* str)
{
    return Utf8Length(OrEmpty(str));
}

int StringByteLength(const char* str)
{
    return static_cast<int>(strlen(OrEmpty(str)));
}

int StringPos(const char* substr, const char* str)
{
    return Utf8IndexOf(OrEmpty(substr), OrEmpty(str)) + 1;
}

// The search starts after startPos characters; the answer counts from the start of str.
int StringPosExt(const char* substr, const char* str, int startPos)
{
    if (startPos < 0) return 0;
    str = OrEmpty(str);
    const char* from = SkipChars(str, startPos);
    const char* found = Utf8FindSubstring(from, OrEmpty(substr));
    if (!found) return 0;
    return CharsBetween(str, found) + 1;
}

// Every position is tried and the last match kept: the answer of a backward search from
// the last character, with the character boundaries of the forward walk.
int StringLastPos(const char* substr, const char* str)
{
    substr = OrEmpty(substr);
    int needleLength = Utf8Length(substr);
    int last = 0;
    int position = 1;
    for (const char* p = OrEmpty(str); *p; p = Utf8NextChar(p), ++position) {
        if (Utf8CompareN(p, substr, needleLength) == 0) last = position;
    }
    return last;
}

// Positions 1 to min(startPos, length(str) - length(substr) + 1) are tried and the last
// match kept. With an empty substr the capped start is the place after the last
// character, where the empty text matches.
int StringLastPosExt(const char* substr, const char* str, int startPos)
{
    if (startPos <= 0) return 0;
    substr = OrEmpty(substr);
    str = OrEmpty(str);
    int needleLength = Utf8Length(substr);
    int length = Utf8Length(str);
    if (needleLength > length) return 0;
    int start = std::min(startPos, length - needleLength + 1);
    int last = 0;
    const char* p = str;
    for (int position = 1; position <= start; ++position, p = Utf8NextChar(p)) {
        if (Utf8CompareN(p, substr, needleLength) == 0) last = position;
    }
    return last;
}

// The bytes of the character are copied as they stand; at the end there are none.
char* StringCharAt(const char* str, int index)
{
    const char* at = SkipChars(OrEmpty(str), std::max(index, 1) - 1);
    return CopyBytes(at, static_cast<size_t>(Utf8NextChar(at) - at));
}

int32_t StringOrdAt(const char* str, int index)
{
    const char* at = SkipChars(OrEmpty(str), std::max(index, 1) - 1);
    if (!*at) return -1;
    return static_cast<int32_t>(Utf8PeekChar(at));
}

int StringByteAt(const char* str, int index)
{
    str = OrEmpty(str);
    int length = static_cast<int>(strlen(str));
    if (length == 0) return 0;
    int at = std::clamp(index, 1, length) - 1;
    return static_cast<uint8_t>(str[at]);
}

// The check comes before the copy, so a raised report leaks nothing.
char* StringSetByteAt(const char* str, int index, int32_t byte)
{
    str = OrEmpty(str);
    size_t length = strlen(str);
    if (index < 1 || static_cast<size_t>(index) > length) {
        ReportFatalError("string_set_byte_at : index beyond end of string");
        return CopyBytes(str, length);
    }
    char* out = CopyBytes(str, length);
    if (out) out[index - 1] = static_cast<char>(byte & 0xFF);
    return out;
}

char* StringCopy(const char* str, int index, int count)
{
    const char* from = SkipChars(OrEmpty(str), std::max(index, 1) - 1);
    const char* to = SkipChars(from, std::max(count, 0));
    return CopyBytes(from, static_cast<size_t>(to - from));
}

// The kept characters are decoded and encoded again into a block measured beforehand
// (a cut final sequence re-encodes as U+FFFD, which may take more bytes).
char* StringDelete(const char* str, int index, int count)
{
    str = OrEmpty(str);
    const char* end = str + strlen(str);
    int length = Utf8Length(str);
    if (count <= 0 || index <= 0 || index > length) return CopyBytes(str, static_cast<size_t>(end - str));
    const char* cutFrom = SkipChars(str, index - 1);
    const char* cutTo = SkipChars(cutFrom, std::min(count, length - index + 1));
    size_t bytes = ReencodedSize(str, cutFrom) + ReencodedSize(cutTo, end);
    char* out = NewText(bytes + 1);
    if (!out) return nullptr;
    char* w = Reencode(out, str, cutFrom);
    w = Reencode(w, cutTo, end);
    *w = '\0';
    return out;
}

// Both texts are re-encoded around the insertion point, into a block measured beforehand.
char* StringInsert(const char* substr, const char* str, int index)
{
    substr = OrEmpty(substr);
    str = OrEmpty(str);
    const char* subEnd = substr + strlen(substr);
    const char* end = str + strlen(str);
    int length = Utf8Length(str);
    const char* at = SkipChars(str, std::clamp(index, 1, length + 1) - 1);
    size_t bytes = ReencodedSize(str, at) + ReencodedSize(substr, subEnd) + ReencodedSize(at, end);
    if (bytes + 1 > static_cast<size_t>(kStringMaxBytes)) return EmptyText();
    char* out = NewText(bytes + 1);
    if (!out) return nullptr;
    char* w = Reencode(out, str, at);
    w = Reencode(w, substr, subEnd);
    w = Reencode(w, at, end);
    *w = '\0';
    return out;
}

char* StringReplace(const char* str, const char* substr, const char* newStr)
{
    return Replace(str, substr, newStr, false);
}

char* StringReplaceAll(const char* str, const char* substr, const char* newStr)
{
    return Replace(str, substr, newStr, true);
}

// Each search restarts one character after the start of the previous match, so matches
// overlap and an empty substr counts once per character.
int StringCount(const char* substr, const char* str)
{
    substr = OrEmpty(substr);
    const char* p = OrEmpty(str);
    int count = 0;
    while (const char* found = Utf8FindSubstring(p, substr)) {
        ++count;
        p = Utf8NextChar(found);
    }
    return count;
}

char* StringRepeat(const char* str, int count)
{
    str = OrEmpty(str);
    size_t bytes = strlen(str);
    if (count < 1 || bytes == 0) return EmptyText();
    size_t total = bytes * static_cast<size_t>(count);
    if (total + 1 > static_cast<size_t>(kStringMaxBytes)) return EmptyText();
    char* out = NewText(total + 1);
    if (!out) return nullptr;
    for (int i = 0; i < count; ++i) memcpy(out + bytes * static_cast<size_t>(i), str, bytes);
    out[total] = '\0';
    return out;
}

char* StringLower(const char* str)
{
    return ConvertCase(str, ToLower);
}

char* StringUpper(const char* str)
{
    return ConvertCase(str, ToUpper);
}

char* StringLetters(const char* str)
{
    return KeepChars(str, IsAsciiLetter);
}

char* StringDigits(const char* str)
{
    return KeepChars(str, IsAsciiDigit);
}

char* StringLettersDigits(const char* str)
{
    return KeepChars(str, IsAsciiLetterOrDigit);
}

// A backslash is copied and marks the next character as escaped; an unescaped '#'
// becomes CR LF, an escaped one stays '#'; every other character clears the mark.
char* StringHashToNewline(const char* str)
{
    TextBuilder out;
    bool escaped = false;
    for (const char* p = OrEmpty(str); *p;) {
        const char* next = Utf8NextChar(p);
        if (*p == '\\') {
            out.Append(p, 1);
            escaped = true;
        } else if (*p == '#' && !escaped) {
            out.Append("\r\n", 2);
        } else {
            out.Append(p, static_cast<size_t>(next - p));
            escaped = false;
        }
        p = next;
    }
    return out.Release();
}
