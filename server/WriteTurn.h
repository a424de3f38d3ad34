#pragma once

#include <condition_variable>
#include <mutex>

// The turn of an account set's writes: one writer at a time. Unlike a
// mutex it may be handed on by a thread other than the one that took it,
// as a transaction shared by saves (SaveGroup) is begun by one save and
// committed by another.
class WriteTurn
{
public:
    void lock()
    {
        std::unique_lock guard(m_lock);
        m_free.wait(guard, [this] { return !m_held; });
        m_held = true;
    }
    void unlock()
    {
        {
            std::lock_guard guard(m_lock);
            m_held = false;
        }
        m_free.notify_one();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_free;
    bool m_held = false;
};
