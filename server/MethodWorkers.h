#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace httpconn {

// The threads that run the methods: a request that has arrived whole is
// handed to one, and only that many run at once; the others wait in turn,
// holding no thread. What is kept per worker (the database connections, see
// WorkerPlace.h) belongs to its thread, and the worker idle for the shortest
// time is given the next call, so a client's calls one after the other find
// it warm.
class MethodWorkers
{
public:
    explicit MethodWorkers(int count);
    ~MethodWorkers();
    MethodWorkers(const MethodWorkers &) = delete;
    MethodWorkers &operator=(const MethodWorkers &) = delete;

    // Runs job on a worker once one is free; false when the workers stop.
    // The job must not throw.
    bool post(std::function<void()> job);
    // Lets the running jobs end and drops the waiting ones.
    void stop();
    // Calls wait for a worker, or the workers stop: a worker should not stay
    // with a connection of its own (TimedStream::hold).
    bool crowded() const { return m_crowded.load(std::memory_order_relaxed); }
    int count() const { return int(m_workers.size()); }

private:
    struct Worker {
        int place = 0;
        std::condition_variable wake;
        std::function<void()> job;
        std::thread thread;
    };
    void work(Worker &w);

    std::mutex m_lock;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<Worker *> m_idle;   // the last one to go idle at the back
    std::deque<std::function<void()>> m_waiting;
    bool m_stopping = false;
    std::atomic<bool> m_crowded{false};   // m_waiting holds calls, or m_stopping
};

}   // namespace httpconn
