/*
 * Decides for each input time whether it begins a new pass and, if so, moves the offset so the
 * output resumes one step after the latest output.
 */
#include "StreamTime.h"

namespace mediakit {

int64_t TimelineJoin::Next(int64_t nIn, bool bKey)
{
    const int64_t candidate = nIn + m_nOffset;
    m_bNewPass = !m_bHave || m_bPending || candidate < m_nLatest - m_rule.nMaxBack
        || candidate > m_nLatest + m_rule.nMaxAhead || (m_rule.bKeyLeads && bKey && candidate <= m_nLatest);
    if (m_bNewPass) {
        const int64_t start = m_bHave ? m_nLatest + m_nStep : m_rule.first.value_or(nIn);
        // With latest 9000, step 3600 and input 500 after a restart, the offset becomes 12100 and
        // the output 12600.
        m_nOffset = start - nIn;
    }
    m_bPending = false;
    const int64_t out = nIn + m_nOffset;
    if (m_rule.bLearnStep && m_bHave && out > m_nLatest && out - m_nLatest < m_rule.nClockRate)
        m_nStep = out - m_nLatest;
    if (!m_bHave || out > m_nLatest)
        m_nLatest = out;
    m_bHave = true;
    return out;
}

} // namespace mediakit
