// What a link click decides, without a window: scroll here, open another file, or leave it to
// the system; how fragments are decoded; which anchor a name finds.

#include "LinkResolution.h"

#include <QTest>

using namespace Quillmox;

// Registers the section type so that a QVector of sections can be a data column in anchors_data.
Q_DECLARE_METATYPE(Quillmox::MarkdownSection)

Q_DECLARE_METATYPE(LinkAction::Kind)

namespace {

// The document's own file; relative links in most rows are resolved against its folder, /docs.
const QUrl guide = QUrl::fromLocalFile(QStringLiteral("/docs/guide.md"));

// Sets only the id and the anchors. The order of the anchors matters, because anchorTarget takes
// the first match.
MarkdownSection section(qint64 id, QStringList anchors)
{
    MarkdownSection s;
    s.id = id;
    s.anchorIDs = std::move(anchors);
    return s;
}

} // namespace

class LinkResolutionTest : public QObject {
    Q_OBJECT

private slots:
    void actions_data();
    void actions();
    void fragments_data();
    void fragments();
    void targets_data();
    void targets();
    void anchors_data();
    void anchors();
};

void LinkResolutionTest::actions_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QUrl>("fileURL");
    QTest::addColumn<LinkAction::Kind>("kind");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QUrl>("target");

    using K = LinkAction::Kind;
    // An empty URL marks "no document file" in the fileURL column and "nothing to open" in the
    // target column.
    const QUrl none;
    // Parses the text as given, so relative references such as notes.md stay relative until
    // linkAction resolves them against fileURL.
    const auto u = [](const char *text) { return QUrl(QString::fromUtf8(text)); };
    // Builds the expected OpenFile targets as local-file URLs without fragment or query.
    const auto file = [](const char *path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };

    // A link that is only a fragment scrolls; the anchor is the fragment text and the target stays
    // empty.
    QTest::newRow("fragment only") << u("#intro") << guide << K::ScrollToAnchor << "intro" << none;
    // A fragment-only link scrolls even when no document file is known.
    QTest::newRow("fragment only, no file")
        << u("#intro") << none << K::ScrollToAnchor << "intro" << none;
    // A bare # names no anchor, so the link goes to the system.
    QTest::newRow("empty fragment") << u("#") << guide << K::SystemAction << QString() << none;
    // Without a fragment, even a local file is left to the system rather than opened here.
    QTest::newRow("no fragment: relative file")
        << u("notes.md") << guide << K::SystemAction << QString() << none;
    QTest::newRow("no fragment: web page")
        << u("https://example.org/") << guide << K::SystemAction << QString() << none;
    // A link with another scheme goes to the system even when it has a fragment.
    QTest::newRow("web page with fragment")
        << u("https://example.org/page#part") << guide << K::SystemAction << QString() << none;
    QTest::newRow("mailto") << u("mailto:someone@example.org") << guide << K::SystemAction
                            << QString() << none;
    // This row and the four after it are spellings that resolve against /docs/guide.md to the same
    // path: bare name, ./, ../docs/, absolute path and file URL. Each counts as this file and
    // scrolls.
    QTest::newRow("own file by name")
        << u("guide.md#setup") << guide << K::ScrollToAnchor << "setup" << none;
    QTest::newRow("own file by ./ path")
        << u("./guide.md#setup") << guide << K::ScrollToAnchor << "setup" << none;
    QTest::newRow("own file by ../ path")
        << u("../docs/guide.md#setup") << guide << K::ScrollToAnchor << "setup" << none;
    QTest::newRow("own file by absolute path")
        << u("/docs/guide.md#setup") << guide << K::ScrollToAnchor << "setup" << none;
    QTest::newRow("own file as a file URL")
        << u("file:///docs/guide.md#setup") << guide << K::ScrollToAnchor << "setup" << none;
    // resolved() gives the file URL with the fragment attached, which is the form the parser hands
    // over for a fragment-only link.
    QTest::newRow("own file resolved by the parser")
        << guide.resolved(u("#setup")) << guide << K::ScrollToAnchor << "setup" << none;
    // The path comparison is case-sensitive, so Guide.md is another file and is opened.
    QTest::newRow("own file in another letter case is another file")
        << u("Guide.md#setup") << guide << K::OpenFile << QString() << file("/docs/Guide.md");
    // Another file is opened without its fragment; no anchor is carried over.
    QTest::newRow("other file: opened without the fragment")
        << u("other.md#setup") << guide << K::OpenFile << QString() << file("/docs/other.md");
    QTest::newRow("other file in a parent folder")
        << u("../other.md#x") << guide << K::OpenFile << QString() << file("/other.md");
    // The query is dropped along with the fragment, so the target is the bare local file.
    QTest::newRow("other file as a file URL") << u("file:///tmp/other.md?q=1#x") << guide
                                              << K::OpenFile << QString() << file("/tmp/other.md");
    // With no document file, a relative file cannot be resolved, so its fragment is scrolled to in
    // this document.
    QTest::newRow("relative file without a document file: counts as here")
        << u("other.md#setup") << none << K::ScrollToAnchor << "setup" << none;
    // The anchor is the fragment after one percent-decoding, read as UTF-8, as the next row also
    // shows.
    QTest::newRow("percent-encoded fragment")
        << u("#config%20file") << guide << K::ScrollToAnchor << "config file" << none;
    QTest::newRow("non-ASCII fragment")
        << u("#caf%C3%A9") << guide << K::ScrollToAnchor << "café" << none;
}

void LinkResolutionTest::actions()
{
    QFETCH(QUrl, url);
    QFETCH(QUrl, fileURL);
    QFETCH(LinkAction::Kind, kind);
    QFETCH(QString, anchor);
    QFETCH(QUrl, target);
    const LinkAction action = linkAction(url, fileURL);
    QCOMPARE(action.kind, kind);
    QCOMPARE(action.anchor, anchor);
    QCOMPARE(action.target, target);
}

void LinkResolutionTest::fragments_data()
{
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << QStringLiteral("intro") << QStringLiteral("intro") << true;
    QTest::newRow("escaped space")
        << QStringLiteral("config%20file") << QStringLiteral("config file") << true;
    // %25 decodes to a literal percent sign.
    QTest::newRow("escaped percent") << QStringLiteral("100%25") << QStringLiteral("100%") << true;
    // This row and the next three fail as a whole and return no value, never a partly decoded
    // string: a % without two hex digits after it, one digit, non-hex digits, or bytes that are
    // not valid UTF-8.
    QTest::newRow("bare percent fails") << QStringLiteral("100%") << QString() << false;
    QTest::newRow("percent and one digit fails") << QStringLiteral("a%2") << QString() << false;
    QTest::newRow("not hexadecimal fails") << QStringLiteral("a%zzb") << QString() << false;
    QTest::newRow("invalid UTF-8 fails") << QStringLiteral("a%C3b") << QString() << false;
    // Lower-case hex digits are accepted.
    QTest::newRow("lower-case digits") << QStringLiteral("%c3%a9") << QStringLiteral("é") << true;
    // A leading byte-order mark is kept as U+FEFF, not stripped.
    QTest::newRow("byte-order mark kept")
        << QStringLiteral("%EF%BB%BFa") << QStringLiteral("\uFEFFa") << true;
    // A lone surrogate already in the input fails, even though the escape after it is well formed.
    QTest::newRow("lone surrogate fails")
        << QString(QChar(0xD800)) + QStringLiteral("%20") << QString() << false;
    // Only one level is decoded: %2520 becomes %20, not a space.
    QTest::newRow("twice escaped decodes once")
        << QStringLiteral("a%2520b") << QStringLiteral("a%20b") << true;
}

void LinkResolutionTest::fragments()
{
    QFETCH(QString, fragment);
    QFETCH(QString, decoded);
    QFETCH(bool, valid);
    const std::optional<QString> result = percentDecoded(fragment);
    QCOMPARE(result.has_value(), valid);
    // The decoded text is compared only when decoding should succeed.
    if (valid)
        QCOMPARE(*result, decoded);
}

void LinkResolutionTest::targets_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QUrl>("fileURL");
    QTest::addColumn<QUrl>("target");
    const QUrl none;
    // resolveLinkTarget gives no value, shown here as an empty QUrl, for an empty path, a scheme
    // other than file, or a relative path with no file to resolve against.
    QTest::newRow("empty path") << QUrl(QStringLiteral("#a")) << guide << none;
    QTest::newRow("other scheme") << QUrl(QStringLiteral("https://example.org/x#a")) << guide
                                  << none;
    QTest::newRow("relative without a file") << QUrl(QStringLiteral("x.md#a")) << none << none;
    // sub/../x.md relative to /docs/guide.md is normalised to /docs/x.md.
    QTest::newRow("relative, standardised") << QUrl(QStringLiteral("sub/../x.md#a")) << guide
                                            << QUrl::fromLocalFile(QStringLiteral("/docs/x.md"));
    // The target's path is decoded, so my%20notes.md names a file whose name contains a space.
    QTest::newRow("escaped path is decoded")
        << QUrl(QStringLiteral("my%20notes.md#a")) << guide
        << QUrl::fromLocalFile(QStringLiteral("/docs/my notes.md"));
}

void LinkResolutionTest::targets()
{
    QFETCH(QUrl, url);
    QFETCH(QUrl, fileURL);
    QFETCH(QUrl, target);
    QCOMPARE(resolveLinkTarget(url, fileURL).value_or(QUrl()), target);
}

void LinkResolutionTest::anchors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVector<MarkdownSection>>("sections");
    QTest::addColumn<QString>("target");

    // Section 0 has no anchors. Sections 1 and 3 differ only in case. Section 2 holds two ids, so
    // the second one is also searched.
    const QVector<MarkdownSection> sections { section(0, {}),
        section(1, { QStringLiteral("Intro") }),
        section(2, { QStringLiteral("setup-anchor"), QStringLiteral("setup") }),
        section(3, { QStringLiteral("intro") }), section(4, { QStringLiteral("config file") }),
        section(5, { QStringLiteral("100%") }), section(6, { QStringLiteral("a b") }),
        section(7, { QStringLiteral("straße") }) };
    // Sections are scanned in order, and the first case-insensitive match returns its stored
    // spelling, Intro, although section 3 holds intro exactly.
    QTest::newRow("first match ignoring case wins over a later exact one")
        << QStringLiteral("intro") << sections << QStringLiteral("Intro");
    QTest::newRow("exact") << QStringLiteral("setup") << sections << QStringLiteral("setup");
    // The spelling returned is the section's, not the query's.
    QTest::newRow("upper case") << QStringLiteral("SETUP-ANCHOR") << sections
                                << QStringLiteral("setup-anchor");
    // A name matching no anchor gives no value, read here as an empty string.
    QTest::newRow("unknown") << QStringLiteral("nowhere") << sections << QString();
    // The name is percent-decoded once more before matching, so config%20file finds "config file".
    QTest::newRow("decoded once more")
        << QStringLiteral("config%20file") << sections << QStringLiteral("config file");
    // 100% does not decode, so the lookup falls back to the name as given and matches section 5.
    QTest::newRow("a second decoding that fails keeps the name")
        << QStringLiteral("100%") << sections << QStringLiteral("100%");
    // a%20b is what a link fragment a%2520b becomes after linkAction's decoding; the second
    // decoding here reaches "a b".
    QTest::newRow("a%20b: the link's a%2520b after its first decoding")
        << QStringLiteral("a%20b") << sections << QStringLiteral("a b");
    // Full case folding makes STRASSE and straße compare equal.
    QTest::newRow("full case folding")
        << QStringLiteral("STRASSE") << sections << QStringLiteral("straße");
    QTest::newRow("no sections") << QStringLiteral("intro") << QVector<MarkdownSection>()
                                 << QString();
}

void LinkResolutionTest::anchors()
{
    QFETCH(QString, name);
    QFETCH(QVector<MarkdownSection>, sections);
    QFETCH(QString, target);
    // value_or maps "no match" to an empty string, so the unknown and empty rows compare against
    // QString().
    QCOMPARE(anchorTarget(name, sections).value_or(QString()), target);
}

QTEST_GUILESS_MAIN(LinkResolutionTest)
#include "tst_linkresolution.moc"
