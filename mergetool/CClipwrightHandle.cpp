/*
 * Wraps the file-edit library's merge calls around one library handle and runs the blocking merge
 * on a QThread. CClipwrightHandle calls through its ClipwrightApi table: every wrapper returns
 * false without touching the library while the handle is 0, and all but GetPercent store the
 * library's raw result in m_nLastResult. CClipwrightProThread::run holds an end mark on m_runEnd
 * around Merge, which picks the handle object, narrows the save path into a fixed buffer and emits
 * SigMergeFinish once on each of its paths.
 */
#include "CClipwrightHandle.h"

#include "CPlayHelper.h"

#include <QDebug>

CClipwrightHandle* CClipwrightHandle::GetInstance()
{
    // The first call comes from the GUI thread before the merge thread exists; a static keeps it safe
    // anyway.
    static CClipwrightHandle* s_pInstance = new CClipwrightHandle(ClipwrightLibraryApi());
    return s_pInstance;
}

CClipwrightHandle::CClipwrightHandle(const ClipwrightApi& api) : m_api(api)
{
    // A table without CreateHandle leaves the handle 0, which turns every wrapper into an
    // immediate false.
    if (m_api.CreateHandle)
        m_lHandle = m_api.CreateHandle();
    if (m_lHandle == 0)
        qWarning() << "CClipwrightHandle: CLIPWRIGHT_CreateHandle gave no handle";
}

bool CClipwrightHandle::ClearMergeList()
{
    if (m_lHandle == 0)
        return false;
    const int nResult = m_api.ClearMergeList(m_lHandle);
    m_nLastResult = nResult;
    return nResult == 0;
}

bool CClipwrightHandle::AddToMergeList(const char* szPath, int nBegin, int nEnd)
{
    if (m_lHandle == 0)
        return false;
    const int nResult = m_api.AddToMergeList(m_lHandle, szPath, nBegin, nEnd);
    m_nLastResult = nResult;
    return nResult == 0;
}

bool CClipwrightHandle::MergeFileInList(const char* szDstPath)
{
    if (m_lHandle == 0)
        return false;
    const int nResult = m_api.MergeFileInList(m_lHandle, szDstPath);
    m_nLastResult = nResult;
    if (nResult != 0)
        qWarning() << "CClipwrightHandle::MergeFileInList: CLIPWRIGHT_MergeFileInList returned" << nResult;
    return nResult == 0;
}

bool CClipwrightHandle::GetPercent(int* pnPercent)
{
    if (m_lHandle == 0)
        return false;
    // Unlike the other wrappers, this result is not stored in m_nLastResult.
    return m_api.GetPercent(m_lHandle, pnPercent) == 0;
}

bool CClipwrightHandle::Stop()
{
    if (m_lHandle == 0)
        return false;
    const int nResult = m_api.Stop(m_lHandle);
    m_nLastResult = nResult;
    return nResult == 0;
}

CClipwrightProThread::CClipwrightProThread(CClipwrightHandle* pHandle) : m_pHandle(pHandle) {}

CClipwrightProThread::~CClipwrightProThread()
{
    // Joined only after wait(), when the run's end mark has been released, so the acquire sees
    // everything the run wrote.
    wait();
    m_runEnd.Joined();
}

void CClipwrightProThread::run()
{
    // Held until Merge returns, so the end is marked after SigMergeFinish has been emitted.
    const mediakit::RunEnd::Mark endMark(m_runEnd);
    Merge();
}

void CClipwrightProThread::Merge()
{
    CClipwrightHandle* pHandle = m_pHandle ? m_pHandle : CClipwrightHandle::GetInstance();
    if (!pHandle) {
        Q_EMIT SigMergeFinish(false);
        return;
    }
    // Zero-filled, so the path stays terminated; a path that does not fit ends the run with false
    // instead of a merge.
    char szPath[kMaxPathBytes] = {};
    if (!CPlayHelper::UnicodeToAscii(m_strSavePath.utf16(), szPath, kMaxPathBytes)) {
        qWarning() << "CClipwrightProThread::run: the destination does not fit" << kMaxPathBytes << "bytes";
        Q_EMIT SigMergeFinish(false);
        return;
    }
    Q_EMIT SigMergeFinish(pHandle->MergeFileInList(szPath));
}
