// Integer text, the message box and the WELL512a random generator.
#include "Files/Code/Code_Common.h"

#include "Platform/Console.h"

#include <algorithm>
#include <string>

namespace {

const char kDigits[] = "zyxwvutsrqponmlkjihgfedcba9876543210123456789abcdefghijklmnopqrstuvwxyz";

struct RandomState {
    uint32_t s[16];
    uint32_t index;
    uint32_t lastSeed;
};
RandomState s_random;

// Seeds with 0 before main runs.
struct RandomInit {
    RandomInit() { RandomSeed(0); }
} s_randomInit;

MessageBoxHook s_messageBox = nullptr;
std::string s_messageTitle;

} // namespace

char* Itoa(int32_t value, char* buffer, int base)
{
    char* out = buffer;
    if (base >= 2 && base <= 36) {
        int32_t v = value;
        int32_t last;
        do {
            last = v;
            // The remainder keeps the value's sign, so negatives pick the mirrored letters.
            *out++ = kDigits[35 + v % base];
            v /= base;
        } while (v != 0);
        if (last < 0) *out++ = '-';
    }
    *out = '\0';
    std::reverse(buffer, out);
    return buffer;
}

void SetMessageBoxHook(MessageBoxHook hook) { s_messageBox = hook; }

void SetMessageBoxTitle(const char* caption) { s_messageTitle = caption ? caption : ""; }

void ShowMessage(const char* text)
{
    if (s_messageBox)
        s_messageBox(s_messageTitle.c_str(), text);
    else
        g_ProcessConsole.Output("ShowMessage: %s\n", text);
}

void RandomSeed(uint32_t seed)
{
    s_random.lastSeed = seed;
    uint32_t x = seed;
    for (uint32_t& word : s_random.s) {
        x = (x * 214013u + 2531011u) >> 16;
        word = x;
    }
    s_random.index = 0;
}

uint32_t RandomNext()
{
    uint32_t* s = s_random.s;
    uint32_t i = s_random.index;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = s[i] = b ^ c;
    uint32_t d = a ^ ((a << 5) & 0xDA442D20u);
    i = (i + 15) & 15;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    s_random.index = i;
    return s[i];
}

double RandomReal(double x) { return RandomNext() * (1.0 / 4294967296.0) * x; }

uint32_t RandomInt(int32_t n)
{
    uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return RandomNext() % magnitude;
}

uint32_t RandomLastSeed() { return s_random.lastSeed; }
