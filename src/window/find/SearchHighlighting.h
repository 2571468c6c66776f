#pragma once

#include "AttributedText.h"
#include "MarkupParser.h"

#include <QColor>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace Quillmox {

/// Background of a hit that is not the current one: yellow at 55 %.
const QColor &matchHighlightColor();
/// Background of the current hit: orange at 85 %.
const QColor &currentMatchHighlightColor();
/// Text colour of the inline-code parts of a hit that is not the current one.
const QColor &codeMatchTextColor();
/// Text colour of the inline-code parts of the current hit.
const QColor &currentCodeMatchTextColor();

/// Marks every hit of query in text (the match rule of find): a background on each hit, the
/// current one (0-based, among this text's hits) in its own colour, and a text colour on the
/// parts of a hit that are inline code. Returns the number of hits; an empty query changes
/// nothing and gives 0. A current occurrence out of range marks no hit as current.
int highlightMatches(
    AttributedText &text, QStringView query, std::optional<qint64> currentOccurrence);

/// The characters of the Markdown as the kit's parser renders it (markup, link targets and tags
/// gone), or the Markdown itself when the parser fails. Relative links resolve against baseUrl.
QString extractPlainText(const QString &markdown, const QUrl &baseUrl);
/// The same through `parser`: a window hands its shared parses here, so that find counts in the
/// very text that its chunk views draw and mark.
QString extractPlainText(const QString &markdown, const MarkupParser &parser);

} // namespace Quillmox
