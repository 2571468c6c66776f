#include "FoldedText.h"

#include "TextUnits.h"

#include <QHash>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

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
    icu::UnicodeString s(
        false, reinterpret_cast<const UChar *>(cluster.utf16()), int32_t(cluster.size()));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString decomposed = nfd->normalize(s, status);
        if (U_SUCCESS(status))
            s = decomposed;
    }
    icu::UnicodeString unmarked;
    for (int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            unmarked.append(c);
        i += U16_LENGTH(c);
    }
    unmarked.foldCase(U_FOLD_CASE_DEFAULT);
    return QString(reinterpret_cast<const QChar *>(unmarked.getBuffer()), unmarked.length());
}

} // namespace

FoldedText::FoldedText(QStringView text)
{
    m_clusterStarts = graphemeClusterBoundaries(text);
    m_foldedStarts.reserve(m_clusterStarts.size());
    m_folded.reserve(int(text.size()));
    // Documents repeat the same few non-ASCII clusters; folding each distinct one once keeps the
    // ICU work off the per-character path.
    QHash<QString, QString> foldedClusters;
    for (int i = 0; i + 1 < m_clusterStarts.size(); ++i) {
        m_foldedStarts.append(int(m_folded.size()));
        const QStringView cluster = text.mid(m_clusterStarts[i], m_clusterStarts[i + 1] - m_clusterStarts[i]);
        if (cluster.size() == 1 && cluster[0].unicode() < 0x80) {
            const char16_t c = cluster[0].unicode();
            m_folded.append(QChar(c >= u'A' && c <= u'Z' ? c + 32 : c));
            continue;
        }
        const QString key = cluster.toString();
        auto it = foldedClusters.constFind(key);
        if (it == foldedClusters.constEnd())
            it = foldedClusters.insert(key, foldCluster(cluster));
        m_folded.append(*it);
        if (it->size() != 1)
            m_oneUnitPerCluster = false;
    }
    m_foldedStarts.append(int(m_folded.size()));
    m_isBoundary.assign(size_t(m_folded.size()) + 1, false);
    for (int start : qAsConst(m_foldedStarts))
        m_isBoundary[size_t(start)] = true;
}

QString FoldedText::foldQuery(QStringView query)
{
    const QVector<int> boundaries = graphemeClusterBoundaries(query);
    QString folded;
    for (int i = 0; i + 1 < boundaries.size(); ++i)
        folded += foldCluster(query.mid(boundaries[i], boundaries[i + 1] - boundaries[i]));
    return folded;
}

template<typename Visit>
void FoldedText::forEachMatch(const QString &foldedQuery, Visit visit) const
{
    if (foldedQuery.isEmpty())
        return;
    const int length = int(foldedQuery.size());
    const int boundaries = int(m_foldedStarts.size());
    // Hits come in text order, so one cursor over the cluster starts serves the whole scan.
    int cursor = 0;
    int from = 0;
    while (from < m_folded.size()) {
        const int position = int(m_folded.indexOf(foldedQuery, from));
        if (position < 0)
            return;
        while (cursor < boundaries && m_foldedStarts[cursor] < position)
            ++cursor;
        // A hit is a run of whole clusters: both of its ends must fall on cluster boundaries of
        // the folded text, else look again one unit further on.
        if (cursor == boundaries || m_foldedStarts[cursor] != position) {
            from = position + 1;
            continue;
        }
        // Clusters that fold to nothing (a lone mark) share a boundary with their neighbour;
        // the hit takes the last cluster starting at its start and the first ending at its end.
        int first = cursor;
        while (first + 1 < boundaries && m_foldedStarts[first + 1] == position)
            ++first;
        int last = first;
        while (last < boundaries && m_foldedStarts[last] < position + length)
            ++last;
        if (last == boundaries || m_foldedStarts[last] != position + length) {
            from = position + 1;
            continue;
        }
        visit(TextMatch{first, last, m_clusterStarts[first], m_clusterStarts[last]});
        cursor = last;
        from = position + length;
    }
}

QVector<TextMatch> FoldedText::matches(const QString &foldedQuery) const
{
    QVector<TextMatch> result;
    forEachMatch(foldedQuery, [&result](const TextMatch &match) { result.append(match); });
    return result;
}

int FoldedText::countMatches(const QString &foldedQuery) const
{
    // The hot path of find-as-you-type: counting needs only the boundary bits, never the
    // cluster indices, and a one-unit query (most first keystrokes) is a plain scan.
    const int length = int(foldedQuery.size());
    const int size = int(m_folded.size());
    if (length == 0 || length > size)
        return 0;
    if (m_oneUnitPerCluster) {
        // Every offset is a boundary: the hits are the non-overlapping occurrences.
        if (length == 1)
            return int(m_folded.count(foldedQuery[0]));
        int count = 0;
        for (int at = int(m_folded.indexOf(foldedQuery)); at >= 0;
             at = int(m_folded.indexOf(foldedQuery, at + length)))
            ++count;
        return count;
    }
    const char16_t *folded = reinterpret_cast<const char16_t *>(m_folded.utf16());
    int count = 0;
    if (length == 1) {
        const char16_t unit = foldedQuery[0].unicode();
        for (int i = 0; i < size; ++i) {
            if (folded[i] == unit && m_isBoundary[size_t(i)] && m_isBoundary[size_t(i) + 1])
                ++count;
        }
        return count;
    }
    int from = 0;
    while (from < size) {
        const int position = int(m_folded.indexOf(foldedQuery, from));
        if (position < 0)
            break;
        if (m_isBoundary[size_t(position)] && m_isBoundary[size_t(position + length)]) {
            ++count;
            from = position + length;
        } else {
            from = position + 1;
        }
    }
    return count;
}

int countMatches(QStringView query, QStringView text)
{
    if (query.isEmpty() || text.isEmpty())
        return 0;
    return FoldedText(text).countMatches(FoldedText::foldQuery(query));
}

QVector<TextMatch> findMatches(QStringView query, QStringView text)
{
    if (query.isEmpty() || text.isEmpty())
        return {};
    return FoldedText(text).matches(FoldedText::foldQuery(query));
}

} // namespace Quillmox
