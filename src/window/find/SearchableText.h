#pragma once

#include "FoldedText.h"

#include <QString>

namespace Quillmox {

/// A text that find searches, kept with its folded form so that each keystroke costs a scan of
/// the folded characters and never a re-fold. The window's plain-text cache holds one per chunk.
class SearchableText
{
public:
    SearchableText() = default;
    explicit SearchableText(QString text)
        : m_text(std::move(text))
        , m_folded(m_text)
    {
    }

    const QString &text() const { return m_text; }
    const FoldedText &folded() const { return m_folded; }

private:
    QString m_text;
    FoldedText m_folded;
};

} // namespace Quillmox
