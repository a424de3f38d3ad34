/*
 * Runs posted jobs on a fixed set of threads. A job goes straight into the slot of the worker that
 * went idle last, or into a queue when none is idle; each thread loops over its slot, then the
 * queue, then sleeps. One mutex guards the slots, both lists and the stopping flag, and is
 * released while a job runs.
 */
#include "MethodWorkers.h"

#include "WorkerPlace.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace {
thread_local int t_place = -1;
}

int currentWorkerPlace()
{
    return t_place;
}

namespace httpconn {

MethodWorkers::MethodWorkers(int count)
{
    for (int i = 0; i < count; ++i) {
        auto w = std::make_unique<Worker>();
        w->place = i;
        try {
            // The thread gets the Worker's own address, which stays good when the unique_ptr moves
            // into m_workers below.
            w->thread = std::thread([this, p = w.get()] { work(*p); });
        } catch (const std::system_error &e) {
            // Fewer workers serve as well, only less at once.
            std::fprintf(stderr, "lanli-server: only %d method workers could start: %s\n", i, e.what());
            break;
        }
        m_workers.push_back(std::move(w));
    }
    if (m_workers.empty())
        throw std::runtime_error("no method worker could start");
}

MethodWorkers::~MethodWorkers()
{
    stop();
}

bool MethodWorkers::post(std::function<void()> job)
{
    std::lock_guard lock(m_lock);
    if (m_stopping)
        return false;
    if (m_idle.empty()) {
        m_waiting.push_back(std::move(job));
        m_crowded = true;
        return true;
    }
    Worker *w = m_idle.back();
    // Taken off the idle list under the lock, so a second post cannot overwrite this job before
    // the worker wakes.
    m_idle.pop_back();
    w->job = std::move(job);
    w->wake.notify_one();
    return true;
}

void MethodWorkers::stop()
{
    // Declared outside the locked block, so the dropped jobs are destroyed without the lock held.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_lock);
        if (m_stopping)
            return;
        m_stopping = true;
        m_crowded = true;
        dropped.swap(m_waiting);
        for (auto &w : m_workers)
            w->wake.notify_one();
    }
    for (auto &w : m_workers)
        if (w->thread.joinable())
            w->thread.join();
}

void MethodWorkers::work(Worker &w)
{
    t_place = w.place;
    std::unique_lock lock(m_lock);
    for (;;) {
        std::function<void()> job;
        if (w.job) {
            job = std::move(w.job);
            w.job = nullptr;
        } else if (!m_waiting.empty()) {
            job = std::move(m_waiting.front());
            m_waiting.pop_front();
            // Cleared only when the last waiting job is taken.
            m_crowded = !m_waiting.empty() || m_stopping;
        } else if (m_stopping) {
            return;
        } else {
            m_idle.push_back(&w);
            // The condition is checked again on every wake, so a spurious one changes nothing.
            // Waking with a job means post already took this worker off m_idle; waking without one
            // means stopping, and the worker removes itself.
            w.wake.wait(lock, [&] { return bool(w.job) || m_stopping; });
            if (!w.job) {
                std::erase(m_idle, &w);
                return;
            }
            continue;
        }
        lock.unlock();
        job();
        // What the job captured is released here, before the lock is taken again.
        job = nullptr;
        lock.lock();
    }
}

}   // namespace httpconn
