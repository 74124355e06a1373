// The card download of the white list tool against a minimal client that replays its frames,
// side by side against one parksim board on loopback:
//   ToolDownload/N    TWhiteListDownload of N plates, from the start to the summary (the board's
//                     card store emptied before each run)
//   ReplayClient/N    the frames that download sends (captured once from a first tool download
//                     in this process, from parksim's "rx" lines), sent again by a plain UDP
//                     socket, each after the previous frame's acknowledgement and reply came
//   per_exchange: seconds per frame sent
// parksim's lines go to a file (not a pipe) so that neither side is woken by them. Run with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true for medians taken in
// one run; bench/download_bench.sh does that and prints the ratio. parksim is taken from beside
// this program (or KQ_PARKSIM). Only loopback addresses are used (127.79.x.2).
#include "TBenchDownload.h"
#include "TBenchParkSim.h"
#include "tools/whitelist/TWhiteListDownload.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace {

// The board (made in main, started by the first benchmark that needs it).
TBenchParkSim *g_sim = nullptr;

TBenchParkSim &Sim()
{
    return *g_sim;
}

// Empties the board's card store (outside the timed part).
bool ClearCards()
{
    return Sim().Command("cards 1 clear");
}

TPlateLines Lines(int plates)
{
    QStringList texts;
    for (int i = 0; i < plates; ++i)
        texts << QStringLiteral("粤B%1--2021-05-18--2030-12-31").arg(i, 5, 10, QLatin1Char('0'));
    return ParsePlateLines(texts); // as the import hands them over
}

// One tool download to the board; the number of cards downloaded, -1 when it did not end.
int ToolDownload(const TPlateLines &lines, double *startSeconds = nullptr)
{
    return RunToolDownload(lines, Sim().Board(), startSeconds).value_or(-1);
}

// The frames of one tool download of N plates, as the board received them.
std::map<int, std::vector<std::vector<std::uint8_t>>> g_frames;

const std::vector<std::vector<std::uint8_t>> *Frames(int plates)
{
    auto found = g_frames.find(plates);
    if (found != g_frames.end())
        return &found->second;
    if (!ClearCards())
        return nullptr;
    const qint64 from = Sim().OutputSize();
    if (ToolDownload(Lines(plates)) != plates)
        return nullptr;
    // "rx BOARD PEER unicast HEX acknowledged, ..."
    std::vector<std::vector<std::uint8_t>> frames;
    for (const QByteArray &line : Sim().OutputFrom(from).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() < 6 || words[0] != "rx" || words[3] != "unicast" ||
            !words[5].startsWith("acknowledged"))
            continue;
        const QByteArray bytes = QByteArray::fromHex(words[4]);
        frames.emplace_back(bytes.begin(), bytes.end());
    }
    if (frames.empty())
        return nullptr;
    return &g_frames.emplace(plates, std::move(frames)).first->second;
}

// A socket on a local port not used by the runs of the last few minutes: the board takes a
// frame it got from the same peer with the same sequence number and bytes within 10 s for a
// repeat (acknowledged, not applied), and the system would hand out the same port again.
int FreshSocket()
{
    static int next = 30000 + static_cast<int>(::getpid() % 20000);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int port = 30000 + (next++ - 30000) % 20000;
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<std::uint16_t>(port));
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
    }
    return -1;
}

// Sends the frames one by one from a fresh socket (a new peer for the board), each after the
// acknowledgement and the reply of the one before. False when an answer does not come within
// 2 s.
bool Replay(const std::vector<std::vector<std::uint8_t>> &frames)
{
    const int fd = FreshSocket();
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(5000);
    ::inet_pton(AF_INET, Sim().Board().toLatin1().constData(), &to.sin_addr);
    std::uint8_t reply[2048];
    bool ok = true;
    for (const auto &frame : frames) {
        ::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        const std::uint8_t sequence = frame[2], command = frame[4];
        bool acknowledged = false, answered = false;
        while (ok && !(acknowledged && answered)) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) {
                ok = false;
                break;
            }
            const ssize_t got = ::recv(fd, reply, sizeof(reply), 0);
            if (got < 10 || reply[0] != 0xAA || reply[1] != 0x55 || reply[4] != command)
                continue;
            if (reply[3] & 0x40)
                acknowledged = acknowledged || reply[2] == sequence;
            else
                answered = true;
        }
        if (!ok)
            break;
    }
    ::close(fd);
    return ok;
}

void Report(benchmark::State &state, size_t frames)
{
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["per_exchange"] = benchmark::Counter(
        static_cast<double>(frames),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ToolDownload(benchmark::State &state)
{
    const int plates = static_cast<int>(state.range(0));
    const auto *frames = Sim().Start() ? Frames(plates) : nullptr;
    if (!frames) {
        state.SkipWithError("parksim did not start or the first download failed");
        return;
    }
    const TPlateLines lines = Lines(plates);
    double startSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool cleared = ClearCards();
        state.ResumeTiming();
        if (!cleared || ToolDownload(lines, &startSeconds) != plates) {
            state.SkipWithError("not every card was downloaded");
            return;
        }
    }
    Report(state, frames->size());
    // Of the time: the start (cards prepared, start packet queued), per run.
    state.counters["start"] = benchmark::Counter(startSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ToolDownload)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplayClient(benchmark::State &state)
{
    const int plates = static_cast<int>(state.range(0));
    const auto *frames = Sim().Start() ? Frames(plates) : nullptr;
    if (!frames) {
        state.SkipWithError("parksim did not start or the first download failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const bool cleared = ClearCards();
        state.ResumeTiming();
        if (!cleared || !Replay(*frames)) {
            state.SkipWithError("the board did not answer every frame");
            return;
        }
    }
    Report(state, frames->size());
}
BENCHMARK(BM_ReplayClient)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TBenchParkSim sim(79, QStringLiteral(",capacity=1000000"));
    g_sim = &sim;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
