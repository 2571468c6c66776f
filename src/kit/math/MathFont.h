#pragma once

#include <QByteArray>
#include <QHash>
#include <QRawFont>
#include <QString>

#include <array>
#include <memory>
#include <vector>

struct hb_face_t;
struct hb_font_t;

namespace Quillmox {

/// One OpenType face as the typesetter sees it: the HarfBuzz face and font over the face's bytes
/// (MATH constants, variants, assemblies, shaping) and the QRawFont made from the same bytes for
/// painting, so glyph ids agree. All metrics are in font units; the layout scales them. Owned
/// through a shared pointer by the font set; lookups are cached, so it is not thread-safe.
class MathFont {
public:
    enum class Axis { Horizontal, Vertical };

    /// The MATH table's constants, in the table's order.
    enum class Constant : quint8 {
        ScriptPercentScaleDown,
        ScriptScriptPercentScaleDown,
        DelimitedSubFormulaMinHeight,
        DisplayOperatorMinHeight,
        MathLeading,
        AxisHeight,
        AccentBaseHeight,
        FlattenedAccentBaseHeight,
        SubscriptShiftDown,
        SubscriptTopMax,
        SubscriptBaselineDropMin,
        SuperscriptShiftUp,
        SuperscriptShiftUpCramped,
        SuperscriptBottomMin,
        SuperscriptBaselineDropMax,
        SubSuperscriptGapMin,
        SuperscriptBottomMaxWithSubscript,
        SpaceAfterScript,
        UpperLimitGapMin,
        UpperLimitBaselineRiseMin,
        LowerLimitGapMin,
        LowerLimitBaselineDropMin,
        StackTopShiftUp,
        StackTopDisplayStyleShiftUp,
        StackBottomShiftDown,
        StackBottomDisplayStyleShiftDown,
        StackGapMin,
        StackDisplayStyleGapMin,
        StretchStackTopShiftUp,
        StretchStackBottomShiftDown,
        StretchStackGapAboveMin,
        StretchStackGapBelowMin,
        FractionNumeratorShiftUp,
        FractionNumeratorDisplayStyleShiftUp,
        FractionDenominatorShiftDown,
        FractionDenominatorDisplayStyleShiftDown,
        FractionNumeratorGapMin,
        FractionNumDisplayStyleGapMin,
        FractionRuleThickness,
        FractionDenominatorGapMin,
        FractionDenomDisplayStyleGapMin,
        SkewedFractionHorizontalGap,
        SkewedFractionVerticalGap,
        OverbarVerticalGap,
        OverbarRuleThickness,
        OverbarExtraAscender,
        UnderbarVerticalGap,
        UnderbarRuleThickness,
        UnderbarExtraDescender,
        RadicalVerticalGap,
        RadicalDisplayStyleVerticalGap,
        RadicalRuleThickness,
        RadicalExtraAscender,
        RadicalKernBeforeDegree,
        RadicalKernAfterDegree,
        RadicalDegreeBottomRaisePercent,
    };

    struct GlyphMetrics {
        qreal advance = 0;
        qreal xMin = 0, yMin = 0, xMax = 0, yMax = 0; // ink box, y up
        qreal italic = 0;
        qreal topAccent = 0;
        bool hasTopAccent = false;
        bool isExtendedShape = false;
    };

    struct Variant {
        quint32 glyph = 0;
        qreal advance = 0;
    };

    struct Part {
        quint32 glyph = 0;
        qreal startConnector = 0;
        qreal endConnector = 0;
        qreal fullAdvance = 0;
        bool extender = false;
    };

    struct ShapedGlyph {
        quint32 glyph = 0;
        int cluster = 0; // index of the first UTF-16 unit of the glyph's character
        qreal xAdvance = 0;
        qreal xOffset = 0;
        qreal yOffset = 0;
    };

    /// A face over font file bytes; null when the bytes hold no usable font.
    static std::shared_ptr<MathFont> fromData(const QByteArray &data, const QString &name);
    /// A face over a platform font's tables (for fonts found through fontconfig); null when the
    /// raw font is invalid.
    static std::shared_ptr<MathFont> fromRawFont(const QRawFont &rawFont);

    ~MathFont();
    MathFont(const MathFont &) = delete;
    MathFont &operator=(const MathFont &) = delete;

    QString name() const { return m_name; }
    bool hasMathTable() const { return m_hasMath; }
    qreal unitsPerEm() const { return m_upem; }

    /// The glyph the face maps the character to, 0 when it has none.
    quint32 glyphForChar(char32_t ch);
    /// The script-size alternate (ssty) of the character's glyph for level 1 (script) or 2
    /// (scriptscript); the plain glyph when the face has none, 0 when it lacks the character.
    quint32 scriptGlyphForChar(char32_t ch, int level);
    const GlyphMetrics &metrics(quint32 glyph);
    /// A MATH constant in font units (percentages as plain numbers); 0 without a MATH table.
    qreal constant(Constant which) const;
    std::vector<Variant> variants(quint32 glyph, Axis axis);
    /// The glyph's assembly parts in drawing order (bottom to top, left to right); empty if none.
    std::vector<Part> assembly(quint32 glyph, Axis axis);
    qreal minConnectorOverlap(Axis axis);
    /// The MATH kerning at a corner (0 top right, 1 top left, 2 bottom right, 3 bottom left) for
    /// the given height in font units.
    qreal kerning(quint32 glyph, int corner, qreal height);
    /// The x-height in font units (the OS/2 value, else the accent base height, else 0.43 em).
    qreal xHeight();

    /// Shapes a run of text with the face's default features (kerning, ligatures).
    std::vector<ShapedGlyph> shapeText(const QString &text);

    /// The face at a pixel size for painting; cached per size.
    QRawFont rawFont(qreal pixelSize);

private:
    MathFont() = default;
    bool init(hb_face_t *face);

    QString m_name;
    QByteArray m_data;
    QRawFont m_rawBase;
    hb_face_t *m_face = nullptr;
    hb_font_t *m_font = nullptr;
    qreal m_upem = 1000;
    bool m_hasMath = false;
    qreal m_xHeight = -1;
    std::array<qreal, size_t(Constant::RadicalDegreeBottomRaisePercent) + 1> m_constants {};
    QHash<quint32, quint32> m_charGlyphs; // ch, or ch | level << 24 for ssty alternates
    QHash<quint32, GlyphMetrics> m_metrics;
    QHash<qint64, QRawFont> m_rawFonts; // keyed by pixel size in 1/64 px
};

} // namespace Quillmox
