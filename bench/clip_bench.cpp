// clip_bench: a clip by the clip library against the ffmpeg command on the same recording.
//   60 s out of a generated 10-minute 1080p H.264 MP4 (25 fps, 2 s groups), from minute 5:
//   CLIPWRIGHT_Clip(5:00..6:00)  /  `ffmpeg -ss 300 -to 360 -i SRC -c copy DST`
// Median of five runs on each side, the page cache warm for both (one untimed run of each first).
// Usage: clip_bench [work folder]   (needs /usr/bin/ffmpeg)
#include "Clipwright.h"

#include "BenchProcess.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using bench::Clock;
using bench::Exists;
using bench::Median;
using bench::Run;

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "/tmp/clip_bench";
    mkdir(dir.c_str(), 0755);
    const std::string src = dir + "/ten-minutes-1080p.mp4";
    if (!Exists(src)) {
        std::printf("writing %s (10 min, 1080p25, H.264) ...\n", src.c_str());
        std::fflush(stdout);
        if (Run({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-t",
                 "600", "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-b:v", "8M", src})
            != 0) {
            std::fprintf(stderr, "ffmpeg could not write the recording\n");
            return 1;
        }
    }
    const std::string ours = dir + "/clip-library.mp4";
    const std::string theirs = dir + "/clip-ffmpeg.mp4";
    const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
    auto clipOurs = [&] {
        const auto t0 = Clock::now();
        const int r = CLIPWRIGHT_Clip(h, src.c_str(), 300000, 360000, ours.c_str());
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (r != CLIPWRIGHT_OK) {
            std::fprintf(stderr, "CLIPWRIGHT_Clip failed: %d\n", r);
            std::exit(1);
        }
        return s;
    };
    auto clipFfmpeg = [&] {
        const auto t0 = Clock::now();
        const int r =
            Run({"/usr/bin/ffmpeg", "-v", "error", "-y", "-ss", "300", "-to", "360", "-i", src, "-c", "copy", theirs});
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (r != 0) {
            std::fprintf(stderr, "ffmpeg failed: %d\n", r);
            std::exit(1);
        }
        return s;
    };
    clipOurs();
    clipFfmpeg();
    std::vector<double> a, b;
    for (int i = 0; i < 5; ++i) {
        a.push_back(clipOurs());
        b.push_back(clipFfmpeg());
    }
    CLIPWRIGHT_DestroyHandle(h);
    struct stat so, st;
    stat(ours.c_str(), &so);
    stat(theirs.c_str(), &st);
    const double ma = Median(a), mb = Median(b);
    std::printf("%-44s %10s %10s %8s\n", "", "library", "ffmpeg", "ratio");
    std::printf("%-44s %9.3fs %9.3fs %8.2f\n", "60 s out of 10 min 1080p MP4, median of 5", ma, mb, ma / mb);
    std::printf("%-44s %9.1fM %9.1fM\n", "output size", so.st_size / 1e6, st.st_size / 1e6);
    std::printf("target: ratio at most 1.1\n");
    return 0;
}
