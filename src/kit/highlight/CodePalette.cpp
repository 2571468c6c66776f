/*
 * Maps each token kind to a colour and font weight for the light or dark appearance. tokenStyle()
 * switches on the kind and passes the two component triples of that palette row to style(), which
 * picks one by appearance and builds an opaque colour. Kinds that share a row fall through to a
 * single call. Plain breaks out of the switch and gets the translucent foreground built after it.
 */
#include "CodePalette.h"

namespace Quillmox {

namespace {

// The palette is written in sRGB components from 0 to 1, to four decimals; QColor keeps them at
// 16 bits per channel, so nothing is lost by rounding to 8 bits on the way.
TokenStyle style(Appearance appearance, const qreal (&light)[3], const qreal (&dark)[3],
    QFont::Weight weight = QFont::Normal)
{
    // Any appearance other than Dark takes the light triple.
    const qreal(&c)[3] = appearance == Appearance::Dark ? dark : light;
    // fromRgbF() leaves alpha at its default of 1, so every palette colour returned here is fully
    // opaque.
    return { QColor::fromRgbF(c[0], c[1], c[2]), weight };
}

} // namespace

TokenStyle tokenStyle(TokenKind kind, Appearance appearance)
{
    // There is no default label, so a kind without a case leaves the switch and is drawn like
    // Plain.
    switch (kind) {
    case TokenKind::Keyword:
    case TokenKind::Literal:
    case TokenKind::Boolean:
        return style(
            appearance, { 0.6076, 0.1375, 0.5763 }, { 0.9884, 0.3735, 0.6383 }, QFont::DemiBold);
    case TokenKind::Builtin:
        return style(appearance, { 0.2245, 0.0, 0.6280 }, { 0.6323, 0.4022, 0.9012 });
    case TokenKind::String:
    case TokenKind::Regex:
        return style(appearance, { 0.77, 0.102, 0.086 }, { 0.9891, 0.4156, 0.3657 });
    case TokenKind::Char:
    case TokenKind::Tag:
        return style(appearance, { 0.11, 0.0, 0.81 }, { 0.8157, 0.7490, 0.4118 });
    case TokenKind::Number:
        return style(appearance, { 0.11, 0.0, 0.81 }, { 0.8150, 0.7494, 0.4123 });
    case TokenKind::Url:
        return style(appearance, { 0.055, 0.055, 1.0 }, { 0.3302, 0.5113, 0.9986 });
    case TokenKind::ClassName:
        return style(appearance, { 0.1098, 0.2728, 0.2887 }, { 0.6196, 0.9451, 0.8667 });
    case TokenKind::Function:
    case TokenKind::FunctionName:
        return style(appearance, { 0.1942, 0.4293, 0.4546 }, { 0.4039, 0.7176, 0.6431 });
    case TokenKind::Variable:
    case TokenKind::Property:
    case TokenKind::Constant:
        return style(appearance, { 0.1942, 0.4293, 0.4546 }, { 0.4054, 0.7171, 0.6421 });
    case TokenKind::Comment:
    case TokenKind::BlockComment:
    case TokenKind::DocComment:
        return style(appearance, { 0.3653, 0.4219, 0.4752 }, { 0.4239, 0.4746, 0.5252 });
    case TokenKind::Mark:
        return style(
            appearance, { 0.2902, 0.3333, 0.3765 }, { 0.5725, 0.6314, 0.6941 }, QFont::Bold);
    case TokenKind::Preprocessor:
    case TokenKind::Directive:
        return style(appearance, { 0.3915, 0.2203, 0.1245 }, { 0.9913, 0.5608, 0.2461 });
    case TokenKind::Attribute:
    case TokenKind::AttrName:
        return style(appearance, { 0.5058, 0.3714, 0.0121 }, { 0.7490, 0.5216, 0.3333 });
    case TokenKind::Inserted:
        return style(appearance, { 0.2039, 0.7804, 0.3490 }, { 0.1882, 0.8196, 0.3451 });
    case TokenKind::Deleted:
        return style(appearance, { 1.0, 0.2196, 0.2353 }, { 1.0, 0.2588, 0.2706 });
    case TokenKind::Plain:
        break;
    }
    // Dark gives ink 255, which is white at 85 % opacity; Light gives ink 0, which is black at the
    // same opacity. This matches what text outside any span is drawn with.
    const int ink = appearance == Appearance::Dark ? 255 : 0;
    QColor foreground(ink, ink, ink);
    foreground.setAlphaF(0.85);
    return { foreground, QFont::Normal };
}

} // namespace Quillmox
