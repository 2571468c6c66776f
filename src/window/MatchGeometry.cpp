/*
 * Finds the rectangle, in the reading column's coordinates, where one find hit is drawn.
 * matchRectInColumn picks the view that shows the hit's scope: a frontmatter value view on the
 * card, or the chunk view inside a section's content. It counts that view's hits with findMatches
 * and asks the view for the hit's rectangle. It then shifts the rectangle by the card's or the
 * section's and chunk's offsets.
 */
#include "MatchGeometry.h"
#include "ChunkedSectionView.h"
#include "FoldedText.h"
#include "FrontmatterCard.h"
#include "HighlightedCodeBlock.h"
#include "ReadingColumn.h"
#include "StructuredTextView.h"

namespace Quillmox {

namespace {

/// The occurrence'th hit of the query in a text, numbered as find numbers them.
std::optional<TextMatch> hitIn(const QString &text, const QString &query, qint64 occurrence)
{
    const QVector<TextMatch> matches = findMatches(query, text);
    // The occurrence is counted within one scope's text, so 3 when that text has 3 hits is out of
    // range.
    if (occurrence < 0 || occurrence >= matches.size())
        return std::nullopt;
    return matches[int(occurrence)];
}

std::optional<QRectF> hitInProse(StructuredTextView *view, const QString &query, qint64 occurrence)
{
    // Parsed first, so the offsets found below index the text the view actually draws.
    view->ensureParsed();
    const std::optional<TextMatch> hit = hitIn(view->attributedText().text(), query, occurrence);
    if (!hit)
        return std::nullopt;
    const QRectF rect = view->rangeRect(hit->start, hit->end);
    return rect.isNull() ? std::nullopt : std::optional<QRectF>(rect);
}

} // namespace

std::optional<QRectF> matchRectInColumn(ReadingColumn *column, FrontmatterCard *card,
    const MatchLocation &location, const QString &query)
{
    if (!column || query.isEmpty())
        return std::nullopt;
    const qint64 occurrence = location.occurrenceInScope;
    if (location.scope.isFrontmatter()) {
        const int row = int(location.scope.entryIndex);
        StructuredTextView *value = card ? card->valueView(row) : nullptr;
        if (!value)
            return std::nullopt;
        // Measuring down to the card makes its top exact before it is used as an offset.
        const QRectF cardRect = column->scrollTargetRect(ReadingColumn::frontmatterScrollID());
        if (cardRect.isNull())
            return std::nullopt;
        const std::optional<QRectF> hit = hitInProse(value, query, occurrence);
        if (!hit)
            return std::nullopt;
        // The value view's coordinates plus the value's place in the card plus the card's top,
        // e.g. card 40, row 12, hit 5 gives 57.
        return hit->translated(cardRect.topLeft() + card->valueRect(row).topLeft());
    }

    QRectF content;
    // This creates the section's view if it has none and fills content with its place in the
    // column.
    auto *stack = qobject_cast<ChunkedSectionView *>(
        column->realizeSectionContent(int(location.scope.sectionIndex), &content));
    if (!stack)
        return std::nullopt;
    const int position = int(location.scope.chunkIndex);
    QWidget *view = stack->chunkView(position);
    if (!view)
        return std::nullopt;
    const QRect chunk = stack->chunkRect(position);
    std::optional<QRectF> hit;
    if (auto *code = qobject_cast<HighlightedCodeBlock *>(view)) {
        if (const std::optional<TextMatch> match = hitIn(code->content(), query, occurrence)) {
            // Scrolled sideways before the rectangle is taken, so the rectangle shows where the
            // hit now is.
            code->revealRange(match->start, match->end);
            hit = code->rangeRect(match->start, match->end);
        }
    } else if (auto *prose = qobject_cast<StructuredTextView *>(view)) {
        hit = hitInProse(prose, query, occurrence);
    }
    // Chunk views that are neither code nor prose leave hit empty.
    if (!hit || hit->isNull())
        return std::nullopt;
    return hit->translated(content.topLeft() + chunk.topLeft());
}

} // namespace Quillmox
