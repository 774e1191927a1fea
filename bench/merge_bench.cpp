// merge_bench: joining 12 recordings with the file-edit library against ffmpeg's concat demuxer.
//   12 generated 60 s 720p25 H.264 MP4 recordings (2 s groups), joined in order:
//   CLIPWRIGHT_AddToMergeList x 12 + CLIPWRIGHT_MergeFileInList  /
//   `ffmpeg -f concat -safe 0 -i LIST -c copy DST`
// Median of five runs on each side, the page cache warm for both (one untimed run of each first).
// The first row runs each library merge in a fresh process, as a user's first merge: every file is
// probed once, and the process start is paid on both sides. The second row repeats merges on one
// handle, where the library answers the adds from what it already probed.
// Usage: merge_bench [work folder]   (needs /usr/bin/ffmpeg)
#include "BenchProcess.h"
#include "Clipwright.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using bench::Clock;

int main(int argc, char** argv)
{
    const bool bOnce = argc > 1 && std::string(argv[1]) == "--once";
    const std::string dir =
        bOnce ? (argc > 2 ? argv[2] : "/tmp/merge_bench") : (argc > 1 ? argv[1] : "/tmp/merge_bench");
    mkdir(dir.c_str(), 0755);
    const int kFiles = 12;
    const std::string first = dir + "/part-00.mp4";
    if (!bench::Exists(first)) {
        std::printf("writing %s (60 s, 720p25, H.264) ...\n", first.c_str());
        std::fflush(stdout);
        if (bench::Run({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25",
                        "-t", "60", "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-b:v", "4M", first})
            != 0) {
            std::fprintf(stderr, "ffmpeg could not write the recording\n");
            return 1;
        }
    }
    // Twelve files of one camera: the same parameters, each its own file on disk.
    std::vector<std::string> parts{first};
    for (int i = 1; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "/part-%02d.mp4", i);
        parts.push_back(dir + name);
        if (!bench::Exists(parts.back()) && bench::Run({"/bin/cp", first, parts.back()}) != 0) {
            std::fprintf(stderr, "cannot copy %s\n", first.c_str());
            return 1;
        }
    }
    const std::string list = dir + "/parts.txt";
    {
        std::ofstream out(list);
        for (const std::string& part : parts)
            out << "file '" << part << "'\n";
    }

    const std::string ours = dir + "/merged-library.mp4";
    const std::string theirs = dir + "/merged-ffmpeg.mp4";
    const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
    auto mergeOurs = [&] {
        const auto t0 = Clock::now();
        int r = CLIPWRIGHT_ClearMergeList(h);
        for (const std::string& part : parts)
            if (r == CLIPWRIGHT_OK)
                r = CLIPWRIGHT_AddToMergeList(h, part.c_str(), 0, 60000);
        if (r == CLIPWRIGHT_OK)
            r = CLIPWRIGHT_MergeFileInList(h, ours.c_str());
        const double s = bench::SecondsSince(t0);
        if (r != CLIPWRIGHT_OK) {
            std::fprintf(stderr, "the library's merge failed: %d\n", r);
            std::exit(1);
        }
        return s;
    };
    auto mergeFfmpeg = [&] {
        const auto t0 = Clock::now();
        const int r = bench::Run(
            {"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i", list, "-c", "copy", theirs});
        const double s = bench::SecondsSince(t0);
        if (r != 0) {
            std::fprintf(stderr, "ffmpeg failed: %d\n", r);
            std::exit(1);
        }
        return s;
    };
    if (bOnce) {
        mergeOurs();
        CLIPWRIGHT_DestroyHandle(h);
        return 0;
    }
    auto mergeFresh = [&] {
        const auto t0 = Clock::now();
        const int r = bench::Run({"/proc/self/exe", "--once", dir});
        const double s = bench::SecondsSince(t0);
        if (r != 0) {
            std::fprintf(stderr, "the library's merge failed in a fresh process: %d\n", r);
            std::exit(1);
        }
        return s;
    };
    mergeOurs();
    mergeFfmpeg();
    std::vector<double> a, b, c;
    for (int i = 0; i < 5; ++i) {
        c.push_back(mergeFresh());
        a.push_back(mergeOurs());
        b.push_back(mergeFfmpeg());
    }
    CLIPWRIGHT_DestroyHandle(h);
    const double ma = bench::Median(a), mb = bench::Median(b), mc = bench::Median(c);
    std::printf("%-44s %10s %10s %8s\n", "", "library", "ffmpeg", "ratio");
    std::printf("%-44s %9.3fs %9.3fs %8.2f\n", "12 x 60 s 720p MP4, fresh process, median 5", mc, mb, mc / mb);
    std::printf("%-44s %9.3fs %9.3fs %8.2f\n", "the same, repeated on one handle, median 5", ma, mb, ma / mb);
    std::printf("%-44s %9.1fM %9.1fM\n", "output size", bench::FileSize(ours) / 1e6, bench::FileSize(theirs) / 1e6);
    std::printf("target: ratio at most 1.1\n");
    return 0;
}
