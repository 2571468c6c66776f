/*
 * Gathers the faces formulas draw from: one primary math face, fallbacks after it, text faces
 * loaded on first use, and per-character faces found through Qt's font fallback. systemFonts
 * builds one set per application, first from known file paths, then from fontconfig family names,
 * and registers its release with application shutdown; fromFiles builds a fresh, unshared set from
 * given paths. addMathFont fixes the lookup order that mathGlyph walks: primary, fallbacks, then a
 * system face. findTextFaces must run before textFace, since it sizes the vectors textFace
 * indexes.
 */
#include "MathFontSet.h"

#include "MathLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextLayout>

namespace Quillmox {

namespace {

// Where Debian, Fedora, Arch and TeX Live put the MATH fonts, best first. Latin Modern Math
// leads: it is the classic TeX look and the most complete face of the three.
const char *const knownMathFontPaths[] = {
    "/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf",
    "/usr/share/texlive/texmf-dist/fonts/opentype/public/lm-math/latinmodern-math.otf",
    "/usr/share/fonts/opentype/lmodern/latinmodern-math.otf",
    "/usr/share/fonts/latinmodern-math/latinmodern-math.otf",
    "/usr/share/fonts/OTF/latinmodern-math.otf",
    "/usr/share/fonts/opentype/stix-two/STIXTwoMath-Regular.otf",
    "/usr/share/fonts/opentype/stix2/STIXTwoMath-Regular.otf",
    "/usr/share/fonts/stix-two/STIXTwoMath-Regular.otf",
    "/usr/share/fonts/opentype/stix-word/STIXMath-Regular.otf",
    "/usr/share/fonts/opentype/stix/STIXMath-Regular.otf",
    "/usr/share/texmf/fonts/opentype/public/tex-gyre-math/texgyredejavu-math.otf",
    "/usr/share/texlive/texmf-dist/fonts/opentype/public/tex-gyre-math/texgyredejavu-math.otf",
    "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf",
};

// Asked by family name through fontconfig when the known paths gave no primary or no fallback; the
// order decides which becomes primary.
const char *const knownMathFamilies[] = {
    "Latin Modern Math",
    "STIX Two Math",
    "STIX Math",
    "TeX Gyre DejaVu Math",
    "DejaVu Math TeX Gyre",
    "Libertinus Math",
    "TeX Gyre Termes Math",
    "Asana Math",
};

// The most MATH fonts looked at for missing characters; more would only cost start-up time.
constexpr size_t maxMathFonts = 3;

// One text face: the file looked for in each text face directory, and the family, weight and slant
// asked of fontconfig when no file loads.
struct TextFaceFile {
    const char *file;
    const char *family;
    QFont::Weight weight;
    bool italic;
};

// Indexed by MathFontSet::TextFace, so rows follow that enum's order; the check below compares
// only the count.
const TextFaceFile textFaceFiles[] = {
    { "lmroman10-regular.otf", "Latin Modern Roman", QFont::Normal, false },
    { "lmroman10-bold.otf", "Latin Modern Roman", QFont::Bold, false },
    { "lmroman10-italic.otf", "Latin Modern Roman", QFont::Normal, true },
    { "lmroman10-bolditalic.otf", "Latin Modern Roman", QFont::Bold, true },
    { "lmsans10-regular.otf", "Latin Modern Sans", QFont::Normal, false },
    { "lmsans10-bold.otf", "Latin Modern Sans", QFont::Bold, false },
    { "lmsans10-oblique.otf", "Latin Modern Sans", QFont::Normal, true },
    { "lmmono10-regular.otf", "Latin Modern Mono", QFont::Normal, false },
    { "lmromancaps10-regular.otf", "Latin Modern Roman Caps", QFont::Normal, false },
};
static_assert(std::size(textFaceFiles) == size_t(MathFontSet::TextFace::Count));

bool haveGuiApplication()
{
    // qobject_cast gives null both with no application and with a plain QCoreApplication, which
    // cannot make raw fonts.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

std::shared_ptr<MathFont> loadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // The face is named after the file: /x/y/abc-math.otf gives abc-math.
    return MathFont::fromData(file.readAll(), QFileInfo(path).completeBaseName());
}

// fontconfig substitutes a default face for unknown families; only the asked family counts.
std::shared_ptr<MathFont> loadFamily(const QString &family, QFont::Weight weight, bool italic)
{
    QFont font(family);
    font.setWeight(weight);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QRawFont raw = QRawFont::fromFont(font);
    // The family is compared without case, so a substituted face is refused rather than loaded
    // under the asked name.
    if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0)
        return nullptr;
    return MathFont::fromRawFont(raw);
}

} // namespace

namespace {

// The process's font set. Raw fonts must not outlive the GUI application, so the set is let go
// when the application is destroyed, and never by a static destructor at exit (which runs after
// Qt's own globals are gone): the holder is deliberately never deleted.
std::shared_ptr<MathFontSet> &sharedFontSet()
{
    static auto *holder = new std::shared_ptr<MathFontSet>();
    return *holder;
}

void releaseSharedFontSet()
{
    // Registered as a Qt post routine, so it runs when the application object is destroyed; a
    // later systemFonts call then builds and registers a new set.
    sharedFontSet().reset();
}

} // namespace

std::shared_ptr<MathFontSet> MathFontSet::systemFonts()
{
    // Loading reads a few hundred kilobytes and parses them: once per application is enough.
    std::shared_ptr<MathFontSet> &shared = sharedFontSet();
    if (shared)
        return shared;
    std::shared_ptr<MathFontSet> set(new MathFontSet);
    // A set made without a GUI carries only an error and is not stored, so a later call with an
    // application running tries again.
    if (!haveGuiApplication()) {
        set->m_error = QStringLiteral("Math needs a running GUI application to load its fonts.");
        return set;
    }
    set->m_useSystemFonts = true;
    QString primaryPath;
    for (const char *path : knownMathFontPaths) {
        // At most three math faces in all, counting the primary.
        if (set->m_fallbacks.size() + (set->m_primary ? 1 : 0) >= maxMathFonts)
            break;
        const QString p = QString::fromUtf8(path);
        if (!QFileInfo::exists(p))
            continue;
        auto font = loadFile(p);
        if (!font || !font->hasMathTable())
            continue;
        if (!set->m_primary)
            primaryPath = p;
        set->addMathFont(std::move(font));
    }
    // fontconfig is asked when files gave no primary or no fallback; the same cap of three
    // applies.
    if (!set->m_primary || set->m_fallbacks.empty()) {
        // Not at a known place: ask fontconfig by family name.
        for (const char *family : knownMathFamilies) {
            if (set->m_fallbacks.size() + (set->m_primary ? 1 : 0) >= maxMathFonts)
                break;
            auto font = loadFamily(QString::fromUtf8(family), QFont::Normal, false);
            if (!font || !font->hasMathTable())
                continue;
            // A family counts as loaded when the primary's or any fallback's name starts with it,
            // which keeps one face from being added twice.
            bool known
                = set->m_primary && set->m_primary->name().startsWith(QString::fromUtf8(family));
            for (const auto &f : set->m_fallbacks)
                known = known || f->name().startsWith(QString::fromUtf8(family));
            if (!known)
                set->addMathFont(std::move(font));
        }
    }
    // Even without a primary the set is stored and shared, carrying the error, and its text faces
    // are still set up.
    if (!set->m_primary) {
        set->m_error = QStringLiteral("No math font is installed (Latin Modern Math, STIX or "
                                      "TeX Gyre DejaVu Math).");
        qCWarning(lcMath, "no font with a MATH table found");
    }
    // primaryPath stays empty when the primary came from fontconfig, so only the fixed directories
    // are searched.
    set->findTextFaces(primaryPath);
    shared = set;
    qAddPostRoutine(releaseSharedFontSet);
    return set;
}

std::shared_ptr<MathFontSet> MathFontSet::fromFiles(const QStringList &paths)
{
    std::shared_ptr<MathFontSet> set(new MathFontSet);
    if (!haveGuiApplication()) {
        set->m_error = QStringLiteral("Math needs a running GUI application to load its fonts.");
        return set;
    }
    QString primaryPath;
    // Every path with a MATH table is kept in the given order, with no cap; unreadable files and
    // faces without MATH data are skipped silently.
    for (const QString &path : paths) {
        auto font = loadFile(path);
        if (!font || !font->hasMathTable())
            continue;
        if (!set->m_primary)
            primaryPath = path;
        set->addMathFont(std::move(font));
    }
    if (!set->m_primary)
        set->m_error = QStringLiteral("None of the given fonts is a math font.");
    set->findTextFaces(primaryPath);
    return set;
}

void MathFontSet::addMathFont(std::shared_ptr<MathFont> font)
{
    // The first face added becomes primary; later ones are fallbacks in the order added, which is
    // the order mathGlyph tries them.
    if (!m_primary)
        m_primary = std::move(font);
    else
        m_fallbacks.push_back(std::move(font));
}

void MathFontSet::findTextFaces(const QString &mathFontPath)
{
    // Both vectors get one unloaded, unsearched entry per TextFace, which textFace's bounds check
    // relies on.
    m_textFaces.assign(size_t(TextFace::Count), nullptr);
    m_textFaceSearched.assign(size_t(TextFace::Count), false);
    if (!mathFontPath.isEmpty()) {
        // TeX trees keep the Latin Modern text faces beside the math face: .../lm-math and .../lm.
        const QFileInfo info(mathFontPath);
        // For /a/b/lm-math/f.otf this adds /a/b/lm.
        m_textFaceDirs << QDir::cleanPath(info.absolutePath() + QStringLiteral("/../lm"));
    }
    m_textFaceDirs << QStringLiteral("/usr/share/texmf/fonts/opentype/public/lm")
                   << QStringLiteral("/usr/share/texlive/texmf-dist/fonts/opentype/public/lm")
                   << QStringLiteral("/usr/share/fonts/opentype/lmodern");
    // Duplicates are dropped keeping the first, so the directory beside the math face stays first
    // in line.
    m_textFaceDirs.removeDuplicates();
}

MathFont *MathFontSet::textFace(TextFace face)
{
    const auto index = size_t(face);
    if (index >= m_textFaces.size())
        return nullptr;
    // The flag is set before searching, so a face that was not found is never searched for again.
    if (!m_textFaceSearched[index]) {
        m_textFaceSearched[index] = true;
        const TextFaceFile &want = textFaceFiles[index];
        for (const QString &dir : qAsConst(m_textFaceDirs)) {
            const QString path = dir + QLatin1Char('/') + QString::fromUtf8(want.file);
            if (QFileInfo::exists(path)) {
                // The first directory whose file loads wins; a file that exists but fails to load
                // lets the search go on.
                m_textFaces[index] = loadFile(path);
                if (m_textFaces[index])
                    break;
            }
        }
        // Family lookup is only done for sets built by systemFonts.
        if (!m_textFaces[index] && m_useSystemFonts)
            m_textFaces[index]
                = loadFamily(QString::fromUtf8(want.family), want.weight, want.italic);
    }
    // The set keeps ownership; the pointer stays valid while the set lives.
    return m_textFaces[index].get();
}

MathFontSet::GlyphRef MathFontSet::mathGlyph(char32_t ch, int level)
{
    // Without a primary nothing is tried, not even a system face.
    if (!m_primary)
        return {};
    if (quint32 g = m_primary->scriptGlyphForChar(ch, level))
        return { m_primary.get(), g };
    for (const auto &font : m_fallbacks) {
        if (quint32 g = font->scriptGlyphForChar(ch, level))
            return { font.get(), g };
    }
    // A system face is used as it is, through glyphForChar, with no script alternate for the
    // level.
    if (MathFont *font = systemFallback(ch)) {
        if (quint32 g = font->glyphForChar(ch))
            return { font, g };
    }
    return {};
}

MathFontSet::GlyphRef MathFontSet::roundhandGlyph(char32_t ch, int level)
{
    // Latin Modern's and DejaVu's script letters are the calligraphic ones of \mathcal; the STIX
    // fonts draw the roundhand script that \mathscr means.
    const auto roundhand = [](const MathFont &font) {
        return font.name().startsWith(QLatin1String("STIX"), Qt::CaseInsensitive);
    };
    // Faces whose name starts with the prefix, in any case, are tried first, primary before
    // fallbacks; otherwise the usual order decides.
    if (m_primary && roundhand(*m_primary)) {
        if (quint32 g = m_primary->scriptGlyphForChar(ch, level))
            return { m_primary.get(), g };
    }
    for (const auto &font : m_fallbacks) {
        if (!roundhand(*font))
            continue;
        if (quint32 g = font->scriptGlyphForChar(ch, level))
            return { font.get(), g };
    }
    return mathGlyph(ch, level);
}

MathFont *MathFontSet::systemFallback(char32_t ch)
{
    // Control characters, values past U+10FFFF and surrogates get no fallback; a lone surrogate
    // cannot make a one-character string.
    if (!m_useSystemFonts || !haveGuiApplication() || ch < 0x20 || ch > 0x10FFFF
        || (ch >= 0xD800 && ch <= 0xDFFF))
        return nullptr;
    // Results are cached per character, null ones too, so each character runs the layout at most
    // once.
    const auto it = m_systemByChar.constFind(quint32(ch));
    if (it != m_systemByChar.constEnd())
        return it.value();
    MathFont *found = nullptr;
    // Qt's text layout runs fontconfig's fallback search; its glyph run names the face it chose.
    const char32_t units[1] = { ch };
    QTextLayout layout(QString::fromUcs4(units, 1));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    // The face Qt chose must really cover the character before it is kept.
    if (!runs.isEmpty() && runs.first().rawFont().supportsCharacter(uint(ch))) {
        const QRawFont raw = runs.first().rawFont();
        // The same family-space-style name MathFont::fromRawFont gives, so a face already made for
        // another character is reused.
        const QString name = raw.familyName() + QLatin1Char(' ') + raw.styleName();
        for (const auto &face : m_systemFaces) {
            if (face->name() == name)
                found = face.get();
        }
        if (!found) {
            if (auto face = MathFont::fromRawFont(raw)) {
                found = face.get();
                // m_systemFaces owns the faces; m_systemByChar only holds raw pointers into it.
                m_systemFaces.push_back(std::move(face));
            }
        }
    }
    m_systemByChar.insert(quint32(ch), found);
    return found;
}

} // namespace Quillmox
