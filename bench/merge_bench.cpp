// merge_bench: joining recordings with the file-edit library against ffmpeg's concat demuxer, each
// run the way a user runs it: one process per merge on both sides.
//   ours:  merge_bench --merge DST SRC...   (a process that makes a handle, lists every file, merges,
//          exits: every file is probed as a user's merge probes it)
//   peer:  ffmpeg -f concat -safe 0 -i LIST -c copy DST
// Rows: 12 x 60 s 720p25 H.264 MP4 without B-frames; the same with B-frames; 4 x 60 s 720p program
// streams with G.711 A-law sound written by our recording tool. Each row's parts are one file copied,
// so all share their parameters. Interleaved rounds (the order swapped each round) after one untimed
// run of each; each side's min / median / max and the ratio's. Each output is then checked with
// ffprobe against the peer's (duration within one frame, picture count, streams) and against the
// source's streams, and every difference is printed; the sound of a program stream is named by its
// stream map, which ffprobe does not read.
// Usage: merge_bench [work folder]   (needs /usr/bin/ffmpeg, /usr/bin/ffprobe, mkrecording beside it)
#include "BenchProcess.h"
#include "StreamMapSound.h"
#include "Clipwright.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int kRounds = 7;

// One merge in this process, then exit: the library side of a round.
int MergeOnce(int nFiles, char** ppFiles, const char* pDst)
{
    const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
    int r = CLIPWRIGHT_OK;
    for (int i = 0; i < nFiles && r == CLIPWRIGHT_OK; ++i)
        r = CLIPWRIGHT_AddToMergeList(h, ppFiles[i], 0, 60000);
    if (r == CLIPWRIGHT_OK)
        r = CLIPWRIGHT_MergeFileInList(h, pDst);
    CLIPWRIGHT_DestroyHandle(h);
    if (r != CLIPWRIGHT_OK)
        std::fprintf(stderr, "the library's merge failed: %d\n", r);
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
    std::string stem; // parts are STEM-00.EXT ... in the work folder
    std::string ext;
    int nParts;
    std::vector<std::string> writer;     // writes part 00; "OUT" stands for its path
    std::vector<std::string> peerFormat; // ffmpeg's output options beyond the file name
};

// The row's parts, the first written once and the rest copied from it; empty when that failed.
std::vector<std::string> Parts(const std::string& dir, const Row& row)
{
    std::vector<std::string> parts;
    for (int i = 0; i < row.nParts; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "-%02d.", i);
        parts.push_back(dir + "/" + row.stem + name + row.ext);
    }
    if (!bench::Exists(parts[0])) {
        std::printf("writing %s ...\n", parts[0].c_str());
        std::fflush(stdout);
        std::vector<std::string> args = row.writer;
        for (std::string& a : args)
            if (a == "OUT")
                a = parts[0];
        if (bench::Run(args) != 0 || !bench::Exists(parts[0]))
            return {};
    }
    for (size_t i = 1; i < parts.size(); ++i)
        if (!bench::Exists(parts[i]) && bench::Run({"/bin/cp", parts[0], parts[i]}) != 0)
            return {};
    return parts;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--merge")
        return MergeOnce(argc - 3, argv + 3, argv[2]);
    int exitCode = 0;
    if (bench::UsageAsked(
            argc, argv,
            "usage: merge_bench [work folder]\n"
            "  Joining recordings with the file-edit library against ffmpeg's concat demuxer, one process\n"
            "  per merge on both sides; the recordings are written into the work folder (default\n"
            "  /tmp/merge_bench). Needs /usr/bin/ffmpeg, /usr/bin/ffprobe and mkrecording beside this program.\n",
            &exitCode))
        return exitCode;
    const std::string dir = argc > 1 ? argv[1] : "/tmp/merge_bench";
    mkdir(dir.c_str(), 0755);
    const std::string self = SelfPath();
    const std::string tool = self.substr(0, self.rfind('/')) + "/mkrecording";
    const std::vector<std::string> x264 = {"/usr/bin/ffmpeg",
                                           "-v",
                                           "error",
                                           "-y",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "testsrc2=size=1280x720:rate=25",
                                           "-t",
                                           "60",
                                           "-c:v",
                                           "libx264",
                                           "-preset",
                                           "ultrafast",
                                           "-g",
                                           "50",
                                           "-b:v",
                                           "4M"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& more) {
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    const std::vector<Row> rows = {
        {"12 x 60 s 720p MP4", "part", "mp4", 12, with(x264, {"OUT"}), {}},
        {"12 x 60 s 720p MP4, B-frames",
         "bpart",
         "mp4",
         12,
         with(x264, {"-x264-params", "bframes=3:b-adapt=0", "OUT"}),
         {}},
        // The sound is G.711 A-law (stream type 0x90 in the stream map). libavformat takes it for MPEG
        // audio without parameters, and ffmpeg refuses to copy it: its side joins the pictures alone
        // (and is kept from complaining about the stream it leaves). The sound is checked against the
        // source, named by the stream map.
        {"4 x 60 s 720p PS, G.711 A-law",
         "pcma",
         "ps",
         4,
         {tool, "--quiet", "--container", "ps", "--audio", "pcma", "--size", "1280x720", "--gop", "50", "--duration",
          "60", "OUT"},
         {"-map", "0:v", "-f", "vob", "-v", "fatal"}},
    };

    std::printf("%d rounds per row, sides interleaved; seconds and ratios as min / median / max\n", kRounds);
    std::printf("at the start: %s\n", bench::LoadText().c_str());
    std::printf("%-36s %-22s %-22s %s\n", "", "library (process)", "ffmpeg (process)", "library / ffmpeg");
    std::vector<std::string> checks;
    for (const Row& row : rows) {
        const std::vector<std::string> parts = Parts(dir, row);
        if (parts.empty()) {
            std::fprintf(stderr, "the parts of \"%s\" could not be written\n", row.pszLabel);
            return 1;
        }
        const std::string list = dir + "/" + row.stem + ".txt";
        {
            std::ofstream out(list);
            for (const std::string& part : parts)
                out << "file '" << part << "'\n";
        }
        const std::string ours = dir + "/merged-library-" + row.stem + "." + row.ext;
        const std::string theirs = dir + "/merged-ffmpeg-" + row.stem + "." + row.ext;
        std::vector<std::string> runOurs = {self, "--merge", ours};
        runOurs.insert(runOurs.end(), parts.begin(), parts.end());
        std::vector<std::string> runPeer = {"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "concat",
                                            "-safe",           "0",  "-i",    list, "-c", "copy"};
        runPeer.insert(runPeer.end(), row.peerFormat.begin(), row.peerFormat.end());
        runPeer.push_back(theirs);
        auto mergeOurs = [&] { return bench::TimedRun(runOurs, "the library's merge"); };
        auto mergePeer = [&] { return bench::TimedRun(runPeer, "ffmpeg"); };
        mergeOurs();
        mergePeer();
        bench::Rounds a, b;
        bench::Interleave(kRounds, a, b, mergeOurs, mergePeer);
        std::printf("%-36s %-22s %-22s %s\n", row.pszLabel, a.text("%.3f").c_str(), b.text("%.3f").c_str(),
                    bench::RatioText(a, b).c_str());
        std::fflush(stdout);
        const bench::MediaSummary source = bench::ProbeWithStreamMap(parts[0], false);
        const bench::MediaSummary mine = bench::ProbeWithStreamMap(ours), peer = bench::ProbeWithStreamMap(theirs);
        checks.push_back(std::string(row.pszLabel)
                         + ":\n    library against ffmpeg: " + bench::CompareOutputs(mine, peer, 0.04)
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
