#pragma once

#include "MethodError.h"

#include <QString>
#include <functional>

// What one call's reply may take while a method builds it: the reply limit
// (ServerLimits::replyBytes) and the shares of the replies being written, all
// clients' and the caller's address's. A builder takes its bytes as it grows,
// so a reply past its share stops before the memory is spent, not after.
//
// The transport makes one per call, knowing the peer, and makes it current
// on the thread that runs the method (Use); what it took stays held until the
// reply has been written, when the transport drops it and it gives its bytes
// back. Without a current one (callers in this process) a builder takes from
// the reply limit alone.
class ReplyAllowance
{
public:
    // Takes bytes of the shared allowances; false when either is spent, and
    // nothing is taken then. Give hands them back.
    using Take = std::function<bool(qint64 bytes)>;
    using Give = std::function<void(qint64 bytes)>;

    ReplyAllowance() = default;
    ReplyAllowance(Take take, Give give) : m_take(std::move(take)), m_give(std::move(give)) {}
    ~ReplyAllowance();
    ReplyAllowance(const ReplyAllowance &) = delete;
    ReplyAllowance &operator=(const ReplyAllowance &) = delete;

    // A builder of the reply is at work from start to stop: while the
    // shares are spent, younger builders give way to older ones.
    void startBuilding();
    void stopBuilding();
    // Takes bytes for the reply being built: false when they would carry
    // it past the reply limit, or past the shared allowances while no
    // younger builder gives way; nothing is taken then.
    bool take(qint64 bytes);
    // Bytes a builder freed without making its reply (a refusal, a read
    // prepared again): given back to the shares at once.
    void release(qint64 bytes);
    // What the reply's builders use, and what is held of the shares for it.
    qint64 used() const { return m_used; }
    qint64 held() const { return m_held; }

    // Throws the refusal of the last take that failed: MethodError with the
    // reply limit's text, or RepliesCrowded.
    [[noreturn]] void refuse() const;

    // The allowance of the call running on this thread, null when none is.
    static ReplyAllowance *current();
    // Makes an allowance current on this thread while it lives.
    class Use
    {
    public:
        explicit Use(ReplyAllowance &allowance);
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;

    private:
        ReplyAllowance *m_before;
    };

private:
    struct Builders;
    // Waits for room while younger builders give way; true once taken.
    bool awaitRoom(qint64 more);

    Take m_take;
    Give m_give;
    qint64 m_used = 0;
    qint64 m_held = 0;
    bool m_crowded = false;
    // Among the builders at work (guarded by Builders' lock).
    int m_builders = 0;
    quint64 m_seq = 0;
    bool m_waiting = false;
    bool m_yield = false;
};

// A reply refused because the replies being written at once hold the
// shares: answered 503 with repliesCrowdedText(), as the transport answers
// a finished reply past them.
class RepliesCrowded : public MethodError
{
public:
    RepliesCrowded();
};

// "服务器正忙：同时发出的回复过大，请稍后再试！"
QString repliesCrowdedText();
