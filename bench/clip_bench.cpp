// clip_bench: a clip by the clip library against the ffmpeg command on the same recording, each run
// the way a user runs it: one process per clip on both sides.
//   ours:  clip_bench --clip SRC BEGIN_MS END_MS DST   (a process that makes a handle, clips, exits)
//   peer:  ffmpeg -ss BEGIN -to END -i SRC -c copy DST
// Rows: 60 s out of a 10-minute 1080p H.264 MP4 without B-frames; the same out of a 5-minute one
// with B-frames; 60 s out of a 3-minute 720p program stream with G.711 A-law sound, written by our
// recording tool. Interleaved rounds (the order swapped each round) after one untimed run of each;
// each side's min / median / max and the ratio's. Each output is then checked with ffprobe against
// the peer's (duration within one frame, picture count, streams) and against the source's streams,
// and every difference is printed; the sound of a program stream is named by its stream map, which
// ffprobe does not read.
// Usage: clip_bench [work folder]   (needs /usr/bin/ffmpeg, /usr/bin/ffprobe, mkrecording beside it)
#include "Clipwright.h"

#include "BenchProcess.h"
#include "StreamMapSound.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int kRounds = 7;

// One clip in this process, then exit: the library side of a round.
int ClipOnce(const char* pSrc, const char* pBegin, const char* pEnd, const char* pDst)
{
    const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
    const int r = CLIPWRIGHT_Clip(h, pSrc, uint32_t(std::atol(pBegin)), uint32_t(std::atol(pEnd)), pDst);
    CLIPWRIGHT_DestroyHandle(h);
    if (r != CLIPWRIGHT_OK)
        std::fprintf(stderr, "CLIPWRIGHT_Clip failed: %d\n", r);
    return r == CLIPWRIGHT_OK ? 0 : 1;
}

std::string SelfPath()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

struct Row {
    const char* pszLabel;
    std::string src;
    std::string ext; // of the outputs: the library keeps the source's container
    int nBeginS, nEndS;
    double dFrameS;
    std::vector<std::string> peerOptions; // ffmpeg's output options beyond -c copy
};

// Writes the source once; false when the writer failed.
bool Prepare(const std::string& path, const std::vector<std::string>& writer)
{
    if (bench::Exists(path))
        return true;
    std::printf("writing %s ...\n", path.c_str());
    std::fflush(stdout);
    return bench::Run(writer) == 0 && bench::Exists(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--clip")
        return ClipOnce(argv[2], argv[3], argv[4], argv[5]);
    int exitCode = 0;
    if (bench::UsageAsked(argc, argv,
                          "usage: clip_bench [work folder]\n"
                          "  A clip by the clip library against ffmpeg -c copy, one process per clip on both sides;\n"
                          "  the recordings are written into the work folder (default /tmp/clip_bench).\n"
                          "  Needs /usr/bin/ffmpeg, /usr/bin/ffprobe and mkrecording beside this program.\n",
                          &exitCode))
        return exitCode;
    const std::string dir = argc > 1 ? argv[1] : "/tmp/clip_bench";
    mkdir(dir.c_str(), 0755);
    const std::string self = SelfPath();
    const std::string tool = self.substr(0, self.rfind('/')) + "/mkrecording";

    const std::string plain = dir + "/ten-minutes-1080p.mp4";
    const std::string bframes = dir + "/five-minutes-1080p-bframes.mp4";
    const std::string g711 = dir + "/three-minutes-720p-pcma.ps";
    if (!Prepare(plain,
                 {"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-t",
                  "600", "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-b:v", "8M", plain})
        || !Prepare(bframes,
                    {"/usr/bin/ffmpeg",
                     "-v",
                     "error",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     "testsrc2=size=1920x1080:rate=25",
                     "-t",
                     "300",
                     "-c:v",
                     "libx264",
                     "-preset",
                     "ultrafast",
                     "-x264-params",
                     "bframes=3:b-adapt=0",
                     "-g",
                     "50",
                     "-b:v",
                     "8M",
                     bframes})
        || !Prepare(g711,
                    {tool, "--quiet", "--container", "ps", "--audio", "pcma", "--size", "1280x720", "--gop", "50",
                     "--duration", "180", g711})) {
        std::fprintf(stderr, "a source recording could not be written\n");
        return 1;
    }
    const std::vector<Row> rows = {
        {"60 s of 10 min 1080p MP4", plain, "mp4", 300, 360, 0.04, {}},
        {"60 s of 5 min 1080p MP4, B-frames", bframes, "mp4", 120, 180, 0.04, {}},
        // The sound is G.711 A-law (stream type 0x90 in the stream map). libavformat takes it for MPEG
        // audio without parameters, and ffmpeg refuses to copy it: its side copies the pictures alone
        // (and is kept from complaining about the stream it leaves). The sound is checked against the
        // source, named by the stream map.
        {"60 s of 3 min 720p PS, G.711 A-law", g711, "ps", 60, 120, 0.04, {"-map", "0:v", "-f", "vob", "-v", "fatal"}},
    };

    std::printf("%d rounds per row, sides interleaved; seconds and ratios as min / median / max\n", kRounds);
    std::printf("at the start: %s\n", bench::LoadText().c_str());
    std::printf("%-36s %-22s %-22s %s\n", "", "library (process)", "ffmpeg (process)", "library / ffmpeg");
    std::vector<std::string> checks;
    for (const Row& row : rows) {
        const std::string ours = dir + "/clip-library." + row.ext;
        const std::string theirs = dir + "/clip-ffmpeg." + row.ext;
        const std::vector<std::string> runOurs = {
            self, "--clip", row.src, std::to_string(row.nBeginS * 1000), std::to_string(row.nEndS * 1000), ours};
        std::vector<std::string> runPeer = {
            "/usr/bin/ffmpeg",         "-v", "error", "-y", "-ss", std::to_string(row.nBeginS), "-to",
            std::to_string(row.nEndS), "-i", row.src, "-c", "copy"};
        runPeer.insert(runPeer.end(), row.peerOptions.begin(), row.peerOptions.end());
        runPeer.push_back(theirs);
        auto clipOurs = [&] { return bench::TimedRun(runOurs, "the library's clip"); };
        auto clipPeer = [&] { return bench::TimedRun(runPeer, "ffmpeg"); };
        clipOurs();
        clipPeer();
        bench::Rounds a, b;
        bench::Interleave(kRounds, a, b, clipOurs, clipPeer);
        std::printf("%-36s %-22s %-22s %s\n", row.pszLabel, a.text("%.3f").c_str(), b.text("%.3f").c_str(),
                    bench::RatioText(a, b).c_str());
        std::fflush(stdout);
        const bench::MediaSummary source = bench::ProbeWithStreamMap(row.src, false);
        const bench::MediaSummary mine = bench::ProbeWithStreamMap(ours), peer = bench::ProbeWithStreamMap(theirs);
        checks.push_back(std::string(row.pszLabel)
                         + ":\n    library against ffmpeg: " + bench::CompareOutputs(mine, peer, row.dFrameS)
                         + "\n    library: " + bench::CompareStreams(mine, source)
                         + "\n    ffmpeg:  " + bench::CompareStreams(peer, source));
    }
    std::printf("at the end: %s\n", bench::LoadText().c_str());
    std::printf("outputs (ffprobe; figures ours / the other's):\n");
    for (const std::string& line : checks)
        std::printf("  %s\n", line.c_str());
    std::printf("target: median ratio at most 1.0\n");
    return 0;
}
