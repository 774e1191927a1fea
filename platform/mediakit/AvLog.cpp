/*
 * Prints a failed libav call as one stderr line, and lets a call that fails repeatedly print its
 * first failure at once and a summary count when the run ends.
 */
#include "AvLog.h"

#include <cstdio>

#include "LibavPtr.h"

namespace mediakit {

void LogAvFailure(const char* sWhere, const char* sCall, const std::string& sWhat, int nErr)
{
    std::fprintf(stderr, "%s: %s failed for %s: %s (%d)\n", sWhere, sCall, sWhat.c_str(), avErrorText(nErr).c_str(),
                 nErr);
}

AvFailureRun::AvFailureRun(const char* sWhere, const char* sCall, std::string sWhat)
    : m_sWhere(sWhere), m_sCall(sCall), m_sWhat(std::move(sWhat))
{}

AvFailureRun::~AvFailureRun()
{
    end();
}

void AvFailureRun::fail(int nErr)
{
    // The post-increment compares the old count, so only a run's first failure prints; later ones
    // only update the count and the last error.
    if (m_nCount++ == 0)
        LogAvFailure(m_sWhere, m_sCall, m_sWhat, nErr);
    m_nLastErr = nErr;
}

void AvFailureRun::end()
{
    if (m_nCount > 1) {
        std::fprintf(stderr, "%s: %s failed %d times in all for %s, the last: %s (%d)\n", m_sWhere, m_sCall, m_nCount,
                     m_sWhat.c_str(), avErrorText(m_nLastErr).c_str(), m_nLastErr);
    }
    // The count is reset after the summary, so the destructor's end() after an explicit end()
    // prints nothing more.
    m_nCount = 0;
}

} // namespace mediakit
