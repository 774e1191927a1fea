// Set-up every libFuzzer executable shares, run once before the first input.
extern "C" {
#include <libavutil/mem.h>
}

#include <cstddef>

// A damaged header makes FFmpeg allocate what it declares (up to 2 GiB for one element) before it
// finds the input too short. In the player that is address space given back at once; here it would
// end the run at libFuzzer's memory limit. FFmpeg's single allocations are capped well under that
// limit, so they fail as FFmpeg expects, while ours stay under libFuzzer's watch.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_max_alloc(size_t(128) << 20);
    return 0;
}
