// vidarun_bench: the playback engine against the ffmpeg command on recordings it generates.
//   (1) headless decode throughput of one port / `ffmpeg -f null` (same file, same thread count)
//   (2) median Vidr_OneByOneBack latency / median Vidr_OneByOne latency (1080p H.264, 50-frame groups)
//   (3) median latency of a frame-exact seek (1080p)
//   (4) CPU seconds per second of 16 ports playing 720p25 headless / 16 `ffmpeg -re ... -f null`
// Usage: vidarun_bench [work folder]   (needs /usr/bin/ffmpeg)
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

// Runs the ffmpeg command with an argument list (no shell); returns its exit code.
int runFfmpeg(const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid == 0) {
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
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool makeClip(const std::string& path, const char* size, int seconds, int gop)
{
    const std::string src = std::string("testsrc2=s=") + size + ":r=25:d=" + std::to_string(seconds);
    return runFfmpeg({"-f", "lavfi", "-i", src, "-c:v", "libx264", "-preset", "veryfast", "-g", std::to_string(gop),
                      "-keyint_min", std::to_string(gop), "-sc_threshold", "0", "-bf", "2", "-pix_fmt", "yuv420p", path}) == 0;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void onFileEnd(int, void* user)
{
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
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

}  // namespace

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

    // (1) Decode throughput: step through every frame of the 1080p file headless.
    double tLib = 0, tRef = 0;
    int frames = 0;
    {
        const int port = openPlaying(clip1080);
        if (port < 0)
            return 1;
        Vidr_Pause(port, 1);
        frames = static_cast<int>(Vidr_GetFileTotalFrames(port));
        const auto t0 = Clock::now();
        while (Vidr_OneByOne(port)) {
        }
        tLib = secondsSince(t0);
        if (static_cast<int>(Vidr_GetCurrentFrameNum(port)) != frames - 1)
            std::fprintf(stderr, "stepping ended at frame %u of %d\n", Vidr_GetCurrentFrameNum(port), frames);
        Vidr_FreePort(port);
        const auto t1 = Clock::now();
        runFfmpeg({"-threads", "0", "-i", clip1080, "-an", "-f", "null", "-"});
        tRef = secondsSince(t1);
    }
    const double ratio1 = tRef / tLib;

    // (2) Step back against step forward, and (3) frame-exact seek, on the 1080p 50-frame-group file.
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
    double cpuLib = 0, wallLib = 0, cpuRef = 0, wallRef = 0;
    {
        std::atomic<int> ends{0};
        std::vector<int> ports;
        const double c0 = cpuSeconds(RUSAGE_SELF);
        const auto t0 = Clock::now();
        for (int i = 0; i < 16; ++i) {
            int port = -1;
            Vidr_GetPort(&port);
            Vidr_SetFileEndCallback(port, onFileEnd, &ends);
            Vidr_OpenFile(port, clip720.c_str());
            Vidr_Play(port, nullptr);
            ports.push_back(port);
        }
        while (ends.load() < 16 && secondsSince(t0) < 60)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wallLib = secondsSince(t0);
        cpuLib = cpuSeconds(RUSAGE_SELF) - c0;
        for (int p : ports)
            Vidr_FreePort(p);

        const double r0 = cpuSeconds(RUSAGE_CHILDREN);
        const auto t1 = Clock::now();
        std::vector<std::thread> runs;
        for (int i = 0; i < 16; ++i)
            runs.emplace_back([&] { runFfmpeg({"-re", "-threads", "0", "-i", clip720, "-an", "-f", "null", "-"}); });
        for (auto& t : runs)
            t.join();
        wallRef = secondsSince(t1);
        cpuRef = cpuSeconds(RUSAGE_CHILDREN) - r0;
    }
    const double perSecLib = cpuLib / wallLib, perSecRef = cpuRef / wallRef;
    const double ratio4 = perSecLib / perSecRef;

    std::printf("\n| # | measure | Vidarun | reference | ratio | target |\n|---|---|---|---|---|---|\n");
    std::printf("| 1 | headless decode, 1080p H.264 (%d frames) | %.1f fps | ffmpeg -f null %.1f fps | %.2f | >= 0.9 |\n", frames,
                frames / tLib, frames / tRef, ratio1);
    std::printf("| 2 | median step back / step forward, 1080p, 50-frame groups | %.2f ms | %.2f ms | %.2f | <= 2 |\n", medBack,
                medFwd, ratio2);
    std::printf("| 3 | median frame-exact seek, 1080p | %.1f ms | - | - | - |\n", medSeek);
    std::printf("| 4 | CPU s per s, 16 ports 720p25 headless | %.2f | 16 x ffmpeg -re %.2f | %.2f | <= 1.2 |\n", perSecLib,
                perSecRef, ratio4);
    std::printf("\ncores: %u\n", std::thread::hardware_concurrency());
    return 0;
}
