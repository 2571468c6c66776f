#pragma once

#include "MathFont.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Quillmox {

/// The faces a formula is drawn with: the primary MATH font (Latin Modern Math when installed),
/// further MATH fonts for characters it lacks, text faces for \text and a system fallback for
/// any other script. Loaded once and shared by every typesetter of the process; not
/// thread-safe (its lookups are cached).
class MathFontSet {
public:
    enum class TextFace {
        Roman,
        Bold,
        Italic,
        BoldItalic,
        Sans,
        SansBold,
        SansItalic,
        Mono,
        SmallCaps,
        Count
    };

    struct GlyphRef {
        MathFont *font = nullptr;
        quint32 glyph = 0;
        explicit operator bool() const { return font && glyph; }
    };

    /// The installed fonts, found at their usual paths or through fontconfig. Never null; invalid
    /// when no MATH font is installed.
    static std::shared_ptr<MathFontSet> systemFonts();
    /// A set over the given font files only, in order of preference (the first file with a MATH
    /// table is the primary font); invalid when none has one. For tests and special setups.
    static std::shared_ptr<MathFontSet> fromFiles(const QStringList &paths);

    bool isValid() const { return m_primary != nullptr; }
    /// Why the set is invalid, for the user; empty when valid.
    QString errorString() const { return m_error; }

    /// The font whose MATH constants drive the layout; null when invalid.
    MathFont *primary() const { return m_primary.get(); }

    /// The glyph for a character in math mode: the primary font, then the other MATH fonts,
    /// then the system's fallback; a null reference when no font has the character. level 1 or
    /// 2 asks for the script-size alternate.
    GlyphRef mathGlyph(char32_t ch, int level = 0);
    /// The glyph of a letter of the Unicode script alphabet in its roundhand shape (\mathscr):
    /// from a MATH font whose script letters are roundhand (the STIX fonts), else mathGlyph().
    GlyphRef roundhandGlyph(char32_t ch, int level = 0);
    /// The face for text of the given style, or null when it is not installed (the caller then
    /// falls back to the roman face, then to the primary math font).
    MathFont *textFace(TextFace face);
    /// A system font that has the character (fontconfig's choice), or null.
    MathFont *systemFallback(char32_t ch);

private:
    MathFontSet() = default;
    void addMathFont(std::shared_ptr<MathFont> font);
    void findTextFaces(const QString &mathFontPath);

    std::shared_ptr<MathFont> m_primary;
    std::vector<std::shared_ptr<MathFont>> m_fallbacks;
    std::vector<std::shared_ptr<MathFont>> m_textFaces;
    std::vector<bool> m_textFaceSearched;
    QStringList m_textFaceDirs;
    bool m_useSystemFonts = false;
    std::vector<std::shared_ptr<MathFont>> m_systemFaces;
    QHash<quint32, MathFont *> m_systemByChar;
    QString m_error;
};

} // namespace Quillmox
