// libFuzzer entry; FUZZ_TARGET names the function of InputFuzzTargets.h this executable drives.
#include "InputFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_TARGET(data, size);
    return 0;
}
