// A stand-in for the file-edit library: counts calls, keeps copies of the listed paths, answers with set
// results and can hold a merge until it is stopped or released.
#pragma once

#include "CClipwrightHandle.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>

#include <atomic>

struct FakeClipwright {
    long nHandle = 7;
    int nAddResult = 0;
    int nMergeResult = 0;
    int nStoppedResult = 3;
    int nPercentResult = 0;
    std::atomic<int> nPercent{0};
    // A merge waits for Stop or Release while bHoldMerge is set.
    std::atomic<bool> bHoldMerge{false};
    std::atomic<bool> bStop{false};
    std::atomic<bool> bRelease{false};
    std::atomic<bool> bInMerge{false};
    std::atomic<int> nMergeReturns{0};

    std::atomic<int> nCreate{0}, nClear{0}, nAdd{0}, nMerge{0}, nGetPercent{0}, nStopCalls{0};
    QMutex mutex;
    QList<QByteArray> lstPaths; // guarded by mutex
    QByteArray strDestination;  // guarded by mutex

    ClipwrightApi Api()
    {
        ClipwrightApi api;
        api.CreateHandle = [this]() {
            ++nCreate;
            return nHandle;
        };
        api.ClearMergeList = [this](long) {
            ++nClear;
            QMutexLocker lock(&mutex);
            lstPaths.clear();
            return 0;
        };
        api.AddToMergeList = [this](long, const char* szPath, int, int) {
            ++nAdd;
            if (nAddResult == 0) {
                QMutexLocker lock(&mutex);
                lstPaths.append(QByteArray(szPath));
            }
            return nAddResult;
        };
        api.MergeFileInList = [this](long, const char* szDst) {
            ++nMerge;
            {
                QMutexLocker lock(&mutex);
                strDestination = QByteArray(szDst);
            }
            bStop = false;
            bInMerge = true;
            while (bHoldMerge && !bStop && !bRelease)
                QThread::msleep(1);
            const int nResult = bStop ? nStoppedResult : nMergeResult;
            bInMerge = false;
            ++nMergeReturns;
            return nResult;
        };
        api.GetPercent = [this](long, int* pnPercent) {
            ++nGetPercent;
            *pnPercent = nPercent;
            return nPercentResult;
        };
        api.Stop = [this](long) {
            ++nStopCalls;
            bStop = true;
            return 0;
        };
        return api;
    }

    QList<QByteArray> Paths()
    {
        QMutexLocker lock(&mutex);
        return lstPaths;
    }
};
