/*
 * Wraps one OpenType face for the math typesetter. fromData or fromRawFont builds the object, then
 * init creates a HarfBuzz font scaled to units per em and reads every MATH constant once.
 * Character lookups, script alternates and glyph metrics are cached in hashes for the object's
 * lifetime, so each character or glyph is asked of HarfBuzz only once, misses included. Variants
 * and assemblies are read page by page through readPages. rawFont hands out painting fonts per
 * pixel size, derived from the same base, so glyph ids match HarfBuzz's.
 */
#include "MathFont.h"

#include "MathLogging.h"

#include <hb-ot.h>
#include <hb.h>

#include <cmath>

namespace Quillmox {

// init's constants loop casts each index straight to hb_ot_math_constant_t; this check pins only
// the last enumerator, so the enum must keep HarfBuzz's order throughout.
static_assert(int(MathFont::Constant::RadicalDegreeBottomRaisePercent)
        == HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT,
    "MathFont::Constant follows HarfBuzz's order of the MATH constants");

namespace {

// HarfBuzz hands variants and assembly parts out a page at a time; at most about limit are read.
template<class Item, class Fetch, class Take> void readPages(unsigned limit, Fetch fetch, Take take)
{
    // One page holds 32 entries; with a limit of 64 the loop reads offsets 0 and 32 and stops at
    // 64, so a limit that is not a multiple of 32 is overshot by up to 31.
    Item buffer[32];
    unsigned offset = 0;
    for (;;) {
        unsigned count = 32;
        // fetch returns the total entry count and rewrites count with how many it put in the
        // buffer, which can be fewer than 32 on the last page.
        const unsigned total = fetch(offset, &count, buffer);
        for (unsigned i = 0; i < count; ++i)
            take(buffer[i]);
        offset += count;
        // A zero count ends the loop even when total claims more, so a fetch that hands out
        // nothing cannot spin.
        if (count == 0 || offset >= total || offset >= limit)
            break;
    }
}

// Serves HarfBuzz's table requests from a QRawFont, for faces the platform found.
hb_blob_t *tableFromRawFont(hb_face_t *, hb_tag_t tag, void *userData)
{
    auto *raw = static_cast<QRawFont *>(userData);
    // Splits the big-endian tag into the four characters QRawFont::fontTable takes.
    const char name[4] = { char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag) };
    auto *bytes = new QByteArray(raw->fontTable(name));
    // An absent table comes back empty; no blob is made for it, so the heap copy is freed here.
    if (bytes->isEmpty()) {
        delete bytes;
        return nullptr;
    }
    // The blob points into the heap QByteArray and its destroy callback deletes it, so the bytes
    // live as long as HarfBuzz holds the blob.
    return hb_blob_create(bytes->constData(), uint(bytes->size()), HB_MEMORY_MODE_READONLY, bytes,
        [](void *p) { delete static_cast<QByteArray *>(p); });
}

hb_direction_t direction(MathFont::Axis axis)
{
    // HarfBuzz only tells horizontal from vertical here, so bottom-to-top selects the vertical
    // variants and assemblies.
    return axis == MathFont::Axis::Horizontal ? HB_DIRECTION_LTR : HB_DIRECTION_BTT;
}

} // namespace

std::shared_ptr<MathFont> MathFont::fromData(const QByteArray &data, const QString &name)
{
    if (data.isEmpty())
        return nullptr;
    std::shared_ptr<MathFont> font(new MathFont);
    font->m_name = name;
    font->m_data = data;
    // HarfBuzz reads the bytes in place; m_data keeps them alive for the face's lifetime.
    hb_blob_t *blob = hb_blob_create(font->m_data.constData(), uint(font->m_data.size()),
        HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t *face = hb_face_create(blob, 0);
    // The face keeps its own reference to the blob, so the local one is dropped at once.
    hb_blob_destroy(blob);
    font->m_face = face;
    // Unhinted outlines keep assembled delimiter parts and rules meeting exactly.
    font->m_rawBase = QRawFont(font->m_data, 16, QFont::PreferNoHinting);
    // Returning null drops the last shared pointer; the destructor then frees the face already
    // stored in m_face.
    if (!font->m_rawBase.isValid() || !font->init(face)) {
        qCDebug(lcMath, "not a usable font: %s", qUtf8Printable(name));
        return nullptr;
    }
    return font;
}

std::shared_ptr<MathFont> MathFont::fromRawFont(const QRawFont &rawFont)
{
    if (!rawFont.isValid())
        return nullptr;
    std::shared_ptr<MathFont> font(new MathFont);
    // The same family-space-style form MathFontSet::systemFallback builds to recognise a face it
    // already made.
    font->m_name = rawFont.familyName() + QLatin1Char(' ') + rawFont.styleName();
    font->m_rawBase = rawFont;
    // The face reads tables through its own copy of the raw font, which it frees when it dies.
    auto *owner = new QRawFont(rawFont);
    hb_face_t *face = hb_face_create_for_tables(
        tableFromRawFont, owner, [](void *p) { delete static_cast<QRawFont *>(p); });
    // init stores the face before it can fail, so the destructor still releases it and, through
    // it, the owned QRawFont copy.
    if (!font->init(face))
        return nullptr;
    return font;
}

bool MathFont::init(hb_face_t *face)
{
    m_face = face;
    const unsigned upem = hb_face_get_upem(face);
    if (upem == 0 || hb_face_get_glyph_count(face) == 0)
        return false;
    m_upem = upem;
    m_font = hb_font_create(face);
    // Scale = units per em, so every value HarfBuzz hands back is in font units.
    hb_font_set_scale(m_font, int(upem), int(upem));
    m_hasMath = hb_ot_math_has_data(face);
    if (m_hasMath) {
        // Each constant is read once, in enum order; without a MATH table the array keeps its
        // zeros, which constant() then returns.
        for (int i = 0; i < int(m_constants.size()); ++i)
            m_constants[size_t(i)] = hb_ot_math_get_constant(m_font, hb_ot_math_constant_t(i));
    }
    return true;
}

MathFont::~MathFont()
{
    if (m_font)
        hb_font_destroy(m_font);
    if (m_face)
        hb_face_destroy(m_face);
}

quint32 MathFont::glyphForChar(char32_t ch)
{
    // A plain key is the code point alone, below 1 << 24, so it never meets the level-tagged keys
    // of scriptGlyphForChar.
    const auto it = m_charGlyphs.constFind(quint32(ch));
    if (it != m_charGlyphs.constEnd())
        return it.value();
    hb_codepoint_t glyph = 0;
    // A missing character is cached as glyph 0 too, so repeated misses skip HarfBuzz.
    if (!hb_font_get_nominal_glyph(m_font, ch, &glyph))
        glyph = 0;
    m_charGlyphs.insert(quint32(ch), glyph);
    return glyph;
}

quint32 MathFont::scriptGlyphForChar(char32_t ch, int level)
{
    if (level <= 0 || !m_hasMath)
        return glyphForChar(ch);
    // The level sits above the code point: U+0061 at level 1 gives 0x01000061, at level 2
    // 0x02000061.
    const quint32 key = quint32(ch) | quint32(level) << 24;
    const auto it = m_charGlyphs.constFind(key);
    if (it != m_charGlyphs.constEnd())
        return it.value();
    quint32 glyph = glyphForChar(ch);
    if (glyph != 0) {
        // ssty is looked up only for the math script; the feature value picks the alternate.
        hb_buffer_t *buffer = hb_buffer_create();
        hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t *>(&ch), 1, 0, 1);
        hb_buffer_set_script(buffer, HB_SCRIPT_MATH);
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        // The feature value is the level itself, and the range 0 to ~0u covers the whole
        // one-character buffer.
        const hb_feature_t feature { HB_TAG('s', 's', 't', 'y'), unsigned(level), 0, ~0u };
        hb_shape(m_font, buffer, &feature, 1);
        unsigned count = 0;
        const hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(buffer, &count);
        // The alternate is taken only when shaping yields exactly one nonzero glyph; otherwise the
        // plain glyph is cached for this level.
        if (count == 1 && infos[0].codepoint != 0)
            glyph = infos[0].codepoint;
        hb_buffer_destroy(buffer);
    }
    m_charGlyphs.insert(key, glyph);
    return glyph;
}

const MathFont::GlyphMetrics &MathFont::metrics(quint32 glyph)
{
    // Metrics are computed once per glyph; the reference returned points into the cache.
    auto it = m_metrics.find(glyph);
    if (it != m_metrics.end())
        return it.value();
    GlyphMetrics m;
    m.advance = hb_font_get_glyph_h_advance(m_font, glyph);
    hb_glyph_extents_t extents {};
    if (hb_font_get_glyph_extents(m_font, glyph, &extents)) {
        m.xMin = extents.x_bearing;
        m.xMax = extents.x_bearing + extents.width;
        // HarfBuzz's extents are y up with a negative height: a bearing of 700 and height of -720
        // give yMin -20.
        m.yMax = extents.y_bearing;
        m.yMin = extents.y_bearing + extents.height;
    }
    if (m_hasMath) {
        m.italic = hb_ot_math_get_glyph_italics_correction(m_font, glyph);
        // HarfBuzz answers half the advance when the table has no entry; only a real entry
        // should move an accent off the centre.
        const hb_position_t accent = hb_ot_math_get_glyph_top_accent_attachment(m_font, glyph);
        m.topAccent = accent;
        // Half the advance is truncated to whole units first: an advance of 501 compares the entry
        // against 250, so an entry equal to that counts as none.
        m.hasTopAccent = accent != hb_position_t(m.advance / 2);
        m.isExtendedShape = hb_ot_math_is_glyph_extended_shape(m_face, glyph);
    }
    // Faces without MATH data and glyphs without an entry centre accents at half the advance.
    if (!m.hasTopAccent)
        m.topAccent = m.advance / 2;
    return m_metrics.insert(glyph, m).value();
}

qreal MathFont::constant(Constant which) const
{
    return m_constants[size_t(which)];
}

std::vector<MathFont::Variant> MathFont::variants(quint32 glyph, Axis axis)
{
    std::vector<Variant> out;
    if (!m_hasMath)
        return out;
    // At most about 256 variants are kept, each advance measured along the asked axis.
    readPages<hb_ot_math_glyph_variant_t>(
        256,
        [&](unsigned offset, unsigned *count, hb_ot_math_glyph_variant_t *buffer) {
            return hb_ot_math_get_glyph_variants(
                m_font, glyph, direction(axis), offset, count, buffer);
        },
        [&](const hb_ot_math_glyph_variant_t &v) {
            out.push_back({ v.glyph, qreal(v.advance) });
        });
    return out;
}

std::vector<MathFont::Part> MathFont::assembly(quint32 glyph, Axis axis)
{
    std::vector<Part> out;
    if (!m_hasMath)
        return out;
    readPages<hb_ot_math_glyph_part_t>(
        64,
        [&](unsigned offset, unsigned *count, hb_ot_math_glyph_part_t *buffer) {
            // The null pointer skips the assembly's italics correction.
            return hb_ot_math_get_glyph_assembly(
                m_font, glyph, direction(axis), offset, count, buffer, nullptr);
        },
        [&](const hb_ot_math_glyph_part_t &p) {
            out.push_back({ p.glyph, qreal(p.start_connector_length), qreal(p.end_connector_length),
                qreal(p.full_advance), (p.flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) != 0 });
        });
    return out;
}

qreal MathFont::minConnectorOverlap(Axis axis)
{
    return m_hasMath ? hb_ot_math_get_min_connector_overlap(m_font, direction(axis)) : 0;
}

qreal MathFont::kerning(quint32 glyph, int corner, qreal height)
{
    // Corners 0 to 3 map straight onto HarfBuzz's kern enum; anything else gives no kerning.
    if (!m_hasMath || corner < 0 || corner > 3)
        return 0;
    // The height is rounded to whole font units, so 120.6 asks for 121.
    return hb_ot_math_get_glyph_kerning(
        m_font, glyph, hb_ot_math_kern_t(corner), hb_position_t(std::lround(height)));
}

qreal MathFont::xHeight()
{
    // The -1 start means the first call computes and caches; with 1000 units per em the last
    // fallback gives 430.
    if (m_xHeight < 0) {
        hb_position_t value = 0;
        if (hb_ot_metrics_get_position(m_font, HB_OT_METRICS_TAG_X_HEIGHT, &value) && value > 0)
            m_xHeight = value;
        else if (m_hasMath && constant(Constant::AccentBaseHeight) > 0)
            m_xHeight = constant(Constant::AccentBaseHeight);
        else
            m_xHeight = 0.43 * m_upem;
    }
    return m_xHeight;
}

std::vector<MathFont::ShapedGlyph> MathFont::shapeText(const QString &text)
{
    std::vector<ShapedGlyph> out;
    if (text.isEmpty())
        return out;
    hb_buffer_t *buffer = hb_buffer_create();
    // Clusters come back as UTF-16 indices because the whole string is added from offset 0.
    hb_buffer_add_utf16(
        buffer, reinterpret_cast<const uint16_t *>(text.utf16()), text.size(), 0, text.size());
    // The script picks the direction: a right-to-left run comes back in visual order, so the
    // caller places glyphs left to right either way.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(m_font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(buffer, &count);
    // The positions array has the same length as the infos, so count is just read again.
    const hb_glyph_position_t *positions = hb_buffer_get_glyph_positions(buffer, &count);
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        out.push_back({ infos[i].codepoint, int(infos[i].cluster), qreal(positions[i].x_advance),
            qreal(positions[i].x_offset), qreal(positions[i].y_offset) });
    }
    hb_buffer_destroy(buffer);
    return out;
}

QRawFont MathFont::rawFont(qreal pixelSize)
{
    // Sizes are keyed in 1/64 px: 12.5 px becomes 800, and sizes rounding to the same key share
    // the first one cached.
    const qint64 key = qint64(std::llround(pixelSize * 64));
    auto it = m_rawFonts.constFind(key);
    if (it != m_rawFonts.constEnd())
        return it.value();
    // Starts from the unhinted base and changes only the size, so glyph ids stay the ones HarfBuzz
    // reports.
    QRawFont raw = m_rawBase;
    raw.setPixelSize(pixelSize);
    m_rawFonts.insert(key, raw);
    return raw;
}

} // namespace Quillmox
