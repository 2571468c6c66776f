#pragma once

#include "MarkdownChunk.h"
#include "TextSlice.h"

#include <QString>
#include <QVector>

namespace Quillmox {

/// Cuts one section's text into prose and fenced-code chunks. Never empty: the empty text gives
/// one empty prose chunk. Every line except the fence lines lands in exactly one chunk. The
/// chunks' texts are slices of the section's source (a section from splitIntoSections has LF
/// breaks only; a chunk of lines with other breaks is a text of its own).
QVector<MarkdownChunk> splitIntoChunks(const TextSlice &sectionMarkdown);
/// The same for a section text of its own.
QVector<MarkdownChunk> splitIntoChunks(const QString &sectionMarkdown);

} // namespace Quillmox
