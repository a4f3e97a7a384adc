// UTF-8 walks: character length and substring search over mixed text, beside strlen and strstr.
#include "Files/Support/Support_Utf8.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// About 64 KB of words with 2-, 3- and 4-byte characters between them; the needle sits
// only at the very end, so every search walks the whole text.
const std::string& MixedText()
{
    static const std::string text = [] {
        const char* const pieces[] = {"the quick ", "caf\xC3\xA9 ", "price 5\xE2\x82\xAC ", "smile \xF0\x9F\x98\x80 ",
                                      "na\xC3\xAFve ", "plain ascii words ", "\xE6\x97\xA5\xE6\x9C\xAC "};
        std::string s;
        for (size_t i = 0; s.size() < 65536; ++i) s += pieces[i % (sizeof pieces / sizeof pieces[0])];
        s += "needle\xE2\x82\xAC!";
        return s;
    }();
    return text;
}

const char* const kNeedle = "needle\xE2\x82\xAC!";

void BM_Utf8Length(benchmark::State& state)
{
    const std::string& text = MixedText();
    for (auto _ : state) benchmark::DoNotOptimize(Utf8Length(text.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8Length);

void BM_StrlenBaseline(benchmark::State& state)
{
    const std::string& text = MixedText();
    for (auto _ : state) {
        const char* p = text.c_str();
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(strlen(p));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_StrlenBaseline);

void BM_Utf8FindSubstring(benchmark::State& state)
{
    const std::string& text = MixedText();
    for (auto _ : state) benchmark::DoNotOptimize(Utf8FindSubstring(text.c_str(), kNeedle));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8FindSubstring);

void BM_StrstrBaseline(benchmark::State& state)
{
    const std::string& text = MixedText();
    for (auto _ : state) {
        const char* p = text.c_str();
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(strstr(p, kNeedle));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_StrstrBaseline);

} // namespace
