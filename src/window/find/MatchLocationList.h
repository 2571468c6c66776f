#pragma once

#include "MatchLocation.h"

#include <QVector>

#include <initializer_list>

namespace Quillmox {

/// The hits of a query in document order, read as a list of MatchLocation. A place's hits are
/// numbered 0, 1, 2 ... in text order, so a run of them is kept as its place, its first number
/// and its count: the memory grows with the places that hold hits, never with the hits, and a
/// query with hundreds of millions of hits is held as easily as one with three.
class MatchLocationList {
public:
    MatchLocationList() = default;
    MatchLocationList(std::initializer_list<MatchLocation> locations);
    explicit MatchLocationList(const QVector<MatchLocation> &locations);

    /// Appends `count` hits of one place, numbered on from the place's last hit when the list
    /// ends in that place, else from 0. A count of 0 or less appends nothing.
    void append(const MatchLocation::Scope &scope, qint64 count);
    /// Appends one hit.
    void append(const MatchLocation &location);
    void clear() { m_runs.clear(); }

    qint64 size() const { return m_runs.isEmpty() ? 0 : m_runs.last().end; }
    bool isEmpty() const { return m_runs.isEmpty(); }
    /// The hit at `index`, from 0 to size() - 1 (a default location outside).
    MatchLocation at(qint64 index) const;
    MatchLocation operator[](qint64 index) const { return at(index); }
    /// Whether any hit lies in the place; the list must be in document order.
    bool contains(const MatchLocation::Scope &scope) const;
    /// Every hit, one record each: for small lists (tests, a debugger).
    QVector<MatchLocation> toVector() const;

    friend bool operator==(const MatchLocationList &a, const MatchLocationList &b);
    friend bool operator!=(const MatchLocationList &a, const MatchLocationList &b)
    {
        return !(a == b);
    }

private:
    /// Hits firstOccurrence, firstOccurrence + 1 ... of one place, the last of them at list
    /// index end - 1.
    struct Run {
        MatchLocation::Scope scope;
        qint64 firstOccurrence = 0;
        qint64 count = 0;
        qint64 end = 0;
    };

    void appendRun(const MatchLocation::Scope &scope, qint64 firstOccurrence, qint64 count);

    QVector<Run> m_runs;
};

} // namespace Quillmox
