#include "TextUnits.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>

// ICU rather than Qt's tables: Debian's ICU carries a newer Unicode version than Qt 5.15, and
// the rules here are defined in terms of ICU's categories, break rules and case mapping.

namespace Quillmox {

namespace {

const UChar *icuChars(QStringView text)
{
    static_assert(sizeof(UChar) == sizeof(QChar));
    return reinterpret_cast<const UChar *>(text.utf16());
}

template<typename Predicate>
QString trimmed(QStringView text, Predicate inSet)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const bool pair = text[begin].isHighSurrogate() && begin + 1 < end && text[begin + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[begin], text[begin + 1]) : text[begin].unicode();
        if (!inSet(c))
            break;
        begin += pair ? 2 : 1;
    }
    while (end > begin) {
        const bool pair = text[end - 1].isLowSurrogate() && end - 2 >= begin && text[end - 2].isHighSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[end - 2], text[end - 1]) : text[end - 1].unicode();
        if (!inSet(c))
            break;
        end -= pair ? 2 : 1;
    }
    return text.mid(begin, end - begin).toString();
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
    return trimmed(text, isSpaceOrTab);
}

QString trimWhitespaceAndNewlines(QStringView text)
{
    return trimmed(text, isWhitespaceOrNewline);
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
