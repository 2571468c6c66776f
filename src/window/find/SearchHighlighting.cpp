/*
 * Holds the colours of find hits, the marking of hits in an attributed text, and the plain text
 * that find counts in. highlightMatches finds hits by the same rule as counting (findMatches),
 * then sets a background on each hit and a text colour on its inline-code parts. extractPlainText
 * renders Markdown through a parser and falls back to the Markdown when parsing fails.
 */
#include "SearchHighlighting.h"

#include "FoldedText.h"
#include "MarkdownParser.h"

namespace Quillmox {

namespace {

// The desktop's standard yellow and orange, fixed so hits look the same in both appearances.
QColor withAlpha(int red, int green, int blue, qreal alpha)
{
    // A colour built from red, green and blue is opaque, so the alpha is set afterwards.
    QColor color(red, green, blue);
    color.setAlphaF(alpha);
    return color;
}

} // namespace

const QColor &matchHighlightColor()
{
    // Made once on the first call; the reference returned stays valid for the whole program.
    static const QColor color = withAlpha(255, 204, 0, 0.55);
    return color;
}

const QColor &currentMatchHighlightColor()
{
    static const QColor color = withAlpha(255, 149, 0, 0.85);
    return color;
}

const QColor &codeMatchTextColor()
{
    static const QColor color = QColor::fromRgbF(0.85, 0.45, 0.0, 1.0);
    return color;
}

const QColor &currentCodeMatchTextColor()
{
    static const QColor color = QColor::fromRgbF(0.95, 0.30, 0.0, 1.0);
    return color;
}

int highlightMatches(
    AttributedText &text, QStringView query, std::optional<qint64> currentOccurrence)
{
    if (query.isEmpty())
        return 0;
    // Hits come in text order, so their 0-based number here matches currentOccurrence.
    const QVector<TextMatch> hits = findMatches(query, text.text());
    for (int number = 0; number < hits.size(); ++number) {
        const TextMatch &hit = hits[number];
        // An occurrence beyond the last hit equals no number, so then no hit is current.
        const bool current = currentOccurrence && *currentOccurrence == number;
        const int length = hit.end - hit.start;
        text.setBackgroundColor(
            hit.start, length, current ? currentMatchHighlightColor() : matchHighlightColor());
        // The background covers the whole hit; only the runs carrying the Code role get the code
        // text colour.
        for (const AttributedText::Run &run : text.runs(hit.start, length)) {
            if (run.roles.testFlag(AttributedText::InlineRole::Code))
                text.setForegroundColor(run.start, run.length,
                    current ? currentCodeMatchTextColor() : codeMatchTextColor());
        }
    }
    return int(hits.size());
}

QString extractPlainText(const QString &markdown, const QUrl &baseUrl)
{
    return extractPlainText(markdown, MarkdownParser(baseUrl));
}

QString extractPlainText(const QString &markdown, const MarkupParser &parser)
{
    const MarkupParseResult result = parser.parseMarkup(markdown);
    // On failure the raw Markdown is returned, so find still has a text to count in.
    return result.isValid() ? result.text().text() : markdown;
}

} // namespace Quillmox
