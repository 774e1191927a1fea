// Continuous capture jobs: the ring buffer a play window copies its raw pictures into, one job per
// picture, and the list the writer thread takes jobs from.
//
// A job keeps the ring alive (shared ownership) and holds its byte range in it until the job is
// deleted, so a window never writes over a picture that is still queued and a new run that drops a
// too small ring cannot free pictures that are still to be written.
#pragma once

#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

#include "Vidarun.h"

// One block of raw pictures of one window. Thread-safe: the window's display thread reserves ranges,
// the writer thread (through deleted jobs) releases them.
class CConCapRing {
public:
    // Null when the memory cannot be had.
    static std::shared_ptr<CConCapRing> Create(unsigned int nSize);
    ~CConCapRing();
    CConCapRing(const CConCapRing&) = delete;
    CConCapRing& operator=(const CConCapRing&) = delete;

    unsigned char* Data() const { return m_pBuf; }
    unsigned int Size() const { return m_nSize; }
    // Marks [nOffset, nOffset + nLen) as held by a job; false when it is outside the ring or overlaps
    // a range still held.
    bool Reserve(unsigned int nOffset, unsigned int nLen);
    void Release(unsigned int nOffset);
    int HeldCount() const;

private:
    CConCapRing(unsigned char* pBuf, unsigned int nSize) : m_pBuf(pBuf), m_nSize(nSize) {}

    unsigned char* m_pBuf;
    unsigned int m_nSize;
    mutable QMutex m_mutex;                                       // guards m_vecHeld
    std::vector<std::pair<unsigned int, unsigned int>> m_vecHeld; // (offset, length)
};

// One picture to write: the library's display record whose buffer points into the ring, the path,
// the save type (0 BMP, 1 JPEG) and the window index.
class CConCapNode {
public:
    CConCapNode() = default;
    ~CConCapNode();
    CConCapNode(const CConCapNode&) = delete;
    CConCapNode& operator=(const CConCapNode&) = delete;

    // Takes over a range reserved in pRing; it is released when the node goes.
    void HoldRange(std::shared_ptr<CConCapRing> pRing, unsigned int nOffset);

    VIDR_DISPLAY_INFO stDisplayInfo{};
    QString strPath;
    int nSaveType = 1;
    int nWndIndex = -1;

private:
    std::shared_ptr<CConCapRing> m_pRing;
    unsigned int m_nOffset = 0;
    bool m_bHolding = false;
};

// The jobs of all windows in order. Every operation holds the mutex only for the list itself.
class CConCapList {
public:
    CConCapList() = default;
    // Jobs nobody took are deleted (their pictures are released).
    ~CConCapList();
    CConCapList(const CConCapList&) = delete;
    CConCapList& operator=(const CConCapList&) = delete;

    bool AddNode(CConCapNode* pNode);
    bool TakeFirstNode(CConCapNode** ppNode);
    bool DelNodeByWndIndex(int nWndIndex);
    int Count() const;

private:
    mutable QMutex m_mutex;
    QList<CConCapNode*> m_list;
};
