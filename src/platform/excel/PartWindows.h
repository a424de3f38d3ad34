#pragma once

#include "MemoryBudget.h"
#include "PartStream.h"

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace excel {

// How a run of a part was read (the pieces of PartWindows): where the
// reading stopped (the start of the first construct it did not read, the
// run's end when it read it all), whether it met XML it cannot read
// there, and the depths its elements reached, counted from its start.
struct RunRead {
    qsizetype stop = 0;
    bool broken = false;
    int depth = 0, lowest = 0;
    bool seen = false;
};

// A part read as it inflates, a window of some megabytes at a time, each
// window cut at the start tags of the part's repeated element (<row>,
// <si>) into pieces read on several threads. The pieces are handed on in
// the part's order, so what a later piece holds is put after what an
// earlier one does, as when the part is read as one. A window whose pieces
// did not meet where they were cut (a cut inside a comment or a text) is
// read again as one piece. The window, and the bytes a construct cut at
// its end waits with, are taken from the budget.
class PartWindows
{
public:
    enum class Outcome { Read, Stopped, Broken, Failed, OutOfMemory };

    static constexpr qsizetype kWindowBytes = 4 << 20;

    // read(run, last) reads one run, last when nothing of the part
    // follows it; commit(piece) takes a piece's result in order, false
    // to stop (Stopped).
    template <class Piece>
    static Outcome read(PartStream &stream, QByteArrayView element, MemoryBudget *budget,
                        const std::function<Piece(QByteArrayView, bool)> &readRun,
                        const std::function<bool(Piece &)> &commit, bool *complete)
    {
        BudgetShare share(budget);
        QByteArray buffer;
        qsizetype want = kWindowBytes;
        int depth = 0;
        bool seen = false;
        *complete = false;
        for (;;) {
            // The window, a run's worth more that a decoding may add, and
            // what the pieces make of it.
            const qint64 need = 3 * (want + want / 2);
            if (need > share.taken() && !share.take(need - share.taken()))
                return Outcome::OutOfMemory;
            buffer.reserve(want + want / 2);
            while (!stream.atEnd() && buffer.size() < want)
                if (!stream.read(&buffer, want - buffer.size()))
                    return Outcome::Failed;
            const bool last = stream.atEnd();
            const std::vector<qsizetype> cuts = Cuts(buffer, element, last);
            std::vector<Piece> pieces = ReadPieces<Piece>(buffer, cuts, last, readRun);
            bool met = true;
            for (size_t i = 0; i + 1 < pieces.size() && met; ++i)
                met = !pieces[i].broken && MetAt(buffer, cuts[i] + pieces[i].stop, cuts[i + 1]);
            if (!met) {
                pieces.clear();
                pieces.push_back(readRun(QByteArrayView(buffer), last));
            }
            qsizetype stop = 0;
            for (size_t i = 0; i < pieces.size(); ++i) {
                Piece &p = pieces[i];
                if (depth + p.lowest < 0)
                    return Outcome::Broken;
                depth += p.depth;
                seen = seen || p.seen;
                if (!commit(p))
                    return Outcome::Stopped;
                if (p.broken)
                    return Outcome::Broken;
                stop = (met ? cuts[i] : 0) + p.stop;
            }
            if (last) {
                *complete = depth == 0 && seen;
                return Outcome::Read;
            }
            // A construct longer than the window waits for a wider one.
            if (stop == 0)
                want *= 2;
            buffer.remove(0, stop);
        }
    }

private:
    // Where the pieces of a window begin: at 0, then at start tags of the
    // element, some even share of the window apart.
    static std::vector<qsizetype> Cuts(const QByteArray &buffer, QByteArrayView element, bool last)
    {
        std::vector<qsizetype> cuts{0};
        const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
        // The last window of a part may be short: pieces of less than a
        // quarter of a megabyte are not worth a thread.
        const int n = int(std::clamp<qsizetype>(buffer.size() / (256 * 1024), 1, threads));
        (void)last;
        for (int i = 1; i < n; ++i) {
            const qsizetype at = StartTagAt(buffer, element, buffer.size() * i / n);
            if (at > cuts.back())
                cuts.push_back(at);
        }
        return cuts;
    }

    // Where <element or <prefix:element begins at or after from; -1 when none.
    static qsizetype StartTagAt(const QByteArray &xml, QByteArrayView element, qsizetype from)
    {
        for (qsizetype at = xml.indexOf(element, from); at >= 0; at = xml.indexOf(element, at + 1)) {
            const qsizetype after = at + element.size();
            if (after >= xml.size())
                return -1;
            const char next = xml.at(after);
            if (next != ' ' && next != '>' && next != '/' && next != '\t' && next != '\r' && next != '\n')
                continue;
            // Just after "<" or after "<prefix:".
            qsizetype lt = at - 1;
            while (lt >= 0 && lt >= at - 16 && xml.at(lt) != '<' && xml.at(lt) != '>' && xml.at(lt) != ' ')
                --lt;
            if (lt >= 0 && xml.at(lt) == '<' && (lt == at - 1 || xml.at(at - 1) == ':'))
                return lt;
        }
        return -1;
    }

    // Whether a piece that stopped at stop met the next one's start: only
    // blanks between them.
    static bool MetAt(const QByteArray &buffer, qsizetype stop, qsizetype next)
    {
        for (qsizetype i = stop; i < next; ++i) {
            const char c = buffer.at(i);
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return false;
        }
        return stop <= next;
    }

    template <class Piece>
    static std::vector<Piece> ReadPieces(const QByteArray &buffer, const std::vector<qsizetype> &cuts, bool last,
                                         const std::function<Piece(QByteArrayView, bool)> &readRun)
    {
        std::vector<Piece> pieces(cuts.size());
        auto run = [&](size_t i) {
            const qsizetype end = i + 1 < cuts.size() ? cuts[i + 1] : buffer.size();
            pieces[i] = readRun(QByteArrayView(buffer).sliced(cuts[i], end - cuts[i]), last && i + 1 == cuts.size());
        };
        std::vector<std::thread> threads;
        for (size_t i = 1; i < cuts.size(); ++i)
            threads.emplace_back(run, i);
        run(0);
        for (std::thread &t : threads)
            t.join();
        return pieces;
    }
};

} // namespace excel
