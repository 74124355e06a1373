// Live video of the "004相机" library: frames per second it paints into a window (704x576,
// or the size given) for a 25 fps stream of 704x576 JPEGs from a parksim camera (a separate
// process, on loopback), and this process's CPU time per frame (all threads: the link's
// receive thread, the decode, the paint requests; the X server's work and parksim's are left
// out). The floor in the same run: tjDecompress2 decoding the same JPEGs at their full size
// into 4-byte pixels, in this process, as many frames as were painted (CPU time of this
// thread); then djpeg on the same JPEGs (a process per picture, its start included). Needs an
// X display (xvfb-run).
// Usage: bench_CameraVideoBench [SECONDS] [WIDTHxHEIGHT]
//        (run from the build's bin folder or give KQ_BIN_DIR; LD_LIBRARY_PATH may name the
//        folder of another build's libKqLPRSDK.so.1 to time that library with the same floor)
#include "sdk/kqlpr/KqLPRSDK.h"
#include "sim/TSimPictures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <X11/Xlib.h>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <turbojpeg.h>
#include <vector>
#include <unistd.h>

extern char **environ;

namespace {

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int VideoFrames(const std::string &stateFile, int control)
{
    (void)!::write(control, "state\n", 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the file is written at once
    QFile file(QString::fromStdString(stateFile));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QJsonDocument::fromJson(file.readAll())
        .object()[QStringLiteral("cameras")]
        .toArray()[0]
        .toObject()[QStringLiteral("videoFrames")]
        .toInt();
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// CPU seconds of this thread for tjDecompress2 of `decodes` frames, the stream's pictures in
// turn, at full size into 4-byte blue-green-red-x pixels; -1 when a picture does not decode.
double DecodeFloor(int decodes)
{
    tjhandle decoder = tjInitDecompress();
    if (decoder == nullptr)
        return -1;
    std::vector<unsigned char> pixels(static_cast<size_t>(TSimPictures::Width) * TSimPictures::Height * 4);
    const double start = ThreadCpuSeconds();
    for (int n = 0; n < decodes; ++n) {
        const std::string &jpeg = TSimPictures::VideoFrame(n);
        if (tjDecompress2(decoder, reinterpret_cast<const unsigned char *>(jpeg.data()),
                          static_cast<unsigned long>(jpeg.size()), pixels.data(), TSimPictures::Width, 0,
                          TSimPictures::Height, TJPF_BGRX, 0) != 0) {
            tjDestroy(decoder);
            return -1;
        }
    }
    const double used = ThreadCpuSeconds() - start;
    tjDestroy(decoder);
    return used;
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    int windowWidth = TSimPictures::Width, windowHeight = TSimPictures::Height;
    if (argc > 2 && (std::sscanf(argv[2], "%dx%d", &windowWidth, &windowHeight) != 2 || windowWidth < 1 ||
                     windowHeight < 1 || windowWidth > 4096 || windowHeight > 4096)) {
        std::fprintf(stderr, "window size: WIDTHxHEIGHT, 1 to 4096 each\n");
        return 2;
    }
    const char *binDir = std::getenv("KQ_BIN_DIR");
    const std::string parksim = std::string(binDir ? binDir : ".") + "/parksim";
    const std::string port = std::to_string(21000 + ::getpid() % 20000);
    const std::string stateFile = "/tmp/camera_video_bench_" + std::to_string(::getpid()) + ".json";
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "needs an X display (xvfb-run)\n");
        return 2;
    }

    int control[2];
    if (::pipe(control) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, control[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string camera = "127.0.0.1:" + port + ",fps=25";
    const char *args[] = {parksim.c_str(), "--kqcam", camera.c_str(), "--state", stateFile.c_str(), nullptr};
    pid_t sim = 0;
    if (posix_spawn(&sim, parksim.c_str(), &actions, nullptr, const_cast<char **>(args), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", parksim.c_str());
        return 1;
    }
    KqLPRClient_Setup();
    int32_t device = 0;
    for (int i = 0; i < 50 && device <= 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        device = KqLPRClient_Open("127.0.0.1", static_cast<uint16_t>(std::stoi(port)), "admin", "vetra");
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                              static_cast<unsigned>(windowWidth),
                                              static_cast<unsigned>(windowHeight), 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    const int32_t play = device > 0 ? KqLPRClient_StartRealPlay(device, window) : -1;
    if (play <= 0) {
        std::fprintf(stderr, "no camera\n");
        kill(sim, SIGTERM);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int framesBefore = VideoFrames(stateFile, control[1]);
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const int frames = VideoFrames(stateFile, control[1]) - framesBefore; // counted up to the write
    const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    KqLPRClient_StopRealPlay(play);
    KqLPRClient_Cleanup();
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
    std::remove(stateFile.c_str());

    if (frames <= 0) {
        std::fprintf(stderr, "no frames painted\n");
        return 1;
    }
    const double floor = DecodeFloor(frames);

    // djpeg over the same 25 frames, as many times as frames were painted.
    const std::string folder = "/tmp/camera_video_bench_" + std::to_string(::getpid());
    std::system(("mkdir -p " + folder).c_str());
    for (int n = 0; n < TSimPictures::Frames; ++n) {
        std::FILE *file = std::fopen((folder + "/" + std::to_string(n) + ".jpg").c_str(), "wb");
        std::fwrite(TSimPictures::VideoFrame(n).data(), 1, TSimPictures::VideoFrame(n).size(), file);
        std::fclose(file);
    }
    const int decodes = std::max(frames, TSimPictures::Frames);
    const double childBefore = CpuSeconds(RUSAGE_CHILDREN);
    std::system(("cd " + folder + " && for i in $(seq " + std::to_string(decodes / TSimPictures::Frames) +
                 "); do for f in *.jpg; do djpeg -outfile /dev/null $f; done; done")
                    .c_str());
    const double djpeg = CpuSeconds(RUSAGE_CHILDREN) - childBefore;
    std::system(("rm -rf " + folder).c_str());
    const int djpegFrames = decodes / TSimPictures::Frames * TSimPictures::Frames;

    std::printf("frames painted: %d in %.1f s = %.1f fps (stream 25 fps, 704x576, window %dx%d)\n", frames,
                elapsed, frames / elapsed, windowWidth, windowHeight);
    std::printf("library CPU per frame: %.3f ms (receive, decode, paint)\n", 1000.0 * cpu / frames);
    std::printf("tjDecompress2 CPU per frame: %.3f ms (decode only, same JPEGs, full size, this thread)\n",
                1000.0 * floor / frames);
    std::printf("ratio library / tjDecompress2: %.2f\n", floor > 0 ? cpu / floor : 0.0);
    std::printf("djpeg CPU per frame:   %.2f ms (decode only, process start included)\n",
                1000.0 * djpeg / djpegFrames);
    XCloseDisplay(display);
    return 0;
}
