// Building and checking frames: the work done per command sent and per frame received.
#include "protocol/TCRC.h"
#include "protocol/TDisplayCommands.h"
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameCodec.h"
#include "protocol/TGbk.h"

#include <benchmark/benchmark.h>

namespace {

// Frames are handled as hex text, so each byte takes two characters: Payload(3) gives "5A5A5A",
// and Payload(0) gives an empty string.
std::string Payload(std::size_t bytes)
{
    std::string p;
    for (std::size_t i = 0; i < bytes; ++i)
        p += "5A";
    return p;
}

void BM_CrcOfHex(benchmark::State &state)
{
    const std::string hex = Payload(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TCRC::CrcOfHex(hex));
    // Counts the bytes the hex stands for, not its characters: for argument 64 the text is 128
    // characters long but 64 bytes are reported per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CrcOfHex)->Arg(5)->Arg(64)->Arg(1014);

void BM_BuildCommandFrame(benchmark::State &state)
{
    const std::string payload = Payload(static_cast<std::size_t>(state.range(0)));
    // One builder serves all iterations, so its construction is not timed.
    TFrameBuilder b;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.BuildCommandFrame("80", "D5", "41", "25", payload));
}
BENCHMARK(BM_BuildCommandFrame)->Arg(0)->Arg(64)->Arg(1012);

void BM_ParseFrame(benchmark::State &state)
{
    // Built once outside the loop with the same number 1 each time, so only the parsing is
    // measured.
    const std::string frame =
        TFrameBuilder::FrameText(1, "80", "D5", Payload(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        auto f = TFrameCodec::ParseFrame(frame);
        // Keeps the compiler from dropping a result nobody uses. The check after it marks the run
        // as failed, so the time of a refused frame cannot pass for the time of a good parse.
        benchmark::DoNotOptimize(f);
        if (!f.Ok())
            state.SkipWithError("frame refused");
    }
}
BENCHMARK(BM_ParseFrame)->Arg(0)->Arg(64)->Arg(1014);

void BM_ToSendBytes(benchmark::State &state)
{
    const std::string frame =
        TFrameBuilder::FrameText(1, "80", "D5", Payload(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(TFrameCodec::ToSendBytes(frame));
}
BENCHMARK(BM_ToSendBytes)->Arg(0)->Arg(1014);

void BM_Utf8ToGbk(benchmark::State &state)
{
    // Mixes Chinese characters with ASCII, so both multi-byte and single-byte characters are
    // converted.
    const std::string text = "欢迎光临,车牌识别系统欢迎您 粤Z1234港";
    for (auto _ : state)
        benchmark::DoNotOptimize(TGbk::Utf8ToGbk(text));
}
BENCHMARK(BM_Utf8ToGbk);

// A display-tool button: the text converted to GBK and framed.
void BM_DisplayShowText(benchmark::State &state)
{
    // Made outside the loop; the text is passed as UTF-8 on every call, so its conversion is part
    // of the time.
    TDisplayCommands d;
    for (auto _ : state)
        benchmark::DoNotOptimize(d.ShowText(1, TDisplayMode::Fixed, "欢迎光临"));
}
BENCHMARK(BM_DisplayShowText);

} // namespace

BENCHMARK_MAIN();
