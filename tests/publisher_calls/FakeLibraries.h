// The recording stand-ins' state (see FakeLibraries.cpp).
#pragma once

#include "Grabix.h"
#include "Remuxa.h"

#include <mutex>
#include <string>
#include <vector>

struct FakeState {
    std::mutex mutex; // calls may come from a racing thread
    std::vector<std::string> calls;
    REMUXA_DetailDataCallBack pfnDetail = nullptr;
    void* pDetailUser = nullptr;
    int nCreateFailures = 0; // TRS_Create fails this many times first
    int nCreateResult = 0;
    int nPublishId = 7;
    int lastParamType = -1;
    int lastParamLen = -1;
    uint32_t lastHlsParam[2] = {};
    std::vector<std::vector<uint8_t>> sent; // packets handed to the server
    std::vector<int> inputTypes;            // the type of each REMUXA_InputData, in order
    int nInputResult = 0;                   // what REMUXA_InputData returns
    bool bScreenWorks = false;              // Grabix hands out a handle and starts
    GRABIX_StreamCallBack pfnScreen = nullptr;
    void* pScreenUser = nullptr;

    void Reset();
    void Record(const std::string& call);
    int Count(const std::string& call);
    // Plays the transform: one detail record to the registered callback.
    void Deliver(uint16_t type, uint16_t frameType, uint32_t ts, std::vector<uint8_t> data = {1, 2, 3, 4});
};

FakeState& Fake();
