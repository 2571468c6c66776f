#pragma once

#include "AttributedText.h"

#include <QString>

namespace Quillmox {

/// The forms a copied selection of rendered text takes on the clipboard.
namespace SelectionExport {

/// The characters of [start, end): blocks on lines of their own, the cells of one table row
/// joined by a tab, an image by its alt text, a math block touched by the range by its whole TeX
/// source (trimmed). An empty or reversed range gives the empty string.
QString plainText(const AttributedText &text, int start, int end);

/// The same range as an HTML fragment: paragraphs, headings, code blocks, quotes, lists and
/// tables with their inline roles, links and images; a math block as
/// `<pre><code class="language-math">` holding its TeX source. An empty range gives the empty
/// string.
QString html(const AttributedText &text, int start, int end);

} // namespace SelectionExport

} // namespace Quillmox
