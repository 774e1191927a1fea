// libFuzzer entry; FUZZ_TARGET names the function of FuzzTargets.h this executable drives.
#include "ProbeFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_TARGET(data, size);
    return 0;
}
