// A playback-library port owned by one test (needs Vidarun).
#pragma once

#include "Vidarun.h"

// Freed when the test leaves, also through a failed check: declared after the records its
// callbacks write to, it is gone (and its callbacks over) before they are. Converts to the port
// number, so it goes straight into the library's calls.
class TestPort {
public:
    TestPort() = default;
    explicit TestPort(int nPort) : m_nPort(nPort) {}
    ~TestPort() { Free(); }
    TestPort(const TestPort&) = delete;
    TestPort& operator=(const TestPort&) = delete;

    // Takes a fresh port; false when the library has none left.
    bool Get()
    {
        Free();
        int nPort = -1;
        if (!Vidr_GetPort(&nPort))
            return false;
        m_nPort = nPort;
        return true;
    }

    // Vidr_FreePort's result, for tests that check it; afterwards the object holds no port.
    BOOL Free()
    {
        if (m_nPort < 0)
            return FALSE;
        const BOOL bFreed = Vidr_FreePort(m_nPort);
        m_nPort = -1;
        return bFreed;
    }

    operator int() const { return m_nPort; }

private:
    int m_nPort = -1;
};
