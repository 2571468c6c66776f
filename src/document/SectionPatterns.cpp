#include "SectionPatterns.h"

#include "TextUnits.h"

// Every code point these patterns treat specially (the ASCII punctuation, the letters of the
// literals and the White_Space code points) lies in the Basic Multilingual Plane outside the
// surrogate range, so the matchers can walk UTF-16 units: a surrogate unit, paired or not, is
// always an ordinary character to them, just as a supplementary code point or a lone surrogate
// is to ICU. Match bounds therefore never fall inside a surrogate pair.

namespace Quillmox {

namespace {

inline bool isSpaceUnit(char16_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= 0x09 && c <= 0x0D);
    return hasWhiteSpaceProperty(c);
}

// The anchor pattern's attribute value, [^'"\s>].
inline bool isValueUnit(char16_t c)
{
    return c != u'\'' && c != u'"' && c != u'>' && !isSpaceUnit(c);
}

// ICU folds case for the literals "<a", "name", "id" and "</a>", but no code point outside
// ASCII folds to any of their letters, so ASCII case-insensitivity is the same match.
inline char16_t foldedAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// Whether the lower-case ASCII literal occurs at i, ending before `limit`.
bool literalAt(
    QStringView text, qsizetype i, qsizetype limit, const char16_t *literal, qsizetype length)
{
    if (i + length > limit)
        return false;
    for (qsizetype k = 0; k < length; ++k) {
        if (foldedAscii(text[i + k].unicode()) != literal[k])
            return false;
    }
    return true;
}

// The part (?:name|id)\s*=\s*['"]?([^'"\s>]+) tried at k, inside a tag that ends at `tagEnd`.
// What follows the value, ['"]?[^>]*, always matches up to the tag's ">", and no backtracking
// changes the value: \s* must stop where "=" or the value begins, and a quote left untaken
// cannot begin a value. So the value is the longest run at its place.
bool attributeAt(
    QStringView text, qsizetype k, qsizetype tagEnd, qsizetype *valueStart, qsizetype *valueEnd)
{
    qsizetype j = k;
    if (literalAt(text, j, tagEnd, u"name", 4))
        j += 4;
    else if (literalAt(text, j, tagEnd, u"id", 2))
        j += 2;
    else
        return false;
    while (j < tagEnd && isSpaceUnit(text[j].unicode()))
        ++j;
    if (j >= tagEnd || text[j] != QLatin1Char('='))
        return false;
    ++j;
    while (j < tagEnd && isSpaceUnit(text[j].unicode()))
        ++j;
    if (j < tagEnd && (text[j] == QLatin1Char('"') || text[j] == QLatin1Char('\'')))
        ++j;
    const qsizetype start = j;
    while (j < tagEnd && isValueUnit(text[j].unicode()))
        ++j;
    if (j == start)
        return false;
    *valueStart = start;
    *valueEnd = j;
    return true;
}

} // namespace

bool isPatternWhiteSpace(char32_t c)
{
    return c < 0x80 ? isSpaceUnit(char16_t(c)) : hasWhiteSpaceProperty(c);
}

PatternMatch findEmptyAnchor(QStringView text, qsizetype from)
{
    const qsizetype size = text.size();
    qsizetype pos = qMax<qsizetype>(from, 0);
    for (;;) {
        // A start is "<a" and one white-space character.
        qsizetype start = -1;
        for (qsizetype lt = text.indexOf(QLatin1Char('<'), pos); lt >= 0 && lt + 2 < size;) {
            const char16_t next = text[lt + 1].unicode();
            if (foldedAscii(next) == u'a' && isSpaceUnit(text[lt + 2].unicode())) {
                start = lt;
                break;
            }
            // A run of "<" is walked here rather than searched for one by one.
            lt = next == u'<' ? lt + 1 : text.indexOf(QLatin1Char('<'), lt + 2);
        }
        if (start < 0)
            return {};

        // No part of the pattern before its ">" can consume a ">", so the element's tag ends at
        // the first ">" after the start, and so does the tag of every later start before it.
        // Without such a ">" no later start can match either.
        const qsizetype tagEnd = text.indexOf(QLatin1Char('>'), start + 3);
        if (tagEnd < 0)
            return {};

        // \s*</a> after the tag: "<" is no white space, so the run before it is the longest.
        qsizetype close = tagEnd + 1;
        while (close < size && isSpaceUnit(text[close].unicode()))
            ++close;
        if (!literalAt(text, close, size, u"</a>", 4)) {
            pos = tagEnd + 1;
            continue;
        }

        // The greedy [^>]* before the attribute name gives back one character at a time from
        // the tag's end, so the last attribute that matches wins. An attribute can begin no
        // earlier than one character after "<a" and its first white space; a later start in
        // the same tag sees a subset of these attributes, so if this start finds none, none
        // of them does.
        for (qsizetype k = tagEnd - 1; k >= start + 3; --k) {
            qsizetype valueStart = -1;
            qsizetype valueEnd = -1;
            if (attributeAt(text, k, tagEnd, &valueStart, &valueEnd))
                return { start, close + 4, valueStart, valueEnd };
        }
        pos = tagEnd + 1;
    }
}

PatternMatch findHtmlTag(QStringView text, qsizetype from)
{
    const qsizetype size = text.size();
    qsizetype pos = qMax<qsizetype>(from, 0);
    for (;;) {
        const qsizetype start = text.indexOf(QLatin1Char('<'), pos);
        if (start < 0 || start + 1 >= size)
            return {};
        if (text[start + 1] == QLatin1Char('>')) {
            pos = start + 2;
            continue;
        }
        // [^>]+ takes every "<" on the way, so the tag ends at the first ">"; when there is
        // none, no later "<" has one either.
        const qsizetype end = text.indexOf(QLatin1Char('>'), start + 2);
        if (end < 0)
            return {};
        return { start, end + 1, -1, -1 };
    }
}

PatternMatch findClosingHashes(QStringView text)
{
    // White space, "#" and the end are disjoint, so a match is one white-space run, one run of
    // hashes and one white-space run that reaches the end; the leftmost start is the beginning
    // of the first run. Every line terminator that lets "$" match before it is itself white
    // space, so the trailing run may always take it and the match always ends at the very end.
    qsizetype hashesEnd = text.size();
    while (hashesEnd > 0 && isSpaceUnit(text[hashesEnd - 1].unicode()))
        --hashesEnd;
    qsizetype hashesStart = hashesEnd;
    while (hashesStart > 0 && text[hashesStart - 1] == QLatin1Char('#'))
        --hashesStart;
    if (hashesStart == hashesEnd)
        return {};
    qsizetype start = hashesStart;
    while (start > 0 && isSpaceUnit(text[start - 1].unicode()))
        --start;
    if (start == hashesStart)
        return {};
    return { start, text.size(), -1, -1 };
}

} // namespace Quillmox
