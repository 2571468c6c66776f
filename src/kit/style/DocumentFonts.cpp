#include "DocumentFonts.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace Quillmox {

static bool isFixedPitch(const QString &family)
{
    QFont font(family);
    font.setStyleHint(QFont::Monospace);
    const QFontInfo info(font);
    return info.fixedPitch() && info.family().compare(family, Qt::CaseInsensitive) == 0;
}

static QString lookUpMonospacedFamily()
{
    // The platform's fixed font first, then fontconfig's generic family. Either may name a face
    // that is not fixed pitch, or one whose fontconfig entry does not say it is (the offscreen
    // platform answers with a proportional face; Noto Sans Mono carries no spacing): then the
    // monospaced faces people install most, then any the font database knows.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontInfo(fixed).fixedPitch())
        return fixed.family();
    QFont generic(QStringLiteral("monospace"));
    generic.setStyleHint(QFont::Monospace);
    QString fontconfigChoice = QFontInfo(generic).family();
    if (QFontInfo(generic).fixedPitch())
        return fontconfigChoice;
    static const char *const wellKnown[] = { "DejaVu Sans Mono", "Liberation Mono", "Noto Mono",
        "Ubuntu Mono", "Cousine", "Nimbus Mono PS", "FreeMono" };
    for (const char *family : wellKnown) {
        if (isFixedPitch(QLatin1String(family)))
            return QLatin1String(family);
    }
    const QFontDatabase database;
    for (const QString &family : database.families(QFontDatabase::Latin)) {
        if (database.isFixedPitch(family) && database.isSmoothlyScalable(family)
            && isFixedPitch(family))
            return family;
    }
    return fontconfigChoice;
}

QString DocumentFonts::monospacedFamily()
{
    // The answer takes font matching, tens of microseconds, and every new view asks: once per
    // process is enough (the installed fonts do not change under a running viewer).
    static const QString family = lookUpMonospacedFamily();
    return family;
}

DocumentFonts::DocumentFonts(const QFont &baseFont, const EffectiveStyle &style, qreal logicalDpi)
    : m_style(style), m_monospacedFamily(monospacedFamily()),
      m_dpi(logicalDpi > 0 ? logicalDpi : 96)
{
    // Pixel sizes are whole numbers; scaled fonts (0.85 em, zoom 1.6) need fractional sizes, so
    // the kit works in point sizes throughout.
    QFont base = baseFont;
    if (base.pointSizeF() <= 0 && base.pixelSize() > 0)
        base.setPointSizeF(base.pixelSize() * 72.0 / m_dpi);
    m_body = scaled(base, style.fontScale);
}

QFont DocumentFonts::scaled(const QFont &font, qreal factor)
{
    QFont result = font;
    if (font.pointSizeF() > 0)
        result.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        result.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
    return result;
}

qreal DocumentFonts::sizeOf(const QFont &font) const
{
    if (font.pointSizeF() > 0)
        return font.pointSizeF() * m_dpi / 72;
    return font.pixelSize();
}

QFont DocumentFonts::headingFont(int level) const
{
    QFont font = scaled(m_body, m_style.styles.heading.fontScale(level));
    font.setWeight(m_style.styles.heading.weight);
    return font;
}

QFont DocumentFonts::monospaced(const QFont &font, qreal factor) const
{
    QFont result = scaled(font, factor);
    result.setFamily(m_monospacedFamily);
    result.setStyleHint(QFont::Monospace);
    result.setFixedPitch(true);
    return result;
}

QFont DocumentFonts::codeBlockFont() const
{
    return monospaced(m_body, m_style.styles.codeBlock.fontScale);
}

QFont DocumentFonts::applied(const QFont &font, const TextProperties &properties) const
{
    QFont result = font;
    if (properties.family == TextProperties::Family::Monospaced)
        result = monospaced(result, 1);
    if (properties.fontScale)
        result = scaled(result, *properties.fontScale);
    if (properties.weight)
        result.setWeight(*properties.weight);
    if (properties.italic)
        result.setItalic(*properties.italic);
    if (properties.underline)
        result.setUnderline(*properties.underline);
    if (properties.strikeOut)
        result.setStrikeOut(*properties.strikeOut);
    return result;
}

} // namespace Quillmox
