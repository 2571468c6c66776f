#pragma once

#include "FoldedText.h"

#include <QString>

namespace Quillmox {

/// A text that find searches, prepared once (FoldedText) so that each keystroke costs one pass
/// over it and never a re-fold. The window's plain-text cache holds one per chunk; for most text
/// it holds the text alone.
class SearchableText {
public:
    SearchableText() = default;
    explicit SearchableText(QString text) : m_folded(std::move(text)) { }

    const QString &text() const { return m_folded.text(); }
    const FoldedText &folded() const { return m_folded; }

private:
    FoldedText m_folded;
};

} // namespace Quillmox
