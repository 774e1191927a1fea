// fisheye_bench: the fisheye correction's cost against plain decoding, on a 2560x2560 recording of the
// fisheye room (mkrecording --fisheye, with grain so every frame is new to the decoder).
//   (1) frames per second of one headless port stepping through the file, plain
//   (2) the same with correction on and the ceiling 8-PTZ view (eight 640x360 PTZ sub-ports and a
//       1280x320 panorama, the sizes of sub-ports without a window); a frame counts once all nine
//       views of it are corrected
//   (3) the correction alone: milliseconds to correct one picture into all nine views, tables cached
//       (the picture rendered again after setting a PTZ centre to the value it has)
//   (4) the CPU time of (3) against the CPU time of decoding one frame: the cost, whatever else the
//       machine runs
// Usage: fisheye_bench [work folder]   (needs mkrecording beside this program)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Vidarun.h"
#include "VidrEngine.h"
#include "VidrFec.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double cpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

std::string selfFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string s(buf, static_cast<size_t>(n));
    return s.substr(0, s.rfind('/'));
}

// Steps a paused port through every frame; true when each step showed the next frame.
bool stepThrough(int port, int frames)
{
    Vidr_SetCurrentFrameNum(port, 0);
    int n = 0;
    while (n + 1 < frames && Vidr_OneByOne(port) && static_cast<int>(Vidr_GetCurrentFrameNum(port)) == n + 1)
        ++n;
    return n + 1 == frames;
}

// Nine sub-ports of the ceiling 8-PTZ view, at the engine's ring of centres, the circle left to the
// fallback (the recording's lens fills the picture).
bool makeEightPtzView(int port)
{
    static const float ring[8][2] = {{0.30f, 0.30f}, {0.51f, 0.30f}, {0.72f, 0.30f}, {0.72f, 0.51f},
                                     {0.72f, 0.72f}, {0.51f, 0.72f}, {0.30f, 0.72f}, {0.30f, 0.51f}};
    if (!Vidr_FEC_Enable(port))
        return false;
    for (const auto& c : ring) {
        int sub = -1;
        FEC_PARAM p;
        if (!Vidr_FEC_GetPort(port, &sub, INSTALL_CEILING, FEC_CORRECT_PTZ) || !Vidr_FEC_GetParam(port, sub, &p))
            return false;
        p.fPTZPositionX = c[0];
        p.fPTZPositionY = c[1];
        p.fZoom = 0.4f;
        p.nUpType = FEC_UPDATE_PTZPOS | FEC_UPDATE_ZOOM;
        if (!Vidr_FEC_SetParam(port, sub, &p))
            return false;
    }
    int pano = -1;
    return Vidr_FEC_GetPort(port, &pano, INSTALL_CEILING, FEC_CORRECT_360) && pano >= 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "/tmp/fisheye_bench";
    std::system(("mkdir -p '" + dir + "'").c_str());
    const std::string clip = dir + "/fisheye2560.mp4";
    const int kFrames = 100;
    if (access(clip.c_str(), R_OK) != 0) {
        std::printf("writing %s ...\n", clip.c_str());
        std::fflush(stdout);
        const std::string cmd = "'" + selfFolder() + "/mkrecording' --fisheye auto --grain 3 --size 2560x2560 --fps 25 "
            + "--gop 25 --frames " + std::to_string(kFrames) + " -q '" + clip + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "cannot write the recording\n");
            return 1;
        }
    }
    const int threads = static_cast<int>(std::min(16u, std::max(1u, std::thread::hardware_concurrency())));
    vidr::setDecoderThreads(threads);

    double tPlain = 1e9, tFec = 1e9, tCorrect = 1e9, cpuDecode = 1e9, cpuCorrect = 1e9;
    int frames = 0;
    bool bAllShown = true, bAllCorrected = true;
    for (int run = 0; run < 3; ++run) {
        for (int withFec = 0; withFec < 2; ++withFec) {
            int port = -1;
            Vidr_GetPort(&port);
            if (!Vidr_OpenFile(port, clip.c_str()))
                return 1;
            frames = static_cast<int>(Vidr_GetFileTotalFrames(port));
            if (withFec && !makeEightPtzView(port))
                return 1;
            auto fec = vidr::fecOfPort(port);
            const auto t0 = Clock::now();
            const double c0 = cpuSeconds();
            Vidr_Play(port, nullptr);
            Vidr_Pause(port, 1);
            const int64_t nBefore = fec ? fec->renderedFrames() : 0;
            bAllShown = stepThrough(port, frames) && bAllShown;
            if (fec) {
                fec->waitIdle(60000);
                bAllCorrected = bAllCorrected && fec->renderedFrames() - nBefore >= frames - 1;
            }
            const double t = secondsSince(t0);
            (withFec ? tFec : tPlain) = std::min(withFec ? tFec : tPlain, t);
            if (!withFec)
                cpuDecode = std::min(cpuDecode, (cpuSeconds() - c0) / frames);
            if (fec) {
                // The correction alone: the shown picture again into all nine views, 20 times.
                const int kRedraws = 20;
                const auto t1 = Clock::now();
                const double c1 = cpuSeconds();
                for (int i = 0; i < kRedraws; ++i) {
                    FEC_PARAM p;
                    Vidr_FEC_GetParam(port, 0, &p);
                    p.nUpType = FEC_UPDATE_PTZPOS; // the same centre: rendered again, no table rebuilt
                    Vidr_FEC_SetParam(port, 0, &p);
                    fec->waitIdle(60000);
                }
                tCorrect = std::min(tCorrect, secondsSince(t1) / kRedraws);
                cpuCorrect = std::min(cpuCorrect, (cpuSeconds() - c1) / kRedraws);
            }
            Vidr_FreePort(port);
        }
    }
    const double fpsPlain = frames / tPlain, fpsFec = frames / tFec;
    const double msDecode = 1000.0 / fpsPlain, msCorrect = tCorrect * 1000.0;
    std::printf("\n%s%s", bAllShown ? "" : "(some steps did not show the next frame)\n",
                bAllCorrected ? "" : "(not every frame was corrected)\n");
    std::printf("| # | measure | value | reference | ratio | target |\n|---|---|---|---|---|---|\n");
    std::printf("| 1 | plain decode, 2560x2560 H.264, %d frames | %.1f fps | | | |\n", frames, fpsPlain);
    std::printf("| 2 | decode + ceiling 8-PTZ correction (9 views) | %.1f fps | plain %.1f fps | %.2f | |\n", fpsFec,
                fpsPlain, fpsFec / fpsPlain);
    std::printf("| 3 | correction of one picture into 9 views | %.2f ms | decode %.2f ms/frame | %.2f | < 1 |\n",
                msCorrect, msDecode, msCorrect / msDecode);
    std::printf("| 4 | CPU time of that correction | %.2f ms | decode %.2f ms/frame | %.2f | < 1 |\n",
                cpuCorrect * 1000, cpuDecode * 1000, cpuCorrect / cpuDecode);
    std::printf("\n%d decoder threads; best of three runs\n", threads);
    return 0;
}
