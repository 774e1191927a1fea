// The merge tool's one handle of the file-edit library, made on first use and kept for the life of the
// process, and the thread that runs a merge on it.
#pragma once

#include <QString>
#include <QThread>

#include "RunEnd.h"

#include <atomic>
#include <functional>

// The library calls the tool makes, as a table so that tests can stand in for the library. Every call
// but CreateHandle takes the handle first; 0 is success.
struct ClipwrightApi {
    std::function<long()> CreateHandle;
    std::function<int(long)> ClearMergeList;
    std::function<int(long, const char*, int, int)> AddToMergeList;
    std::function<int(long, const char*)> MergeFileInList;
    std::function<int(long, int*)> GetPercent;
    std::function<int(long)> Stop;
};

// The real library's calls (defined beside the library binding).
const ClipwrightApi& ClipwrightLibraryApi();

class CClipwrightHandle {
public:
    // The process-wide object over the real library. Made on the first call (the GUI thread's first
    // rebuild of the merge list), together with its library handle; a handle of 0 is never retried.
    static CClipwrightHandle* GetInstance();

    // An object over api; CreateHandle is called here, once.
    explicit CClipwrightHandle(const ClipwrightApi& api);
    CClipwrightHandle(const CClipwrightHandle&) = delete;
    CClipwrightHandle& operator=(const CClipwrightHandle&) = delete;

    long Handle() const { return m_lHandle; }

    // Each wrapper: false at once without a handle, else true exactly when the library returns 0.
    bool ClearMergeList();
    // The library keeps its own copy of szPath: the caller reuses its buffer at once.
    bool AddToMergeList(const char* szPath, int nBegin, int nEnd);
    // Blocks until the merge has finished, failed or been stopped (the merge thread).
    bool MergeFileInList(const char* szDstPath);
    // GetPercent and Stop come from the GUI thread while MergeFileInList runs on the merge thread.
    bool GetPercent(int* pnPercent);
    bool Stop();

private:
    // Set by the constructor, then read-only: the GUI and the merge thread read them at once.
    ClipwrightApi m_api;
    long m_lHandle = 0;
    // Written by the GUI and the merge thread; kept for a debugger, read by no code.
    std::atomic<int> m_nLastResult{0};
};

// Runs one merge to the save path on its own thread and reports it once per run.
class CClipwrightProThread : public QThread {
    Q_OBJECT
public:
    // pHandle null: the process-wide handle object (CClipwrightHandle::GetInstance) at each run.
    explicit CClipwrightProThread(CClipwrightHandle* pHandle = nullptr);
    // Waits for a running merge to return, without a limit.
    ~CClipwrightProThread() override;

    // Set on the GUI thread while no merge runs.
    void SetHandle(CClipwrightHandle* pHandle) { m_pHandle = pHandle; }
    CClipwrightHandle* HandleObject() const { return m_pHandle; }
    void SetSavePath(const QString& strPath)
    {
        m_runEnd.Joined(); // set between runs, after the last one
        m_strSavePath = strPath;
    }
    QString SavePath() const { return m_strSavePath; }

    // The longest destination the library is handed, in bytes with the terminator.
    static constexpr int kMaxPathBytes = 1040;

Q_SIGNALS:
    // Exactly once per run: true when the library wrote the merged file.
    void SigMergeFinish(bool bState);

protected:
    void run() override;

private:
    void Merge();

    // Set on the GUI thread between runs, read by the run.
    CClipwrightHandle* m_pHandle = nullptr;
    QString m_strSavePath;
    // The end of each run for ThreadSanitizer (RunEnd.h): acquired by the destructor after its wait
    // and by the set-up of the next run.
    mediakit::RunEnd m_runEnd;
};
