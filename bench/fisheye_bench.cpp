// fisheye_bench: the fisheye correction's cost against plain decoding, on a 2560x2560 recording of the
// fisheye room (mkrecording --fisheye, with grain so every frame is new to the decoder).
//   (1) frames per second of one headless port stepping through the file, plain (timed from frame 41
//       on: the decoder's start-up is left out)
//   (2) the same with correction on and the ceiling 8-PTZ view (eight 640x360 PTZ sub-ports and a
//       1280x320 panorama, the sizes of sub-ports without a window); a frame counts once all nine
//       views of it are corrected
//   (3) the correction alone: milliseconds to correct one picture into all nine views, tables cached
//       (the picture rendered again after setting a PTZ centre to the value it has)
//   (4) the CPU time of (3) against the CPU time of decoding one frame: the cost, whatever else the
//       machine runs
//   (4b) the correction's CPU while stepping, as in play: the CPU per frame of the corrected run less
//       the plain run's, against the plain run's (each new picture corrected once, not one redrawn)
//   (5) the remap alone on one thread, the same nine views of a 2560x2560 picture of noise in
//       memory: every row sampling the full picture against rows that shrink it by 2 or more reading
//       the half-size copies of the planes (their making included), interleaved in one process, so
//       the machine's load weighs on both alike; (5b) the same for the panorama alone, the view that
//       reads them
//   (6) the whole job against ffmpeg's v360 filter at the same output sizes: one process decodes the
//       recording and corrects every frame into the nine views (this program started again with
//       --job), against one ffmpeg process decoding it into eight 640x360 rectilinear views and one
//       1280x320 panorama (v360, bilinear, output discarded); rounds interleaved, each side's frame
//       count checked; (6b) the same processes' CPU time (user + system, every thread)
// Three runs, plain and corrected interleaved; each figure and ratio is printed as min / median / max.
// Usage: fisheye_bench [work folder]   (needs mkrecording beside this program and /usr/bin/ffmpeg for (6))
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "Vidarun.h"
#include "VidrEngine.h"
#include "VidrFec.h"
#include "VidrFecGeometry.h"
#include "VidrFecRemap.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// CPU seconds of this process (RUSAGE_SELF) or of its ended children (RUSAGE_CHILDREN).
double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage ru{};
    getrusage(who, &ru);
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

// Steps a paused port from its current frame on to frame nLast; true when each step showed the next
// frame.
bool stepTo(int port, int nLast)
{
    int n = static_cast<int>(Vidr_GetCurrentFrameNum(port));
    while (n < nLast && Vidr_OneByOne(port) && static_cast<int>(Vidr_GetCurrentFrameNum(port)) == n + 1)
        ++n;
    return n == nLast;
}

// The engine's ring of PTZ centres in the ceiling 8-PTZ view, fractions of the picture.
const float kRing[8][2] = {{0.30f, 0.30f}, {0.51f, 0.30f}, {0.72f, 0.30f}, {0.72f, 0.51f},
                           {0.72f, 0.72f}, {0.51f, 0.72f}, {0.30f, 0.72f}, {0.30f, 0.51f}};
constexpr float kPtzZoom = 0.4f;

// Nine sub-ports of the ceiling 8-PTZ view, at the engine's ring of centres, the circle left to the
// fallback (the recording's lens fills the picture).
bool makeEightPtzView(int port)
{
    const auto& ring = kRing;
    if (!Vidr_FEC_Enable(port))
        return false;
    for (const auto& c : ring) {
        int sub = -1;
        FEC_PARAM p;
        if (!Vidr_FEC_GetPort(port, &sub, INSTALL_CEILING, FEC_CORRECT_PTZ) || !Vidr_FEC_GetParam(port, sub, &p))
            return false;
        p.fPTZPositionX = c[0];
        p.fPTZPositionY = c[1];
        p.fZoom = kPtzZoom;
        p.nUpType = FEC_UPDATE_PTZPOS | FEC_UPDATE_ZOOM;
        if (!Vidr_FEC_SetParam(port, sub, &p))
            return false;
    }
    int pano = -1;
    return Vidr_FEC_GetPort(port, &pano, INSTALL_CEILING, FEC_CORRECT_360) && pano >= 0;
}

// (5): per round, milliseconds of one thread remapping the nine views (or the panorama alone) with
// full-picture tables and with the levels the tables choose, the half copy made each time; the share
// of the nine views' output pixels that read the half copy.
void remapAlone(int nRounds, bool bPanoOnly, std::vector<double>& msFull, std::vector<double>& msHalf,
                double& fHalfShare)
{
    using namespace vidr::fec;
    const int w = 2560, h = 2560, ls = w + 64, cs = w / 2 + 32;
    std::vector<uint8_t> y(static_cast<size_t>(ls) * h), u(static_cast<size_t>(cs) * h / 2), v(u.size());
    uint32_t seed = 1;
    for (auto* plane : {&y, &u, &v})
        for (auto& b : *plane) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
    const HalfSize hs = halfLuma(w, h), chs = halfLuma(w / 2, h / 2);
    std::vector<uint8_t> half(static_cast<size_t>(hs.stride) * hs.h), uHalf(static_cast<size_t>(chs.stride) * chs.h),
        vHalf(uHalf.size());
    const Planes planes{y.data(),    u.data(),  v.data(),     ls,           cs,
                        half.data(), hs.stride, uHalf.data(), vHalf.data(), chs.stride};

    std::vector<View> views;
    View base;
    base.nMount = kCeiling;
    base.lens = lensFromBox(0, 0, 0, 0, w, h);
    base.srcW = w;
    base.srcH = h;
    for (const auto& c : kRing) {
        View pv = base;
        pv.nKind = kPtz;
        pv.outW = 640;
        pv.outH = 360;
        pv.cam = ptzCamera(kCeiling, base.lens, c[0] * w, c[1] * h, kPtzZoom);
        views.push_back(pv);
    }
    View pano = base;
    pano.nKind = kPano;
    pano.outW = 1280;
    pano.outH = 320;
    views.push_back(pano);

    std::vector<Table> full(views.size()), mip(views.size());
    size_t nPixels = 0, nHalf = 0;
    for (size_t i = 0; i < views.size(); ++i)
        for (Table* t : {&full[i], &mip[i]}) {
            t->resize(views[i].outW, views[i].outH);
            t->lumaStride = ls;
            t->chromaStride = cs;
            t->halfStride = hs.stride;
            t->chromaHalfStride = chs.stride;
            buildRows(views[i], *t, 0, t->outH, t == &full[i] ? 1e30 : kHalfScale);
            if (t == &mip[i]) {
                nPixels += static_cast<size_t>(t->outW) * t->outH;
                for (uint8_t l : t->level)
                    nHalf += l ? static_cast<size_t>(t->outW) : 0;
            }
        }
    fHalfShare = static_cast<double>(nHalf) / static_cast<double>(nPixels);

    std::vector<uint32_t> out(1280 * 640);
    // The tables from first on (all nine, or the panorama alone).
    auto pass = [&](const std::vector<Table>& tables, size_t first, bool bMakeHalf) {
        const auto t0 = Clock::now();
        if (bMakeHalf) {
            makeHalfRows(y.data(), ls, hs, half.data(), 0, hs.h);
            makeHalfRows(u.data(), cs, chs, uHalf.data(), 0, chs.h);
            makeHalfRows(v.data(), cs, chs, vHalf.data(), 0, chs.h);
        }
        for (size_t i = first; i < tables.size(); ++i)
            remapRows(tables[i], planes, false, out.data(), 0, tables[i].outH);
        return secondsSince(t0) * 1000;
    };
    pass(full, 0, false); // untimed: the pages of every buffer touched once
    pass(mip, 0, true);
    for (int r = 0; r < nRounds; ++r) {
        const size_t first = static_cast<size_t>(bPanoOnly ? views.size() - 1 : 0);
        // Each side in turn goes first, so neither always finds the caches as the other left them.
        if (r % 2) {
            msHalf.push_back(pass(mip, first, true));
            msFull.push_back(pass(full, first, false));
        } else {
            msFull.push_back(pass(full, first, false));
            msHalf.push_back(pass(mip, first, true));
        }
    }
}

const char kUsage[] = "usage: fisheye_bench [work folder]\n"
                      "  The fisheye correction's cost against plain decoding and against ffmpeg's v360 filter,\n"
                      "  on a 2560x2560 recording written into the work folder (default /tmp/fisheye_bench) by the\n"
                      "  mkrecording beside this program. Needs /usr/bin/ffmpeg for the comparison with v360.\n";

// The job of one process in (6): every frame of the recording decoded and corrected into the nine views.
// 0 when every frame was shown and corrected.
int correctionJob(const std::string& clip)
{
    int port = -1;
    if (!Vidr_GetPort(&port) || !Vidr_OpenFile(port, clip.c_str()) || !makeEightPtzView(port))
        return 1;
    auto fec = vidr::fecOfPort(port);
    const int frames = static_cast<int>(Vidr_GetFileTotalFrames(port));
    Vidr_Play(port, nullptr);
    Vidr_Pause(port, 1);
    Vidr_SetCurrentFrameNum(port, 0);
    const bool bShown = stepTo(port, frames - 1);
    if (!fec || !fec->waitIdle(60000))
        return 1;
    const int64_t corrected = fec->renderedFrames();
    Vidr_FreePort(port);
    return bShown && corrected >= frames ? 0 : 1;
}

// ffmpeg's v360 graph for the same nine outputs: eight rectilinear 640x360 views around the lens and one
// 1280x320 panorama, from a 180-degree fisheye, bilinear as ours.
std::string v360Graph()
{
    std::string g = "[0:v]split=9";
    for (int i = 0; i < 9; ++i)
        g += "[s" + std::to_string(i) + "]";
    for (int i = 0; i < 8; ++i)
        g += ";[s" + std::to_string(i) + "]v360=input=fisheye:output=flat:ih_fov=180:iv_fov=180:h_fov=60:v_fov=35"
            + ":pitch=-40:yaw=" + std::to_string(i * 45 - 180) + ":interp=linear:w=640:h=360[o" + std::to_string(i)
            + "]";
    g += ";[s8]v360=input=fisheye:output=equirect:ih_fov=180:iv_fov=180:h_fov=360:v_fov=90:pitch=-45"
         ":interp=linear:w=1280:h=320[o8]";
    return g;
}

std::vector<std::string> v360Command(const std::string& clip, const std::string& strSink)
{
    std::vector<std::string> args = {"/usr/bin/ffmpeg", "-v",       "error", "-nostdin", "-y", "-i", clip,
                                     "-filter_complex", v360Graph()};
    for (int i = 0; i < 9; ++i) {
        const std::vector<std::string> out = {"-map", "[o" + std::to_string(i) + "]", "-f",
                                              i == 8 ? "framecrc" : "null", i == 8 ? strSink : "-"};
        args.insert(args.end(), out.begin(), out.end());
    }
    return args;
}

// Lines of a framecrc file that describe a frame.
int framecrcFrames(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    int n = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f))
        if (line[0] != '#' && line[0] != '\n')
            ++n;
    std::fclose(f);
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::string(argv[1]) == "--job")
        return correctionJob(argv[2]);
    int exitCode = 0;
    if (bench::UsageAsked(argc, argv, kUsage, &exitCode))
        return exitCode;
    if (argc > 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string dir = argc > 1 ? argv[1] : "/tmp/fisheye_bench";
    std::printf("start: %s\n", bench::LoadText().c_str());
    std::system(("mkdir -p '" + dir + "'").c_str());
    const std::string clip = dir + "/fisheye2560.mp4";
    const int kFrames = 100, kWarmFrames = 40;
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

    // Per run: seconds for the timed frames plain and corrected; per picture: the correction alone,
    // wall and CPU, and the CPU of decoding.
    const int kRuns = 3;
    std::vector<double> tPlain(kRuns), tFec(kRuns), tCorrect(kRuns), cpuDecode(kRuns), cpuCorrect(kRuns),
        cpuStepFec(kRuns);
    int frames = 0, timed = 1;
    bool bAllShown = true, bAllCorrected = true;
    for (int run = 0; run < kRuns; ++run) {
        for (int withFec = 0; withFec < 2; ++withFec) {
            int port = -1;
            Vidr_GetPort(&port);
            if (!Vidr_OpenFile(port, clip.c_str()))
                return 1;
            frames = static_cast<int>(Vidr_GetFileTotalFrames(port));
            if (withFec && !makeEightPtzView(port))
                return 1;
            auto fec = vidr::fecOfPort(port);
            Vidr_Play(port, nullptr);
            Vidr_Pause(port, 1);
            Vidr_SetCurrentFrameNum(port, 0);
            // Untimed: while the first frames decode, the decoder's threads grow their picture pools
            // (a zeroed buffer per picture they still hold), a cost a port pays once and that would
            // otherwise weigh on a file this short.
            bAllShown = stepTo(port, kWarmFrames) && bAllShown;
            if (fec)
                fec->waitIdle(60000);
            const auto t0 = Clock::now();
            const double c0 = cpuSeconds();
            const int64_t nBefore = fec ? fec->renderedFrames() : 0;
            bAllShown = stepTo(port, frames - 1) && bAllShown;
            timed = frames - 1 - kWarmFrames;
            if (fec) {
                fec->waitIdle(60000);
                bAllCorrected = bAllCorrected && fec->renderedFrames() - nBefore >= timed;
            }
            const double t = secondsSince(t0);
            (withFec ? tFec : tPlain)[run] = t;
            (withFec ? cpuStepFec : cpuDecode)[run] = (cpuSeconds() - c0) / timed;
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
                tCorrect[run] = secondsSince(t1) / kRedraws;
                cpuCorrect[run] = (cpuSeconds() - c1) / kRedraws;
            }
            Vidr_FreePort(port);
        }
    }
    // Figures and ratios of each run, as min / median / max.
    auto spread = [](std::vector<double> v, double k) {
        std::sort(v.begin(), v.end());
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f / %.2f / %.2f", v.front() * k, v[v.size() / 2] * k, v.back() * k);
        return std::string(buf);
    };
    std::vector<double> fpsPlain(kRuns), fpsFec(kRuns), msDecode(kRuns), rFps(kRuns), rWall(kRuns), rCpu(kRuns),
        cpuStepCorrect(kRuns), rStepCpu(kRuns);
    for (int r = 0; r < kRuns; ++r) {
        fpsPlain[r] = timed / tPlain[r];
        fpsFec[r] = timed / tFec[r];
        msDecode[r] = tPlain[r] / timed;
        rFps[r] = fpsFec[r] / fpsPlain[r];
        rWall[r] = tCorrect[r] / msDecode[r];
        rCpu[r] = cpuCorrect[r] / cpuDecode[r];
        cpuStepCorrect[r] = cpuStepFec[r] - cpuDecode[r]; // the plain run of the same round
        rStepCpu[r] = cpuStepCorrect[r] / cpuDecode[r];
    }
    std::printf("\n%s%s", bAllShown ? "" : "(some steps did not show the next frame)\n",
                bAllCorrected ? "" : "(not every frame was corrected)\n");
    std::printf("Runs interleaved (plain, then corrected), each figure min / median / max of %d runs.\n\n", kRuns);
    std::printf("| # | measure | value | reference | ratio | target |\n|---|---|---|---|---|---|\n");
    std::printf("| 1 | plain decode, 2560x2560 H.264, frames %d to %d | %s fps | | | |\n", kWarmFrames + 1, frames - 1,
                spread(fpsPlain, 1).c_str());
    std::printf("| 2 | decode + ceiling 8-PTZ correction (9 views) | %s fps | plain | %s | |\n",
                spread(fpsFec, 1).c_str(), spread(rFps, 1).c_str());
    std::printf("| 3 | correction of one picture into 9 views | %s ms | decode %s ms/frame | %s | < 1 |\n",
                spread(tCorrect, 1000).c_str(), spread(msDecode, 1000).c_str(), spread(rWall, 1).c_str());
    std::printf("| 4 | CPU time of that correction | %s ms | decode CPU %s ms/frame | %s | < 1 |\n",
                spread(cpuCorrect, 1000).c_str(), spread(cpuDecode, 1000).c_str(), spread(rCpu, 1).c_str());
    std::printf("| 4b | CPU of the correction per frame while stepping (corrected run less plain run) | %s ms | "
                "decode CPU %s ms/frame | %s | < 1 |\n",
                spread(cpuStepCorrect, 1000).c_str(), spread(cpuDecode, 1000).c_str(), spread(rStepCpu, 1).c_str());

    const int kRemapRounds = 15;
    for (bool bPanoOnly : {false, true}) {
        std::vector<double> msFull, msHalf, rHalf;
        double fHalfShare = 0;
        remapAlone(kRemapRounds, bPanoOnly, msFull, msHalf, fHalfShare);
        for (int r = 0; r < kRemapRounds; ++r)
            rHalf.push_back(msHalf[static_cast<size_t>(r)] / msFull[static_cast<size_t>(r)]);
        if (bPanoOnly)
            std::printf("| 5b | the same, the 1280x320 panorama alone | %s ms | full picture only %s ms | %s | |\n",
                        spread(msHalf, 1).c_str(), spread(msFull, 1).c_str(), spread(rHalf, 1).c_str());
        else
            std::printf("| 5 | remap of the 9 views on one thread, half copy where they shrink (%.0f %% of the "
                        "pixels) | %s ms | full picture only %s ms | %s | |\n",
                        fHalfShare * 100, spread(msHalf, 1).c_str(), spread(msFull, 1).c_str(),
                        spread(rHalf, 1).c_str());
    }

    // (6): one process per job on each side, in turn, each side first in every other round.
    const int kJobRounds = 5;
    bench::Rounds ours, theirs, oursCpu, theirsCpu;
    bool bJobsComplete = true;
    const std::string self = selfFolder() + "/fisheye_bench";
    const std::string crc = dir + "/v360-panorama.framecrc";
    const bool bHaveFfmpeg = access("/usr/bin/ffmpeg", X_OK) == 0;
    for (int r = 0; bHaveFfmpeg && r < kJobRounds; ++r) {
        for (int side = 0; side < 2; ++side) {
            const bool bOurs = (side == 0) == (r % 2 == 0);
            const auto t0 = bench::Clock::now();
            const double c0 = cpuSeconds(RUSAGE_CHILDREN);
            const int rc = bOurs ? bench::Run({self, "--job", clip}) : bench::Run(v360Command(clip, crc));
            const double t = bench::SecondsSince(t0);
            (bOurs ? ours : theirs).add(t);
            (bOurs ? oursCpu : theirsCpu).add(cpuSeconds(RUSAGE_CHILDREN) - c0);
            bJobsComplete = bJobsComplete && rc == 0 && (bOurs || framecrcFrames(crc) == frames);
        }
    }
    if (bHaveFfmpeg) {
        std::printf("| 6 | decode + 9 views, whole recording, one process | %s s | ffmpeg v360 %s s | %s | |\n",
                    ours.text().c_str(), theirs.text().c_str(), bench::RatioText(ours, theirs).c_str());
        std::printf("| 6b | CPU time of those processes | %s s | ffmpeg v360 %s s | %s | |\n", oursCpu.text().c_str(),
                    theirsCpu.text().c_str(), bench::RatioText(oursCpu, theirsCpu).c_str());
        std::printf("%s", bJobsComplete ? "" : "(a job did not correct every frame)\n");
    } else {
        std::printf("| 6 | (no /usr/bin/ffmpeg: not measured) | | | | |\n");
    }
    std::printf("\n%d decoder threads; (5) min / median / max of %d interleaved rounds, (6) of %d\n", threads,
                kRemapRounds, kJobRounds);
    std::printf("end: %s\n", bench::LoadText().c_str());
    return 0;
}
