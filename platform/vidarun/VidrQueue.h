// The one bounded queue every hop of a port's pipeline uses (demux -> decode -> presenter).
// Producers wait while it is full, consumers while it is empty; abort() wakes every waiter for good,
// kick() wakes the current consumer once so it can look at new commands.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace vidr {

template <class T> class BoundedQueue {
public:
    explicit BoundedQueue(size_t nCapacity) : m_nCapacity(nCapacity) {}

    // false when aborted; the item is then dropped.
    bool push(T&& item)
    {
        std::unique_lock<std::mutex> lk(m_mutex);
        m_notFull.wait(lk, [&] { return m_bAbort || m_items.size() < m_nCapacity; });
        if (m_bAbort)
            return false;
        m_items.push_back(std::move(item));
        m_notEmpty.notify_one();
        return true;
    }

    // Never waits: false (item dropped) when full or aborted.
    bool tryPush(T&& item)
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_bAbort || m_items.size() >= m_nCapacity)
            return false;
        m_items.push_back(std::move(item));
        m_notEmpty.notify_one();
        return true;
    }

    // false on abort, kick or time-out.
    bool pop(T& out, int nTimeoutMs)
    {
        std::unique_lock<std::mutex> lk(m_mutex);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (!m_bAbort && !m_bKick && m_items.empty()) {
            if (m_notEmpty.wait_until(lk, until) == std::cv_status::timeout)
                break;
        }
        m_bKick = false;
        if (m_bAbort || m_items.empty())
            return false;
        out = std::move(m_items.front());
        m_items.pop_front();
        m_notFull.notify_one();
        return true;
    }

    // Drops every queued item (their destructors free them) and wakes a blocked producer.
    void clear()
    {
        std::deque<T> old;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            old.swap(m_items);
            m_notFull.notify_all();
        }
    }

    void kick()
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_bKick = true;
        m_notEmpty.notify_all();
    }

    void abort()
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_bAbort = true;
        m_notEmpty.notify_all();
        m_notFull.notify_all();
    }

    // Ready for a new run of threads; items are dropped.
    void reset()
    {
        std::deque<T> old;
        std::lock_guard<std::mutex> lk(m_mutex);
        old.swap(m_items);
        m_bAbort = false;
        m_bKick = false;
    }

    // Whether there is a first item and it satisfies the test (read under the queue's lock).
    template <typename F> bool frontMatches(F test) const
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        return !m_items.empty() && test(m_items.front());
    }

    size_t size() const
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_items.size();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_notEmpty;
    std::condition_variable m_notFull;
    std::deque<T> m_items; // guarded by m_mutex
    size_t m_nCapacity;
    bool m_bAbort = false; // guarded by m_mutex
    bool m_bKick = false;  // guarded by m_mutex
};

} // namespace vidr
