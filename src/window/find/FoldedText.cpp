#include "FoldedText.h"

#include "TextUnits.h"

#include <QHash>
#include <QSharedData>
#include <QVarLengthArray>

#include <bitset>
#include <memory>

namespace Quillmox {

namespace {

// Fold one cluster: decompose it canonically, drop the non-spacing marks that exposes, then take
// the full case folding of what is left. Marks go before folding because folding turns some of
// them into letters: the Greek ypogegrammeni (U+0345) folds to a spacing iota, so "ᾳ" would fold
// to "αι" and no longer be found by "α". Folding the mark-free rest needs no second
// decomposition: no unmarked character folds to anything with a mark or a precomposed form.
QString foldCluster(QStringView cluster)
{
    if (cluster.size() == 1 && cluster[0].unicode() < 0x80) {
        const char16_t c = cluster[0].unicode();
        return QString(QChar(c >= u'A' && c <= u'Z' ? c + 32 : c));
    }
    return caseFoldedWithoutMarks(cluster);
}

// What each code unit folds to when it is a cluster of its own wherever it stands. A unit is,
// when its Grapheme_Cluster_Break value joins it to no neighbour: Other, Control, LF, and the
// precomposed Hangul syllables LV and LVT (which only a following jamo would extend, and a jamo
// is no such unit). CR is left out for CR LF, every Extend, SpacingMark, ZWJ, Prepend and jamo
// for what they join, and surrogates because their clusters are two units. Two such units side
// by side are always two clusters, so a text made of them needs no break iterator. Most of them
// fold to one unit; the others ("ß" to "ss", a Hangul syllable to its jamo) to a few.
class FoldTable {
public:
    FoldTable()
    {
        for (int u = 0; u < 0x10000; ++u) {
            const char16_t unit = char16_t(u);
            m_fold[u] = unit;
            if (QChar::isSurrogate(unit))
                continue;
            if (!joinsNoNeighbour(unit))
                continue;
            const QString folded = foldCluster(QStringView(&unit, 1));
            m_standalone.set(size_t(u));
            if (folded.size() == 1) {
                m_fold[u] = folded[0].unicode();
                m_oneUnit.set(size_t(u));
            } else {
                m_fold[u] = char16_t(m_forms.size());
                m_forms.append({ int(m_pool.size()), int(folded.size()) });
                m_pool += folded;
            }
        }
    }

    /// Whether the unit is a cluster of its own and folds to one unit.
    bool isOneUnit(char16_t unit) const { return m_oneUnit.test(unit); }
    /// Whether the unit is a cluster of its own wherever it stands.
    bool isStandalone(char16_t unit) const { return m_standalone.test(unit); }
    /// What a one-unit unit folds to.
    char16_t fold(char16_t unit) const { return m_fold[unit]; }
    /// What a standalone unit folds to; `single` holds a one-unit form.
    QStringView form(char16_t unit, QChar &single) const
    {
        if (m_oneUnit.test(unit)) {
            single = QChar(m_fold[unit]);
            return QStringView(&single, 1);
        }
        const QPair<int, int> &form = m_forms[m_fold[unit]];
        return QStringView(m_pool).mid(form.first, form.second);
    }

private:
    char16_t m_fold[0x10000]; // the one unit, or the index of the form in m_forms
    std::bitset<0x10000> m_oneUnit;
    std::bitset<0x10000> m_standalone;
    QVector<QPair<int, int>> m_forms; // where each longer form is in m_pool
    QString m_pool;
};

const FoldTable &foldTable()
{
    static const std::unique_ptr<const FoldTable> table = std::make_unique<const FoldTable>();
    return *table;
}

bool textFoldsUnitByUnit(QStringView text, const FoldTable &table)
{
    for (QChar c : text) {
        if (!table.isOneUnit(c.unicode()))
            return false;
    }
    return true;
}

} // namespace

struct FoldedText::Irregular : QSharedData {
    /// A cluster that is not one standalone unit: where it is in the text, its number among the
    /// text's clusters, and where its folded form is in `folds`.
    struct Cluster {
        int start = 0;
        int length = 0;
        int index = 0;
        int foldStart = 0;
        int foldLength = 0;
    };

    QVector<Cluster> clusters; // in text order; none when every unit is standalone
    QString folds; // their folded forms, one after the other
    int clusterCount = 0;

    /// The clusters of a text that does not fold unit by unit.
    explicit Irregular(QStringView text)
    {
        const FoldTable &table = foldTable();
        GraphemeClusters boundaries(text);
        // Documents repeat the same few clusters; folding each distinct one once keeps the ICU
        // work off the per-character path.
        QHash<QString, QPair<int, int>> folded; // cluster, where its folded form is in `folds`
        const qsizetype size = text.size();
        int index = 0;
        for (qsizetype start = 0; start < size; ++index) {
            // Between two standalone units there is always a boundary; the break iterator is only
            // asked next to the other units.
            const char16_t unit = text[start].unicode();
            if (table.isStandalone(unit)
                && (start + 1 == size || table.isStandalone(text[start + 1].unicode()))) {
                ++start;
                continue;
            }
            const qsizetype end = boundaries.clusterEnd(start);
            const QStringView cluster = text.mid(start, end - start);
            if (cluster.size() == 1 && table.isStandalone(unit)) {
                start = end;
                continue;
            }
            const QString key = cluster.toString();
            auto it = folded.constFind(key);
            if (it == folded.constEnd()) {
                const QString form = foldCluster(cluster);
                it = folded.insert(key, { int(folds.size()), int(form.size()) });
                folds += form;
            }
            clusters.append(Cluster { int(start), int(end - start), index, it->first, it->second });
            start = end;
        }
        clusterCount = index;
        clusters.squeeze();
        folds.squeeze();
    }
};

namespace {

using Irregular = FoldedText::Irregular;

/// Calls visit for each hit of the folded query in the text, in order, each search resuming
/// where the previous hit ended, in one pass over the text that folds its units as it goes.
template<typename Visit>
void forEachMatch(
    QStringView text, const Irregular *irregular, const FoldedQuery &prepared, Visit visit)
{
    const QString &query = prepared.folded();
    const QVector<int> &prefix = prepared.prefixes();
    const int length = int(query.size());
    const int size = int(text.size());
    if (length == 0 || size == 0)
        return;
    const FoldTable &table = foldTable();
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());

    if (!irregular) {
        // Every offset is a cluster boundary and each unit folds to one: the hits are the
        // non-overlapping occurrences of the query among the folded units.
        if (length == 1) {
            const char16_t wanted = query[0].unicode();
            for (int i = 0; i < size; ++i) {
                if (table.fold(units[i]) == wanted)
                    visit(TextMatch { i, i + 1, i, i + 1 });
            }
            return;
        }
        if (length > size)
            return;
        // Boyer-Moore-Horspool over the folded units: the last unit of each window decides how
        // far it moves, so most units are never looked at. Its worst case (a query of one
        // repeated unit but the first, in a text of that unit) compares a whole query per
        // window; once the comparisons outrun a few passes over the text, the rest goes through
        // the automaton, which looks at each unit once.
        const char16_t lastUnit = query[length - 1].unicode();
        qint64 allowance = 4 * qint64(size) + 4096;
        int at = 0;
        while (at <= size - length) {
            const char16_t unit = table.fold(units[at + length - 1]);
            if (unit == lastUnit) {
                int j = length - 2;
                while (j >= 0 && table.fold(units[at + j]) == query[j].unicode())
                    --j;
                if (j < 0) {
                    visit(TextMatch { at, at + length, at, at + length });
                    at += length;
                    continue;
                }
                allowance -= length - 1 - j;
                if (allowance < 0)
                    break;
            }
            at += prepared.skip(unit);
        }
        if (at > size - length)
            return;
        for (int i = at, k = 0; i < size; ++i) {
            const QChar unit(table.fold(units[i]));
            while (k > 0 && query[k] != unit)
                k = prefix[k - 1];
            if (query[k] == unit)
                ++k;
            if (k == length) {
                visit(TextMatch { i + 1 - length, i + 1, i + 1 - length, i + 1 });
                k = 0;
            }
        }
        return;
    }

    // A hit must begin and end where a cluster's folded form begins (or the text ends). Each
    // folded unit of the last `length` is remembered with whether a cluster begins there, and
    // which, for the start of a hit that ends later.
    struct Position {
        bool boundary = false;
        int start = 0;
        int cluster = 0;
    };
    QVarLengthArray<Position, 64> recent(length);
    const QVector<Irregular::Cluster> &clusters = irregular->clusters;
    const QChar *folds = irregular->folds.constData();
    int next = 0; // the next irregular cluster
    qint64 folded = 0; // folded units so far
    int k = 0;
    int start = 0;
    for (int index = 0; start < size; ++index) {
        QChar single;
        const QChar *form;
        int formLength;
        int clusterLength = 1;
        if (next < clusters.size() && clusters[next].start == start) {
            const Irregular::Cluster &cluster = clusters[next++];
            form = folds + cluster.foldStart;
            formLength = cluster.foldLength;
            clusterLength = cluster.length;
        } else {
            const QStringView standalone = table.form(units[start], single);
            form = standalone.data();
            formLength = int(standalone.size());
        }
        // A cluster that folds to nothing shares its boundary with the next one: a hit starts
        // at the last cluster beginning at its start and ends at the first beginning at its end.
        for (int u = 0; u < formLength; ++u) {
            recent[int(folded % length)] = Position { u == 0, start, index };
            ++folded;
            const QChar unit = form[u];
            while (k > 0 && query[k] != unit)
                k = prefix[k - 1];
            if (query[k] == unit)
                ++k;
            if (k < length)
                continue;
            const Position &first = recent[int(folded % length)];
            if (first.boundary && u == formLength - 1) {
                visit(TextMatch { first.cluster, index + 1, first.start, start + clusterLength });
                k = 0;
            } else {
                k = prefix[length - 1];
            }
        }
        start += clusterLength;
    }
}

} // namespace

FoldedQuery::FoldedQuery(QStringView query) : FoldedQuery(fromFolded(FoldedText::foldQuery(query)))
{
}

FoldedQuery FoldedQuery::fromFolded(const QString &folded)
{
    FoldedQuery query;
    query.m_folded = folded;
    const int length = int(folded.size());
    query.m_skips = QVector<int>(256, length);
    for (int j = 0; j + 1 < length; ++j)
        query.m_skips[folded[j].unicode() & 0xFF] = length - 1 - j;
    query.m_prefixes.resize(length);
    for (int i = 1, k = 0; i < length; ++i) {
        while (k > 0 && folded[i] != folded[k])
            k = query.m_prefixes[k - 1];
        if (folded[i] == folded[k])
            ++k;
        query.m_prefixes[i] = k;
    }
    return query;
}

FoldedText::FoldedText() = default;

FoldedText::FoldedText(QString text) : m_text(std::move(text))
{
    if (!textFoldsUnitByUnit(m_text, foldTable()))
        m_irregular = new Irregular(m_text);
}

FoldedText::FoldedText(const FoldedText &other) = default;
FoldedText::FoldedText(FoldedText &&other) noexcept = default;
FoldedText &FoldedText::operator=(const FoldedText &other) = default;
FoldedText &FoldedText::operator=(FoldedText &&other) noexcept = default;
FoldedText::~FoldedText() = default;

QString FoldedText::foldQuery(QStringView query)
{
    const QVector<int> boundaries = graphemeClusterBoundaries(query);
    QString folded;
    for (int i = 0; i + 1 < boundaries.size(); ++i)
        folded += foldCluster(query.mid(boundaries[i], boundaries[i + 1] - boundaries[i]));
    return folded;
}

QVector<TextMatch> FoldedText::matches(const FoldedQuery &query) const
{
    QVector<TextMatch> result;
    forEachMatch(m_text, m_irregular.data(), query,
        [&result](const TextMatch &match) { result.append(match); });
    return result;
}

QVector<TextMatch> FoldedText::matches(const QString &foldedQuery) const
{
    return matches(FoldedQuery::fromFolded(foldedQuery));
}

int FoldedText::countMatches(const FoldedQuery &query) const
{
    int count = 0;
    forEachMatch(m_text, m_irregular.data(), query, [&count](const TextMatch &) { ++count; });
    return count;
}

int FoldedText::countMatches(const QString &foldedQuery) const
{
    return countMatches(FoldedQuery::fromFolded(foldedQuery));
}

int FoldedText::clusterCount() const
{
    return m_irregular ? m_irregular->clusterCount : int(m_text.size());
}

int FoldedText::keptClusterCount() const
{
    return m_irregular ? int(m_irregular->clusters.size()) : 0;
}

int countMatches(QStringView query, QStringView text)
{
    if (query.isEmpty() || text.isEmpty())
        return 0;
    const FoldedQuery folded(query);
    std::unique_ptr<Irregular> irregular;
    if (!textFoldsUnitByUnit(text, foldTable()))
        irregular = std::make_unique<Irregular>(text);
    int count = 0;
    forEachMatch(text, irregular.get(), folded, [&count](const TextMatch &) { ++count; });
    return count;
}

QVector<TextMatch> findMatches(QStringView query, QStringView text)
{
    if (query.isEmpty() || text.isEmpty())
        return {};
    const FoldedQuery folded(query);
    std::unique_ptr<Irregular> irregular;
    if (!textFoldsUnitByUnit(text, foldTable()))
        irregular = std::make_unique<Irregular>(text);
    QVector<TextMatch> result;
    forEachMatch(
        text, irregular.get(), folded, [&result](const TextMatch &match) { result.append(match); });
    return result;
}

} // namespace Quillmox
