#pragma once

#include <QString>
#include <QStringView>
#include <QVector>

#include <memory>

namespace Quillmox {

// The Unicode character sets and units the document model reasons in. A "character" is a
// user-perceived character (an extended grapheme cluster); the sets below are of code points.

/// Tab or a space separator (general category Zs).
bool isSpaceOrTab(char32_t c);
/// isSpaceOrTab, LF, VT, FF, CR, NEL, LINE SEPARATOR or PARAGRAPH SEPARATOR.
bool isWhitespaceOrNewline(char32_t c);
/// Letters, marks and numbers (general categories L, M and N).
bool isAlphanumeric(char32_t c);
/// The Unicode White_Space property.
bool hasWhiteSpaceProperty(char32_t c);

/// The text without spaces and tabs at either end; the empty text stays empty.
QString trimSpacesAndTabs(QStringView text);
/// The text without whitespace and newlines at either end.
QString trimWhitespaceAndNewlines(QStringView text);
/// trimSpacesAndTabs as a view into the text, for callers that only look at the result.
QStringView trimmedOfSpacesAndTabs(QStringView text);
/// trimWhitespaceAndNewlines as a view into the text.
QStringView trimmedOfWhitespaceAndNewlines(QStringView text);

/// Offsets (in UTF-16 units) where extended grapheme clusters begin, followed by text.size().
/// The empty text gives {0}.
QVector<int> graphemeClusterBoundaries(QStringView text);
/// The length in UTF-16 units of the grapheme cluster that starts at offset `from`
/// (0 when from is at or past the end).
int graphemeClusterLength(QStringView text, int from);

/// Grapheme cluster questions about one text, answered near the asked offset so that a walk
/// from cluster to cluster over the whole text stays linear in its length. The text must
/// outlive the object. Not thread-safe; cheap to create (ICU is only set up for non-ASCII text).
class GraphemeClusters {
public:
    explicit GraphemeClusters(QStringView text);
    ~GraphemeClusters();
    GraphemeClusters(const GraphemeClusters &) = delete;
    GraphemeClusters &operator=(const GraphemeClusters &) = delete;

    QStringView text() const { return m_text; }
    /// Whether a cluster begins at offset; 0 and text().size() always are, offsets outside the
    /// text never.
    bool isBoundary(qsizetype offset);
    /// Where the cluster that begins at the boundary `from` ends; text().size() when from is at
    /// or past the end.
    qsizetype clusterEnd(qsizetype from);
    /// Whether the cluster that begins at the boundary `from` is the single code unit c alone
    /// (so "`" followed by a combining mark is not a backtick).
    bool isCharacter(qsizetype from, char16_t c);

private:
    struct Icu;
    Icu *icu();

    QStringView m_text;
    std::unique_ptr<Icu> m_icu;
};

/// The ASCII character that the code point is canonically equivalent to on its own (U+1FEF GREEK
/// VARIA is a backtick, U+037E GREEK QUESTION MARK a semicolon), or the code point itself.
char32_t canonicalAsciiEquivalent(char32_t c);
/// How many leading characters of the text are each canonically equivalent to the ASCII
/// character, counting at most `limit`. A character is a whole grapheme cluster, so one that
/// carries a combining mark is another character and ends the run. *end, when given, is set to
/// the offset after the run.
int leadingCharacterRun(QStringView text, char16_t character, int limit, qsizetype *end = nullptr);

/// Whether the code point's Grapheme_Cluster_Break value joins it to no neighbour: Other,
/// Control, LF, and the precomposed Hangul syllables LV and LVT.
bool joinsNoNeighbour(char32_t c);

/// The text decomposed canonically without the non-spacing marks (general category Mn) that
/// exposes, then fully case-folded.
QString caseFoldedWithoutMarks(QStringView text);
/// Whether the texts are equal ignoring case: canonically equivalent once fully case-folded.
bool equalIgnoringCase(QStringView a, QStringView b);

/// The well-formed UTF-8 sequence at p, by the Unicode standard's table of byte ranges (the second
/// byte's range depends on the lead byte, which rules out overlong forms, surrogates and code
/// points past U+10FFFF): its length, 1 to 4, with its code point in *codePoint; 0 when the bytes
/// up to end are the start of one that is cut off there; -1 when p starts no well-formed one.
int readUtf8Sequence(const unsigned char *p, const unsigned char *end, char32_t *codePoint);

/// Full Unicode lower-case mapping without locale rules (final sigma included).
QString toLowerFull(QStringView text);
/// Canonical composition (NFC), the form in which canonically equivalent texts compare equal.
QString canonicalForm(QStringView text);

} // namespace Quillmox
