// vidarun_bench: the playback engine against the ffmpeg command on recordings it generates.
//   (1) headless decode throughput of one port / `ffmpeg -f null` (same file, same decoder thread count;
//       the port shows every frame, ffmpeg's own decode time is its -benchmark rtime)
//   (2) median Vidr_OneByOneBack latency / median Vidr_OneByOne latency (1080p H.264, 50-frame groups)
//   (3) median latency of a frame-exact seek (1080p)
//   (4) CPU seconds per second of recording for 16 ports playing 720p25 headless in real time (every port
//       must reach its last frame in about the file's duration) / 16 `ffmpeg -re ... -f null`
// Usage: vidarun_bench [work folder]   (needs /usr/bin/ffmpeg)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Vidarun.h"
#include "VidrEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double cpuSeconds(int who)
{
    rusage ru{};
    getrusage(who, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Runs the ffmpeg command with an argument list (no shell); returns its exit code. With pErr, its
// error output is collected there.
int runFfmpeg(const std::vector<std::string>& args, std::string* pErr = nullptr)
{
    int fds[2] = {-1, -1};
    if (pErr && pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        if (pErr) {
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
        }
        std::vector<char*> argv;
        static const char* kHead[] = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
        for (const char* s : kHead)
            argv.push_back(const_cast<char*>(s));
        for (const std::string& s : args)
            argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        execv("/usr/bin/ffmpeg", argv.data());
        _exit(127);
    }
    if (pErr) {
        close(fds[1]);
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            pErr->append(buf, static_cast<size_t>(n));
        close(fds[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool makeClip(const std::string& path, const char* size, int seconds, int gop)
{
    const std::string src = std::string("testsrc2=s=") + size + ":r=25:d=" + std::to_string(seconds);
    return runFfmpeg({"-f", "lavfi", "-i", src, "-c:v", "libx264", "-preset", "veryfast", "-g", std::to_string(gop),
                      "-keyint_min", std::to_string(gop), "-sc_threshold", "0", "-bf", "2", "-pix_fmt", "yuv420p",
                      path})
        == 0;
}

// ffmpeg's own time for the decoding loop, from the "bench: ... rtime=1.234s" line of -benchmark.
double ffmpegRtime(const std::vector<std::string>& args)
{
    std::string err;
    std::vector<std::string> a = {"-benchmark", "-v", "info"};
    a.insert(a.end(), args.begin(), args.end());
    if (runFfmpeg(a, &err) != 0)
        return -1;
    const size_t at = err.rfind("rtime=");
    return at == std::string::npos ? -1 : std::atof(err.c_str() + at + 6);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One playing port of (4): when its Play was called and when its end arrived.
struct PortRun {
    Clock::time_point played;
    std::atomic<double> playSeconds{-1};
    std::atomic<int>* pEnds = nullptr;
};

void onFileEnd(int, void* user)
{
    auto* r = static_cast<PortRun*>(user);
    if (r->playSeconds.load() < 0) {
        r->playSeconds = secondsSince(r->played);
        r->pEnds->fetch_add(1);
    }
}

int openPlaying(const std::string& path)
{
    int port = -1;
    if (!Vidr_GetPort(&port))
        return -1;
    if (!Vidr_OpenFile(port, path.c_str()) || !Vidr_Play(port, nullptr)) {
        Vidr_FreePort(port);
        return -1;
    }
    return port;
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : "/tmp/vidarun_bench";
    std::string mk = "mkdir -p '" + dir + "'";
    if (dir.find('\'') != std::string::npos || std::system(mk.c_str()) != 0) {
        std::fprintf(stderr, "cannot use work folder %s\n", dir.c_str());
        return 1;
    }
    const std::string clip1080 = dir + "/bench_1080p_gop50.mp4";
    const std::string clip720 = dir + "/bench_720p.mp4";
    std::printf("generating recordings in %s ...\n", dir.c_str());
    if (!makeClip(clip1080, "1920x1080", 8, 50) || !makeClip(clip720, "1280x720", 10, 25)) {
        std::fprintf(stderr, "ffmpeg could not generate the recordings\n");
        return 1;
    }

    // One decoder thread count for both sides: one per core.
    const int threads = static_cast<int>(std::min(16u, std::max(1u, std::thread::hardware_concurrency())));
    vidr::setDecoderThreads(threads);
    const std::string sThreads = std::to_string(threads);

    // (1) Decode throughput: step through every frame of the 1080p file headless; each step must show
    // the next frame. Best of three runs on each side.
    std::printf("(1) decode throughput ...\n");
    std::fflush(stdout);
    double tLib = 1e9, tRef = 1e9;
    int frames = 0, shown = 0;
    for (int run = 0; run < 3; ++run) {
        int port = -1;
        Vidr_GetPort(&port);
        if (!Vidr_OpenFile(port, clip1080.c_str()))
            return 1;
        frames = static_cast<int>(Vidr_GetFileTotalFrames(port));
        const auto t0 = Clock::now();
        Vidr_Play(port, nullptr);
        Vidr_Pause(port, 1);
        Vidr_SetCurrentFrameNum(port, 0); // returns once frame 0 is shown
        int n = 0;
        while (Vidr_OneByOne(port) && static_cast<int>(Vidr_GetCurrentFrameNum(port)) == n + 1)
            ++n;
        tLib = std::min(tLib, secondsSince(t0));
        shown = n + 1;
        Vidr_FreePort(port);
        const double r = ffmpegRtime({"-threads", sThreads, "-i", clip1080, "-an", "-f", "null", "-"});
        if (r > 0)
            tRef = std::min(tRef, r);
    }
    if (shown != frames)
        std::fprintf(stderr, "(1): the port showed %d of %d frames\n", shown, frames);
    const double ratio1 = tRef / tLib;

    // (2) Step back against step forward, and (3) frame-exact seek, on the 1080p 50-frame-group file.
    std::printf("(2) step back and forward, (3) seeks ...\n");
    std::fflush(stdout);
    double medBack = 0, medFwd = 0, medSeek = 0;
    {
        const int port = openPlaying(clip1080);
        Vidr_Pause(port, 1);
        const int total = static_cast<int>(Vidr_GetFileTotalFrames(port));
        Vidr_SetCurrentFrameNum(port, static_cast<DWORD>(total - 1));
        std::vector<double> back, fwd, seek;
        for (int i = 0; i < 120; ++i) {
            const auto t = Clock::now();
            if (!Vidr_OneByOneBack(port))
                break;
            back.push_back(secondsSince(t) * 1000);
        }
        Vidr_SetCurrentFrameNum(port, 0);
        for (int i = 0; i < 120; ++i) {
            const auto t = Clock::now();
            if (!Vidr_OneByOne(port))
                break;
            fwd.push_back(secondsSince(t) * 1000);
        }
        std::mt19937 rng(7);
        for (int i = 0; i < 40; ++i) {
            const DWORD target = rng() % static_cast<unsigned>(total);
            const auto t = Clock::now();
            Vidr_SetCurrentFrameNum(port, target);
            seek.push_back(secondsSince(t) * 1000);
        }
        medBack = median(back);
        medFwd = median(fwd);
        medSeek = median(seek);
        Vidr_FreePort(port);
    }
    const double ratio2 = medFwd > 0 ? medBack / medFwd : 0;

    // (4) 16 ports of 720p25 in real time against 16 ffmpeg -re processes.
    std::printf("(4) 16 ports in real time ...\n");
    std::fflush(stdout);
    double cpuLib = 0, wallLib = 0, cpuRef = 0, wallRef = 0;
    {
        std::atomic<int> ends{0};
        std::vector<int> ports;
        std::vector<PortRun> runsLib(16);
        const double c0 = cpuSeconds(RUSAGE_SELF);
        const auto t0 = Clock::now();
        for (int i = 0; i < 16; ++i) {
            int port = -1;
            Vidr_GetPort(&port);
            runsLib[static_cast<size_t>(i)].pEnds = &ends;
            Vidr_SetFileEndCallback(port, onFileEnd, &runsLib[static_cast<size_t>(i)]);
            Vidr_OpenFile(port, clip720.c_str());
            runsLib[static_cast<size_t>(i)].played = Clock::now();
            Vidr_Play(port, nullptr);
            ports.push_back(port);
        }
        while (ends.load() < 16 && secondsSince(t0) < 60)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wallLib = secondsSince(t0);
        cpuLib = cpuSeconds(RUSAGE_SELF) - c0;
        // Real time: at normal speed a port never drops a picture, so a port that fell behind would
        // reach its end late.
        for (int p : ports) {
            if (Vidr_GetCurrentFrameNum(p) + 1 != Vidr_GetFileTotalFrames(p))
                std::fprintf(stderr, "(4): port %d ended at frame %u of %u\n", p, Vidr_GetCurrentFrameNum(p),
                             Vidr_GetFileTotalFrames(p));
        }
        double slowest = 0;
        for (const PortRun& r : runsLib)
            slowest = std::max(slowest, r.playSeconds.load());
        std::printf("(4): %d of 16 ports reached their last frame; the slowest %.2f s after its Play (file 10 s; "
                    "all opens and plays %.2f s)\n",
                    ends.load(), slowest, wallLib);
        for (int p : ports)
            Vidr_FreePort(p);

        const double r0 = cpuSeconds(RUSAGE_CHILDREN);
        const auto t1 = Clock::now();
        std::vector<std::thread> runs;
        for (int i = 0; i < 16; ++i)
            runs.emplace_back([&] {
                runFfmpeg({"-re", "-threads", sThreads, "-i", clip720, "-an", "-f", "null", "-"});
            });
        for (auto& t : runs)
            t.join();
        wallRef = secondsSince(t1);
        std::printf("(4): 16 ffmpeg -re processes ended after %.2f s\n", wallRef);
        cpuRef = cpuSeconds(RUSAGE_CHILDREN) - r0;
    }
    // Per second of the recording played (10 s), so time spent waiting for a busy machine counts on neither side.
    const double perSecLib = cpuLib / 10.0, perSecRef = cpuRef / 10.0;
    const double ratio4 = perSecLib / perSecRef;

    std::printf("\n| # | measure | Vidarun | reference | ratio | target |\n|---|---|---|---|---|---|\n");
    std::printf("| 1 | headless decode, 1080p H.264 (%d of %d frames shown) | %.1f fps | ffmpeg -f null %.1f fps | "
                "%.2f | >= 0.9 |\n",
                shown, frames, frames / tLib, frames / tRef, ratio1);
    std::printf("| 2 | median step back / step forward, 1080p, 50-frame groups | %.2f ms | %.2f ms | %.2f | <= 2 |\n",
                medBack, medFwd, ratio2);
    std::printf("| 3 | median frame-exact seek, 1080p | %.1f ms | - | - | - |\n", medSeek);
    std::printf("| 4 | CPU s per s, 16 ports 720p25 headless | %.2f | 16 x ffmpeg -re %.2f | %.2f | <= 1.2 |\n",
                perSecLib, perSecRef, ratio4);
    std::printf("\ncores: %u; decoder threads on both sides: %d\n", std::thread::hardware_concurrency(), threads);
    return 0;
}
