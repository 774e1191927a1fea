/*
 * Holds byte ranges of one shared buffer for a queue of nodes. CConCapRing owns a fixed buffer
 * and, under its mutex, records reserved ranges so that no two overlap. A CConCapNode keeps its
 * ring alive through a shared pointer and releases its range when it is destroyed or re-pointed.
 * CConCapList is a mutex-guarded queue of owned nodes: nodes are taken from the front, dropped by
 * window index, and any left are deleted with the list.
 */
#include "CConCapList.h"
#include "PlayerLog.h"

#include <QDebug>
#include <QMutexLocker>

#include <new>

// ---------------------------------------------------------------------------------------------------
// CConCapRing

std::shared_ptr<CConCapRing> CConCapRing::Create(unsigned int nSize)
{
    // Zero size or a failed allocation gives null; if only the ring object fails, the buffer is
    // freed here because nothing owns it yet.
    if (nSize == 0)
        return nullptr;
    unsigned char* pBuf = new (std::nothrow) unsigned char[nSize];
    if (!pBuf)
        return nullptr;
    std::shared_ptr<CConCapRing> pRing(new (std::nothrow) CConCapRing(pBuf, nSize));
    if (!pRing)
        delete[] pBuf;
    return pRing;
}

CConCapRing::~CConCapRing()
{
    delete[] m_pBuf;
}

bool CConCapRing::Reserve(unsigned int nOffset, unsigned int nLen)
{
    // Checked as nLen > m_nSize - nOffset so that offset plus length cannot overflow: size 100,
    // offset 90, length 20 gives 20 > 10 and is refused.
    if (nLen == 0 || nOffset >= m_nSize || nLen > m_nSize - nOffset)
        return false;
    QMutexLocker lock(&m_mutex);
    for (const auto& held : m_vecHeld) {
        // Half-open overlap test: a held (10, 5) covers 10..14, so a request at 15 passes and one
        // at 14 fails.
        if (nOffset < held.first + held.second && held.first < nOffset + nLen)
            return false;
    }
    m_vecHeld.emplace_back(nOffset, nLen);
    return true;
}

void CConCapRing::Release(unsigned int nOffset)
{
    QMutexLocker lock(&m_mutex);
    // Reserve forbids overlaps, so starts are unique and the first match is the range; an unknown
    // offset does nothing.
    for (auto it = m_vecHeld.begin(); it != m_vecHeld.end(); ++it) {
        if (it->first == nOffset) {
            m_vecHeld.erase(it);
            return;
        }
    }
}

int CConCapRing::HeldCount() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_vecHeld.size());
}

// ---------------------------------------------------------------------------------------------------
// CConCapNode

CConCapNode::~CConCapNode()
{
    if (m_bHolding && m_pRing)
        m_pRing->Release(m_nOffset);
}

void CConCapNode::HoldRange(std::shared_ptr<CConCapRing> pRing, unsigned int nOffset)
{
    // HoldRange reserves nothing and takes nOffset as already reserved; any earlier range is
    // released, and null leaves nothing held.
    if (m_bHolding && m_pRing)
        m_pRing->Release(m_nOffset);
    m_pRing = std::move(pRing);
    m_nOffset = nOffset;
    m_bHolding = m_pRing != nullptr;
}

// ---------------------------------------------------------------------------------------------------
// CConCapList

CConCapList::~CConCapList()
{
    QMutexLocker lock(&m_mutex);
    qDeleteAll(m_list);
    m_list.clear();
}

bool CConCapList::AddNode(CConCapNode* pNode)
{
    if (!pNode)
        return false;
    QMutexLocker lock(&m_mutex);
    m_list.append(pNode);
    return true;
}

bool CConCapList::TakeFirstNode(CConCapNode** ppNode)
{
    if (!ppNode)
        return false;
    // On success the caller owns the node; on an empty list *ppNode is left unchanged.
    QMutexLocker lock(&m_mutex);
    if (m_list.isEmpty())
        return false;
    *ppNode = m_list.takeFirst();
    return true;
}

bool CConCapList::DelNodeByWndIndex(int nWndIndex)
{
    // Matches are unlinked under the lock and deleted after it, so node destructors, which lock
    // the ring's mutex, never run inside the list's lock; true even when none matched.
    QList<CConCapNode*> lstDropped;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_list.begin(); it != m_list.end();) {
            if ((*it)->nWndIndex == nWndIndex) {
                lstDropped.append(*it);
                it = m_list.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (CConCapNode* pNode : lstDropped) {
        qCDebug(lcPlayer) << "CConCapList::DelNodeByWndIndex nWndIndex=" << nWndIndex;
        delete pNode;
    }
    return true;
}

int CConCapList::Count() const
{
    QMutexLocker lock(&m_mutex);
    return m_list.size();
}
