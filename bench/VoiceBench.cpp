// Voice text encoding (the recorded-voice command) and the plate field of card records.
#include "protocol/TCommFuncUtils.h"
#include "protocol/TVoiceChangeUtils.h"

#include <benchmark/benchmark.h>

namespace {

// A text's position here is the benchmark argument, so entries 0 to 4 must stay in step with
// DenseRange(0, 4) below. A sixth text would be left out until that range is widened, and removing
// one would make the last argument read past the end.
const char *const kTexts[] = {
    "欢迎光临,一路顺风",                          // two phrases
    "n2京A12345,欢迎光临",                        // a plate read out, then a phrase
    "n112.5,元",                                  // an amount
    "n2粤B12345,临时车,本次收费,n1125.5,元,一路顺风", // a typical exit announcement
    "你好,世界,不在表中,也不在表中",             // nothing found
};

void BM_EncodeVoiceText(benchmark::State &state)
{
    const char *text = kTexts[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(TVoiceChangeUtils::EncodeVoiceText(text));
    // Set after the loop so that it costs no measured time; the label shows the text in the report
    // instead of a bare index.
    state.SetLabel(text);
}
BENCHMARK(BM_EncodeVoiceText)->DenseRange(0, 4);

void BM_EncodeVoiceTextLong(benchmark::State &state)
{
    // Built before the timed loop. One group is 34 bytes in UTF-8 (12 + 1 + 11 + 1 + 8 + 1), so 50
    // of them make 1700 bytes.
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "欢迎光临,n2京A12345,n11234.5,";
    for (auto _ : state)
        benchmark::DoNotOptimize(TVoiceChangeUtils::EncodeVoiceText(text));
    // Counts UTF-8 bytes, not characters: a Chinese character here weighs three.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncodeVoiceTextLong);

void BM_LookupPhrase(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TVoiceChangeUtils::LookupPhrase("非业主车辆-禁止入场"));
}
BENCHMARK(BM_LookupPhrase);

void BM_ReadAmount(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TVoiceChangeUtils::ReadAmount(1050.25));
}
BENCHMARK(BM_ReadAmount);

void BM_PlateField(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TCommFuncUtils::PlateField("粤Z1234港"));
}
BENCHMARK(BM_PlateField);

} // namespace

BENCHMARK_MAIN();
