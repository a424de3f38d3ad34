#pragma once

#include <QString>

#include <algorithm>

// The sizes and times one request may take from the server. Set once at
// start-up (from the command line) before the first request; tests start the
// server with smaller ones.
struct ServerLimits {
    // A request's body, after any transfer or content encoding is undone.
    // Far above the largest a client sends (a batch of SMS or an import row,
    // at most a few hundred kilobytes).
    qint64 requestBytes = 16 * 1024 * 1024;
    // Once read, a body is parsed, its texts become the method's and the
    // answer is made of them: together about seven times its bytes again
    // (measured on EchoString, whose answer is its whole body: an echo of
    // 16 MB takes 131 MB). A body's bytes past the small bodies' reserve are
    // taken of the allowances below at that cost as they arrive, so the
    // allowances bound what requests hold in memory, not only what they sent.
    static constexpr int parsedBodyFactor = 7;
    // What length more bytes of a body that holds already cost.
    qint64 bodyCost(qint64 already, qint64 length) const
    {
        const qint64 plain = std::max<qint64>(0, std::min(length, smallBodyBytes - already));
        return plain + (length - plain) * (1 + parsedBodyFactor);
    }
    // The bodies of all requests being read or run at once, each bounded by
    // requestBytes and taken as its bytes arrive at their cost (inflated,
    // when compressed): a crowd of big requests is told the server is busy
    // instead of taking the memory, and the requests of one client address
    // may hold half of it. With the defaults 256 MB and 128 MB: two bodies
    // of the limit at once, one of them from one address.
    qint64 bodiesBytes() const { return 16 * requestBytes; }
    qint64 bodiesPerAddress() const { return 8 * requestBytes; }
    // The first smallBodyBytes of every body are taken of a reserve of their
    // own instead: however big the bodies that fill the allowance above, the
    // calls of the others (a login, a bill, a few kilobytes each) find room.
    qint64 smallBodyBytes = 64 * 1024;
    qint64 smallBodiesBytes = 32 * 1024 * 1024;
    qint64 smallBodiesPerAddress = 4 * 1024 * 1024;
    // The request line and the headers together.
    qint64 headerBytes = 64 * 1024;
    // A reply's body, and the rows prepared for the provider. Big lists are
    // read page by page, so only a runaway read comes near it.
    qint64 replyBytes = 64 * 1024 * 1024;
    // The replies being written at once, all and per client address: a
    // reply past them is answered busy and its memory goes at once.
    qint64 repliesBytes() const { return 4 * replyBytes; }
    qint64 repliesPerAddress() const { return 2 * replyBytes; }
    // A reader that takes a reply slower than this (bytes a second, after
    // the first readSeconds) is let go, and the reply's memory with it.
    qint64 replyRate = 64 * 1024;
    // A body holds its share of the allowances only while it comes at a
    // fair pace: after bodyGraceSeconds its bytes as sent (compressed, when
    // they are) must have come at bodyRate on average, else it is dropped.
    // An honest client on a LAN sends far faster; a trickle is let go.
    qint64 bodyRate = 64 * 1024;
    int bodyGraceSeconds = 5;
    // A chunk's size line with its extensions (the last one with the
    // trailer fields).
    qint64 chunkLineBytes = 4 * 1024;
    // From a request's first byte to its last: a peer that sends slowly is
    // let go at the end of it, however steadily it drips.
    int requestSeconds = 30;
    // Values and depth of a request's JSON: the parameters are arrays of
    // texts, a few levels deep; an element costs far more parsed than sent.
    qint64 jsonValues = 250000;
    int jsonDepth = 16;
    // Open connections at once. A waiting connection holds no thread and a
    // few kilobytes, so this is bounded by the descriptors the system gives
    // (the server asks for what it needs at start-up); only the method
    // workers touch the databases.
    int connections = 16384;
    // Open connections of one client address; behind a proxy every client
    // has the proxy's address, and this must be raised to connections.
    int connectionsPerAddress = 256;
    // Backups kept per account set; the oldest beyond it go.
    int backupsKept = 10;

    static ServerLimits &current();
    // "64MB", "512KB" or "300字节", for the refusal texts.
    static QString sizeText(qint64 bytes);
    // The refusal of a request's body over requestBytes.
    static QString requestRefusal();
    // The refusal of a reply (or prepared rows) over replyBytes.
    static QString replyRefusal();
};
