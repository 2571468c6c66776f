// GitHub Flavored Markdown's reference examples run through the kit as the viewer runs them:
// parsed, laid out at 800 points and painted; the text drawn must be the text content of each
// example's expected HTML (white space compared collapsed, an image counting as white space). A
// representative table: HTML blocks, inline HTML and entities. Sources: the numbered examples of
// CommonMark 0.29, on which GFM 0.29 builds (github/cmark-gfm test/spec.txt holds them with the
// GFM extensions), and the example of GFM's tag-filter extension, whose expected text is
// GitHub's: the nine filtered tags show as text.

#include "ReadingColumnStyle.h"
#include "StructuredTextView.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QtTest>

using namespace Quillmox;

class TestSpecExamples : public QObject {
    Q_OBJECT

private slots:
    void drawnTextIsTheExpectedText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *markdown, const char *expected) {
            QTest::newRow(name) << QString::fromUtf8(markdown) << QString::fromUtf8(expected);
        };
        row("118 pre in a table cell",
            "<table><tr><td>\n<pre>\n**Hello**,\n\n_world_.\n</pre>\n</td></tr></table>\n",
            "**Hello**, world.");
        row("122 Markdown between HTML blocks", "<DIV CLASS=\"foo\">\n\n*Markdown*\n\n</DIV>\n",
            "Markdown");
        row("129 HTML block keeps its text literal", "<div><a href=\"bar\">*foo*</a></div>\n",
            "*foo*");
        row("139 pre with code",
            "<pre language=\"haskell\"><code>\nimport Text.HTML.TagSoup\n\nmain :: IO ()\nmain = "
            "print $ "
            "parseTags tags\n</code></pre>\nokay\n",
            "import Text.HTML.TagSoup main :: IO () main = print $ parseTags tags okay");
        row("141 style block shown as text (tag filter)",
            "<style\n  type=\"text/css\">\nh1 {color:red;}\n\np {color:blue;}\n</style>\nokay\n",
            "<style type=\"text/css\"> h1 {color:red;} p {color:blue;} </style> okay");
        row("145 style line, then Markdown", "<style>p{color:red;}</style>\n*foo*\n",
            "<style>p{color:red;}</style> foo");
        row("148 comment over blank lines", "<!-- Foo\n\nbar\n   baz -->\nokay\n", "okay");
        row("157 div around Markdown", "<div>\n\n*Emphasized* text.\n\n</div>\n",
            "Emphasized text.");
        row("159 table over blank lines",
            "<table>\n\n<tr>\n\n<td>\nHi\n</td>\n\n</tr>\n\n</table>\n", "Hi");
        row("311 named entities",
            "&nbsp; &amp; &copy; &AElig; &Dcaron;\n&frac34; &HilbertSpace; &DifferentialD;\n"
            "&ClockwiseContourIntegral; &ngE;\n",
            "\u00A0 & \u00A9 \u00C6 \u010E \u00BE \u210B \u2146 \u2232 \u2267\u0338");
        row("312 numeric references", "&#35; &#1234; &#992; &#0;\n", "# \u04D2 \u03E0 \uFFFD");
        row("314 no entities",
            "&nbsp &x; &#; &#x;\n&#987654321;\n&#abcdef0;\n&ThisIsNotDefined; &hi?;\n",
            "&nbsp &x; &#; &#x; &#987654321; &#abcdef0; &ThisIsNotDefined; &hi?;");
        row("325 line feed references", "foo&#10;&#10;bar\n", "foo bar");
        row("612 tag with attributes",
            "<a foo=\"bar\" bam = 'baz <em>\"</em>'\n_boolean zoop:33=zoop:33 />\n", "");
        row("614 no tags", "<33> <__>\n", "<33> <__>");
        row("617 no tags either", "< a><\nfoo><bar/ >\n<foo bar=baz\nbim!bop />\n",
            "< a>< foo><bar/ > <foo bar=baz bim!bop />");
        row("621 inline comment", "foo <!-- this is a\ncomment - with hyphen -->\n", "foo");
        row("626 CDATA", "foo <![CDATA[>&<]]>\n", "foo");
        row("tag filter extension",
            "<strong> <title> <style> <em>\n\n<blockquote>\n  <xmp> is disallowed.  <XMP> is also "
            "disallowed.\n</blockquote>\n",
            "<title> <style> <xmp> is disallowed. <XMP> is also disallowed.");
    }

    void drawnTextIsTheExpectedText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, expected);
        StructuredTextView view(markdown, QUrl(QStringLiteral("file:///spec/doc.md")));
        view.setEnvironment(Test::readingColumnStyle(1.15, 1.0));
        view.resize(800, 100);
        view.show();
        const int height = view.heightForWidth(800);
        view.resize(800, std::max(height, 1));
        QImage image(800, std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        view.render(&painter);
        painter.end();

        static const QRegularExpression space(QStringLiteral("[ \\t\\n\\r\\f]+"));
        QString drawn = view.attributedText().text();
        drawn.replace(QChar(AttributedText::ImageCharacter), QLatin1Char(' '));
        drawn.replace(space, QStringLiteral(" "));
        // Trimmed of ASCII white space only: a no-break space is text.
        if (drawn.startsWith(QLatin1Char(' ')))
            drawn.remove(0, 1);
        if (drawn.endsWith(QLatin1Char(' ')))
            drawn.chop(1);
        QCOMPARE(drawn, expected);
    }
};

QTEST_MAIN(TestSpecExamples)
#include "tst_specexamples.moc"
