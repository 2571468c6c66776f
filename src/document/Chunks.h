#pragma once

#include "MarkdownChunk.h"

#include <QString>
#include <QVector>

namespace Quillmox {

/// Cuts one section's text into prose and fenced-code chunks. Never empty: the empty text gives
/// one empty prose chunk. Every line except the fence lines lands in exactly one chunk.
QVector<MarkdownChunk> splitIntoChunks(const QString &sectionMarkdown);

} // namespace Quillmox
