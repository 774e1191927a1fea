// The one log line a failed libav call gets. Callers map libav's error to their own code; this keeps
// libav's reason, with the call and the path or stream it failed on. Plain stderr, like the rest of
// the libraries' diagnostics, so that the library cores need no Qt.
#pragma once

#include <string>

namespace mediakit {

// "<where>: <call> failed for <what>: <libav's text> (<code>)"
void LogAvFailure(const char* sWhere, const char* sCall, const std::string& sWhat, int nErr);

// A call that may fail for every packet of a damaged recording: the first failure is logged at
// once, the others only counted, and the count is logged once when the run ends (end() or the
// object goes away). One owner thread; not shared.
class AvFailureRun {
public:
    AvFailureRun(const char* sWhere, const char* sCall, std::string sWhat);
    ~AvFailureRun();
    AvFailureRun(const AvFailureRun&) = delete;
    AvFailureRun& operator=(const AvFailureRun&) = delete;

    void fail(int nErr);
    // Logs how many more failures followed the first, if any, and starts counting afresh.
    void end();
    void setWhat(std::string sWhat) { m_sWhat = std::move(sWhat); }
    int count() const { return m_nCount; }

private:
    const char* m_sWhere;
    const char* m_sCall;
    std::string m_sWhat;
    int m_nCount = 0;
    int m_nLastErr = 0;
};

} // namespace mediakit
