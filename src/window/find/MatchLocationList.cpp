/*
 * Keeps a list of hits as runs, each holding a place, the number of its first hit, a count and the
 * list index just past its last hit. Appends merge into the last run when the place is the same
 * and the numbering goes on without a gap, so run ends rise strictly and at() can binary-search
 * them. contains needs the runs in the document order placeBefore defines. Equality compares runs
 * one by one, which works because merging makes equal lists build equal runs.
 */
#include "MatchLocationList.h"

#include <algorithm>

namespace Quillmox {

namespace {

// The order of places in a document: frontmatter entries first, then sections and their chunks.
bool placeBefore(const MatchLocation::Scope &a, const MatchLocation::Scope &b)
{
    if (a.isFrontmatter() != b.isFrontmatter())
        return a.isFrontmatter();
    if (a.isFrontmatter())
        return a.entryIndex < b.entryIndex;
    // Within sections the section index decides first, then the chunk index.
    return a.sectionIndex != b.sectionIndex ? a.sectionIndex < b.sectionIndex
                                            : a.chunkIndex < b.chunkIndex;
}

} // namespace

MatchLocationList::MatchLocationList(std::initializer_list<MatchLocation> locations)
{
    for (const MatchLocation &location : locations)
        append(location);
}

MatchLocationList::MatchLocationList(const QVector<MatchLocation> &locations)
{
    for (const MatchLocation &location : locations)
        append(location);
}

void MatchLocationList::appendRun(
    const MatchLocation::Scope &scope, qint64 firstOccurrence, qint64 count)
{
    if (count <= 0)
        return;
    if (!m_runs.isEmpty()) {
        Run &last = m_runs.last();
        // Merges only a gapless continuation: a run of place A numbered 0 with count 3 takes A
        // from 3 with count 2 and becomes count 5, but A from 7 starts a new run.
        if (last.scope == scope && last.firstOccurrence + last.count == firstOccurrence) {
            last.count += count;
            last.end += count;
            return;
        }
    }
    // end is the list size once this run is in: at size 5 with count 3, end is 8 and the run holds
    // list indices 5 to 7.
    m_runs.append(Run { scope, firstOccurrence, count, size() + count });
}

void MatchLocationList::append(const MatchLocation::Scope &scope, qint64 count)
{
    const bool continues = !m_runs.isEmpty() && m_runs.last().scope == scope;
    // Numbering goes on only when the last run is this same place; a place that comes back after
    // another place starts again at 0.
    appendRun(scope, continues ? m_runs.last().firstOccurrence + m_runs.last().count : 0, count);
}

void MatchLocationList::append(const MatchLocation &location)
{
    appendRun(location.scope, location.occurrenceInScope, 1);
}

MatchLocation MatchLocationList::at(qint64 index) const
{
    // Outside the range the default location is returned: frontmatter entry 0, hit 0.
    if (index < 0 || index >= size())
        return MatchLocation();
    // Finds the first run whose end is above index. With run ends 3 and 8, index 5 falls in the
    // second run, which starts at 8 - count = 3, so the hit is that run's firstOccurrence + 2.
    const auto run = std::upper_bound(
        m_runs.cbegin(), m_runs.cend(), index, [](qint64 i, const Run &r) { return i < r.end; });
    return MatchLocation { run->scope, run->firstOccurrence + (index - (run->end - run->count)) };
}

bool MatchLocationList::contains(const MatchLocation::Scope &scope) const
{
    // lower_bound lands on the first run not before the place; if a place is split over runs, any
    // of them proves a hit.
    const auto run = std::lower_bound(m_runs.cbegin(), m_runs.cend(), scope,
        [](const Run &r, const MatchLocation::Scope &s) { return placeBefore(r.scope, s); });
    return run != m_runs.cend() && run->scope == scope;
}

QVector<MatchLocation> MatchLocationList::toVector() const
{
    QVector<MatchLocation> locations;
    locations.reserve(int(size()));
    // Expands every run into one record per hit, so memory here grows with the hits.
    for (const Run &run : m_runs) {
        for (qint64 k = 0; k < run.count; ++k)
            locations.append(MatchLocation { run.scope, run.firstOccurrence + k });
    }
    return locations;
}

bool operator==(const MatchLocationList &a, const MatchLocationList &b)
{
    // Runs are merged as they are appended, so equal lists have equal runs.
    if (a.m_runs.size() != b.m_runs.size())
        return false;
    for (int i = 0; i < a.m_runs.size(); ++i) {
        const MatchLocationList::Run &x = a.m_runs[i];
        const MatchLocationList::Run &y = b.m_runs[i];
        // end is not compared, since it follows from the counts of the runs before.
        if (x.scope != y.scope || x.firstOccurrence != y.firstOccurrence || x.count != y.count)
            return false;
    }
    return true;
}

} // namespace Quillmox
