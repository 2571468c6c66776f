#pragma once

#include "MarkdownSection.h"
#include "TextSlice.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

#include <optional>

namespace Quillmox {

/// Whether a fenced code block is open while the section splitter walks the body, and with
/// which fence character.
struct FenceState {
    bool isOpen = false;
    QChar fenceCharacter;
};

/// How many headings produced each slug so far, keyed by the slug's canonical form.
using SlugCountTable = QHash<QString, int>;

/// Cuts a body into heading sections (never an empty list; the empty body gives one empty
/// section). Empty anchor elements are removed from the shown text. Each section's text is a
/// slice of the body's source, which it shares.
QVector<MarkdownSection> splitIntoSections(const TextSlice &body);
/// The same for a body that is a text of its own.
QVector<MarkdownSection> splitIntoSections(const QString &body);

/// Opens or closes the fence that the line starts, by the section splitter's own fence rule.
void updateFenceState(QStringView line, FenceState &state);

/// The heading text of an ATX heading line (closing hashes removed), or no value.
std::optional<QString> parseHeading(QStringView line);

/// Whether any of the lines other than a leading heading shows text once tags and empty anchor
/// elements are removed; false for no lines.
bool sectionHasBodyContent(const QStringList &lines);

/// The anchor slug of a heading text: lower case; letters, marks and numbers kept; separators
/// folded into single "-"; everything else dropped. May be empty.
QString slugify(QStringView text);

/// slugify(text), numbered "-1", "-2" ... when the table has seen the slug before.
QString makeUniqueSlug(QStringView text, SlugCountTable &table);

/// The percent-decoded ids of the empty anchor elements of a line, in line order.
QStringList explicitAnchorIDs(QStringView line);

/// The list without repeats (canonically equivalent texts are equal), first occurrences kept.
QStringList uniquePreservingOrder(const QStringList &list);

/// The text with every empty anchor element (an `a` element with a name or id attribute and
/// only white space inside) removed; linear in the text's length.
QString removeEmptyAnchors(QStringView text);

/// The text with every tag-like run "<...>" removed.
QString removeHtmlTags(QStringView text);

} // namespace Quillmox
