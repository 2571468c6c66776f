#pragma once

#include "EffectiveStyle.h"

#include <QFont>

namespace Quillmox {

/// The fonts of the document look, derived from the body font, the font scale and the style set,
/// and the size of each in points (the view's logical pixels), which is what an em means there.
class DocumentFonts {
public:
    /// `logicalDpi` converts point-sized fonts to the view's units; 72 would make them equal.
    DocumentFonts(const QFont &baseFont, const EffectiveStyle &style, qreal logicalDpi);

    /// The font in effect: the base font scaled by the font scale.
    QFont bodyFont() const { return m_body; }
    /// One em of the body font.
    qreal emSize() const { return sizeOf(m_body); }

    QFont headingFont(int level) const;
    QFont codeBlockFont() const;
    /// The monospaced face at `factor` times the size of `font`.
    QFont monospaced(const QFont &font, qreal factor) const;

    /// The font with the size multiplied by `factor`, keeping how its size was given.
    static QFont scaled(const QFont &font, qreal factor);
    /// The size of a font in the view's units: its em.
    qreal sizeOf(const QFont &font) const;
    /// The font an inline role makes of the font around it.
    QFont applied(const QFont &font, const TextProperties &properties) const;

    /// The family of the monospaced face: the platform's fixed font when it is fixed pitch, else
    /// fontconfig's "monospace", else a well-known installed monospaced family. Looked up once per
    /// process; needs a QGuiApplication.
    static QString monospacedFamily();

private:
    EffectiveStyle m_style;
    QFont m_body;
    QString m_monospacedFamily;
    qreal m_dpi;
};

} // namespace Quillmox
