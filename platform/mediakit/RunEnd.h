// The end of a thread's run, stated where ThreadSanitizer can see it.
//
// QThread::wait (like a join inside any library built without ThreadSanitizer) orders everything a
// run did before what the waiting thread does next, but through a futex ThreadSanitizer does not
// see: freeing what the run read then looks like a race. A run makes a Mark first, so its release is
// the run's last step on every way out; the waiting thread calls Joined() after its wait. Runs are
// counted, so a thread object that runs again marks each of its runs.
#pragma once

#include <atomic>

namespace mediakit {

class RunEnd {
public:
    class Mark {
    public:
        explicit Mark(RunEnd& end) : m_end(end) {}
        ~Mark() { m_end.m_nEnded.fetch_add(1, std::memory_order_release); }
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;

    private:
        RunEnd& m_end;
    };

    // After the wait: everything the ended runs did comes before what follows. Also before a new
    // run is set up, for what the last run left behind.
    void Joined() const { (void)m_nEnded.load(std::memory_order_acquire); }

private:
    std::atomic<unsigned> m_nEnded{0};
};

} // namespace mediakit
