#include "TextUnits.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/stringoptions.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/unorm2.h>
#include <unicode/utext.h>

#include <memory>
#include <vector>

// ICU rather than Qt's tables: Debian's ICU carries a newer Unicode version than Qt 5.15, and
// the rules here are defined in terms of ICU's categories, break rules and case mapping.

namespace Quillmox {

namespace {

const UChar *icuChars(QStringView text)
{
    static_assert(sizeof(UChar) == sizeof(QChar));
    return reinterpret_cast<const UChar *>(text.utf16());
}

template<typename Predicate> QStringView trimmedView(QStringView text, Predicate inSet)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const bool pair
            = text[begin].isHighSurrogate() && begin + 1 < end && text[begin + 1].isLowSurrogate();
        const char32_t c
            = pair ? QChar::surrogateToUcs4(text[begin], text[begin + 1]) : text[begin].unicode();
        if (!inSet(c))
            break;
        begin += pair ? 2 : 1;
    }
    while (end > begin) {
        const bool pair
            = text[end - 1].isLowSurrogate() && end - 2 >= begin && text[end - 2].isHighSurrogate();
        const char32_t c
            = pair ? QChar::surrogateToUcs4(text[end - 2], text[end - 1]) : text[end - 1].unicode();
        if (!inSet(c))
            break;
        end -= pair ? 2 : 1;
    }
    return text.mid(begin, end - begin);
}

icu::BreakIterator *characterIterator()
{
    // Creating a break iterator loads rules; one per thread is reused for every call.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            it.reset();
        return it;
    }();
    return iterator.get();
}

} // namespace

bool isSpaceOrTab(char32_t c)
{
    // Every line of a document is trimmed; keep ICU out of the ASCII case.
    if (c < 0x80)
        return c == 0x09 || c == 0x20;
    return c == 0x09 || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(char32_t c)
{
    return isSpaceOrTab(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isAlphanumeric(char32_t c)
{
    const uint32_t mask = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    return (U_GET_GC_MASK(UChar32(c)) & mask) != 0;
}

bool hasWhiteSpaceProperty(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
}

QString trimSpacesAndTabs(QStringView text)
{
    return trimmedView(text, isSpaceOrTab).toString();
}

QString trimWhitespaceAndNewlines(QStringView text)
{
    return trimmedView(text, isWhitespaceOrNewline).toString();
}

QStringView trimmedOfSpacesAndTabs(QStringView text)
{
    return trimmedView(text, isSpaceOrTab);
}

QStringView trimmedOfWhitespaceAndNewlines(QStringView text)
{
    return trimmedView(text, isWhitespaceOrNewline);
}

QVector<int> graphemeClusterBoundaries(QStringView text)
{
    QVector<int> boundaries;
    boundaries.reserve(int(text.size()) + 1);
    icu::BreakIterator *it = characterIterator();
    bool allAscii = true;
    for (QChar ch : text) {
        if (ch.unicode() >= 0x80 || ch.unicode() == '\r') {
            allAscii = false;
            break;
        }
    }
    if (allAscii || !it) {
        // Plain ASCII without CR is one cluster per unit; skip the iterator on this common case.
        for (int i = 0; i <= text.size(); ++i)
            boundaries.append(i);
        return boundaries;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText *ut = utext_openUChars(nullptr, icuChars(text), text.size(), &status);
    if (U_FAILURE(status)) {
        for (int i = 0; i <= text.size(); ++i)
            boundaries.append(i);
        return boundaries;
    }
    it->setText(ut, status);
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next())
        boundaries.append(p);
    utext_close(ut);
    if (boundaries.isEmpty() || boundaries.last() != text.size())
        boundaries.append(int(text.size()));
    return boundaries;
}

int graphemeClusterLength(QStringView text, int from)
{
    if (from >= text.size())
        return 0;
    // Clusters are short; look at a bounded window so the cost does not grow with the text.
    const auto c = text[from].unicode();
    if (c < 0x80 && c != '\r' && (from + 1 >= text.size() || text[from + 1].unicode() < 0x80))
        return 1;
    qsizetype window = 64;
    for (;;) {
        const QStringView part = text.mid(from, qMin<qsizetype>(window, text.size() - from));
        const QVector<int> b = graphemeClusterBoundaries(part);
        const int length = b.size() > 1 ? b[1] : int(part.size());
        if (length < part.size() || from + part.size() >= text.size())
            return length;
        window *= 4;
    }
}

struct GraphemeClusters::Icu {
    std::unique_ptr<icu::BreakIterator> iterator;
};

namespace {

// Iterators lent to GraphemeClusters objects and handed back when they go. Each object needs an
// iterator of its own (a caller may hold several at once, and the shared one above is reset by
// every other call in this file), but cloning one costs more than the work on a short line, and
// a document may have many short lines that need one.
std::vector<std::unique_ptr<icu::BreakIterator>> &iteratorPool()
{
    thread_local std::vector<std::unique_ptr<icu::BreakIterator>> pool;
    return pool;
}

constexpr std::size_t maximumPooledIterators = 8;

} // namespace

GraphemeClusters::GraphemeClusters(QStringView text) : m_text(text) { }

GraphemeClusters::~GraphemeClusters()
{
    if (m_icu && m_icu->iterator) {
        auto &pool = iteratorPool();
        if (pool.size() < maximumPooledIterators)
            pool.push_back(std::move(m_icu->iterator));
    }
}

GraphemeClusters::Icu *GraphemeClusters::icu()
{
    if (m_icu)
        return m_icu->iterator ? m_icu.get() : nullptr;
    m_icu = std::make_unique<Icu>();
    std::unique_ptr<icu::BreakIterator> it;
    auto &pool = iteratorPool();
    if (!pool.empty()) {
        it = std::move(pool.back());
        pool.pop_back();
    } else if (icu::BreakIterator *shared = characterIterator()) {
        it.reset(shared->clone());
    }
    if (!it)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    // The iterator keeps a shallow clone of the UText: the characters are not copied, so this
    // costs nothing however long the text is.
    UText *ut = utext_openUChars(nullptr, icuChars(m_text), m_text.size(), &status);
    if (U_FAILURE(status))
        return nullptr;
    it->setText(ut, status);
    utext_close(ut);
    if (U_FAILURE(status))
        return nullptr;
    m_icu->iterator = std::move(it);
    return m_icu.get();
}

// Where ASCII meets other text, the cluster rules reduce to a look at the non-ASCII code point's
// Grapheme_Cluster_Break value: an ASCII character is never Prepend, a regional indicator, an
// emoji, a Hangul jamo or a conjunct consonant, so only Extend, ZWJ and SpacingMark can join
// something to it, only a Prepend can join it to what came before, and an ASCII control (CR
// aside) stands alone. These cases, common in fence lines and keys next to accented or CJK
// text, then need no break iterator.
namespace {

bool isAsciiControl(char16_t c)
{
    return c < 0x20 || c == 0x7F;
}

char32_t codePointAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i + 1]);
    return c.unicode();
}

char32_t codePointBefore(QStringView text, qsizetype i)
{
    const QChar c = text[i - 1];
    if (c.isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2], c);
    return c.unicode();
}

bool joinsPrevious(char32_t c)
{
    const int value = u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return value == U_GCB_EXTEND || value == U_GCB_ZWJ || value == U_GCB_SPACING_MARK;
}

bool joinsNext(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND;
}

} // namespace

bool GraphemeClusters::isBoundary(qsizetype offset)
{
    const qsizetype size = m_text.size();
    if (offset == 0 || offset == size)
        return true;
    if (offset < 0 || offset > size)
        return false;
    const char16_t before = m_text[offset - 1].unicode();
    const char16_t after = m_text[offset].unicode();
    if (before < 0x80 && after < 0x80)
        return !(before == u'\r' && after == u'\n');
    if (before < 0x80 && before != u'\r')
        return isAsciiControl(before) || !joinsPrevious(codePointAt(m_text, offset));
    if (after < 0x80)
        return isAsciiControl(after) || !joinsNext(codePointBefore(m_text, offset));
    if (Icu *state = icu())
        return state->iterator->isBoundary(int32_t(offset));
    // Without ICU every code unit counts as a character: a degraded answer, never a crash.
    return true;
}

qsizetype GraphemeClusters::clusterEnd(qsizetype from)
{
    const qsizetype size = m_text.size();
    if (from >= size)
        return size;
    if (from < 0)
        return 0;
    const char16_t c = m_text[from].unicode();
    if (c < 0x80 && c != u'\r') {
        if (from + 1 == size || isAsciiControl(c) || m_text[from + 1].unicode() < 0x80
            || !joinsPrevious(codePointAt(m_text, from + 1)))
            return from + 1;
    }
    if (Icu *state = icu()) {
        const int32_t end = state->iterator->following(int32_t(from));
        return end == icu::BreakIterator::DONE ? size : qsizetype(end);
    }
    return from + 1;
}

bool GraphemeClusters::isCharacter(qsizetype from, char16_t c)
{
    return from >= 0 && from < m_text.size() && m_text[from].unicode() == c
        && clusterEnd(from) == from + 1;
}

char32_t canonicalAsciiEquivalent(char32_t c)
{
    if (c < 0x80)
        return c;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        return c;
    icu::UnicodeString decomposition;
    if (nfd->getDecomposition(UChar32(c), decomposition) && decomposition.length() == 1
        && decomposition.charAt(0) < 0x80) {
        return decomposition.charAt(0);
    }
    return c;
}

int leadingCharacterRun(QStringView text, char16_t character, int limit, qsizetype *end)
{
    GraphemeClusters clusters(text);
    int count = 0;
    qsizetype i = 0;
    while (count < limit && i < text.size()) {
        const char32_t c = codePointAt(text, i);
        const qsizetype next = i + (c > 0xFFFF ? 2 : 1);
        if (canonicalAsciiEquivalent(c) != character || clusters.clusterEnd(i) != next)
            break;
        ++count;
        i = next;
    }
    if (end)
        *end = i;
    return count;
}

bool joinsNoNeighbour(char32_t c)
{
    switch (u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_OTHER:
    case U_GCB_CONTROL:
    case U_GCB_LF:
    case U_GCB_LV:
    case U_GCB_LVT:
        return true;
    default:
        return false;
    }
}

QString caseFoldedWithoutMarks(QStringView text)
{
    icu::UnicodeString s(false, icuChars(text), int32_t(text.size()));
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

bool equalIgnoringCase(QStringView a, QStringView b)
{
    UErrorCode status = U_ZERO_ERROR;
    const int order = unorm_compare(icuChars(a), int32_t(a.size()), icuChars(b), int32_t(b.size()),
        U_COMPARE_IGNORE_CASE | U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return a.compare(b, Qt::CaseInsensitive) == 0;
    return order == 0;
}

int readUtf8Sequence(const unsigned char *p, const unsigned char *end, char32_t *codePoint)
{
    const unsigned char lead = *p;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    int length;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        *codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        *codePoint = lead & 0x0F;
        if (lead == 0xE0)
            secondLow = 0xA0; // below: overlong
        else if (lead == 0xED)
            secondHigh = 0x9F; // above: surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        *codePoint = lead & 0x07;
        if (lead == 0xF0)
            secondLow = 0x90; // below: overlong
        else if (lead == 0xF4)
            secondHigh = 0x8F; // above: past U+10FFFF
    } else {
        return -1; // a continuation byte without a lead, C0, C1 or F5..FF
    }
    for (int i = 1; i < length; ++i) {
        if (p + i == end)
            return 0;
        const unsigned char low = i == 1 ? secondLow : 0x80;
        const unsigned char high = i == 1 ? secondHigh : 0xBF;
        if (p[i] < low || p[i] > high)
            return -1;
        *codePoint = (*codePoint << 6) | (p[i] & 0x3F);
    }
    return length;
}

QString toLowerFull(QStringView text)
{
    icu::UnicodeString s(false, icuChars(text), int32_t(text.size()));
    s.toLower(icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

QString canonicalForm(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text.toString();
    const icu::UnicodeString source(false, icuChars(text), int32_t(text.size()));
    if (nfc->isNormalized(source, status) && U_SUCCESS(status))
        return text.toString();
    status = U_ZERO_ERROR;
    const icu::UnicodeString result = nfc->normalize(source, status);
    if (U_FAILURE(status))
        return text.toString();
    return QString(reinterpret_cast<const QChar *>(result.getBuffer()), result.length());
}

} // namespace Quillmox
