// Math blocks in the view: fenced blocks in the language "math" drawn as centred display
// formulas, sized by the font in effect, scrolling sideways when too wide, copied as TeX.

#include "MathBlocks.h"
#include "MathFontSet.h"
#include "MathTypesetter.h"
#include "ViewFixture.h"

#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QRawFont>
#include <QtTest>

using namespace Quillmox;
using Kind = BlockGeometry::Kind;
using Test::boxesOf;
using Test::makeView;

static QString mathBlock(const QString &tex, const QString &language = QStringLiteral("math"))
{
    return QStringLiteral("```") + language + QLatin1Char('\n') + tex + QStringLiteral("\n```");
}

// Paints the whole view, with everything selected, into an image: paint paths run, nothing
// is compared.
static void paintAll(StructuredTextView &view)
{
    view.selectAll();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.render(&painter);
}

class TestMathBlocks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!MathTypesetter().isValid())
            QTest::qSkip("no math font is installed", __FILE__, __LINE__);
    }

    void centredAndSizedByTheFontInEffect_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qreal>("zoom");
        QTest::newRow("math at 0.75") << QStringLiteral("math") << 0.75;
        QTest::newRow("math at 1.0") << QStringLiteral("math") << 1.0;
        QTest::newRow("math at 1.6") << QStringLiteral("math") << 1.6;
        QTest::newRow("Math is math too") << QStringLiteral("Math") << 1.0;
        QTest::newRow("MATH is math too") << QStringLiteral("MATH") << 1.0;
    }

    void centredAndSizedByTheFontInEffect()
    {
        QFETCH(QString, language);
        QFETCH(qreal, zoom);
        const QString tex
            = QStringLiteral("\\int_{-\\infty}^{\\infty} e^{-x^2}\\,dx = \\sqrt{\\pi}");
        const int column = 600;
        // Surrounding blank lines and spaces are not part of the formula.
        const auto view = makeView(QStringLiteral("before\n\n")
                + mathBlock(QStringLiteral("\n  ") + tex + QStringLiteral("  \n"), language)
                + QStringLiteral("\n\nafter"),
            column, zoom);
        const QVector<BlockGeometry> math = boxesOf(*view, Kind::MathBlock);
        QCOMPARE(math.size(), 1);
        QVERIFY(boxesOf(*view, Kind::CodeBlock).isEmpty());
        const QRectF rect = math.first().rect;
        const qreal em = 16 * zoom;
        // Letters as tall as the text's: the math font's x-height at the formula's size is the
        // body font's at its size, whatever the zoom.
        QRawFont body = QRawFont::fromFont(view->font());
        body.setPixelSize(1000);
        const qreal size = math.first().fontSize;
        QCOMPARE(size, MathBlocks::pixelSize(view->font(), em));
        MathFont *mathFont = MathFontSet::systemFonts()->primary();
        QVERIFY(
            qAbs(mathFont->xHeight() * size / mathFont->unitsPerEm() - body.xHeight() / 1000 * em)
            < 1e-6);
        QVERIFY(size > 1.2 * em); // Latin Modern's lower case is the shorter one

        // The same formula typeset at that size.
        const MathFormula formula = MathBlocks::formula(tex, size, Qt::black);
        QVERIFY(formula.isValid());
        QVERIFY(!formula.hasErrors());
        QCOMPARE(rect.height(), formula.height());
        QCOMPARE(rect.width(), formula.width());
        QVERIFY(qAbs(rect.left() - (column - rect.right())) < 2);
        QCOMPARE(view->scrollBoxCount(), 0);

        // The height grows with the zoom, as the text's does (glyph metrics round a little).
        const MathFormula atOne
            = MathBlocks::formula(tex, MathBlocks::pixelSize(view->font(), 16), Qt::black);
        QVERIFY(qAbs(rect.height() / atOne.height() - zoom) < 0.05 * zoom);

        // Spaced like a code block: the paragraph's 16 above, its own 16 below.
        const QVector<QRectF> rects = view->blockRects();
        QCOMPARE(rects[1].top() - rects[0].bottom(), 16.0);
        QCOMPARE(rects[2].top() - rects[1].bottom(), 16.0);
        paintAll(*view);
    }

    void equationNumbersAtTheColumnsRightEdge()
    {
        // The formula stays centred in the column; its number stands at the column's right edge.
        const int column = 600;
        const auto view
            = makeView(mathBlock(QStringLiteral("\\begin{equation}a=b\\end{equation}")), column);
        const BlockGeometry math = boxesOf(*view, Kind::MathBlock).first();
        const MathFormula formula = MathBlocks::formula(
            QStringLiteral("\\begin{equation}a=b\\end{equation}"), math.fontSize, Qt::black);
        QVERIFY(formula.tagWidth() > 0);
        QCOMPARE(math.rect.left(), std::floor((column - formula.width()) / 2));
        QCOMPARE(math.rect.right(), qreal(column));
        paintAll(*view);

        // Too little room beside it: the formula moves left; none at all: both scroll.
        QString wide = QStringLiteral("\\begin{equation}");
        for (int i = 0; i < 12; ++i)
            wide += QStringLiteral("x_{%1}+").arg(i);
        wide += QStringLiteral("y\\end{equation}");
        const MathFormula long_ = MathBlocks::formula(wide, math.fontSize, Qt::black);
        const int snug = int(std::ceil(long_.width() + long_.tagWidth())) + 20;
        const auto near = makeView(mathBlock(wide), snug);
        const BlockGeometry moved = boxesOf(*near, Kind::MathBlock).first();
        QVERIFY(moved.rect.left() < std::floor((snug - long_.width()) / 2));
        QVERIFY(moved.rect.left() + long_.width() + long_.tagWidth() <= snug + 1e-6);
        QCOMPARE(moved.rect.right(), qreal(snug));
        const auto narrow = makeView(mathBlock(wide), int(long_.width()));
        QCOMPARE(narrow->scrollBoxCount(), 1);
        QCOMPARE(boxesOf(*narrow, Kind::MathBlock).first().contentWidth,
            long_.width() + long_.tagWidth());
    }

    void numbersRunOnThroughTheText()
    {
        // The math blocks of a text number on from one another, from where the view is told to
        // start, and refer to the labels it is given. In a column too narrow for them, a block
        // scrolls over its formula and its number, which shows which number it drew.
        const QString first = QStringLiteral("\\begin{align}a\\\\b\\end{align}");
        const QString second = QStringLiteral("\\begin{equation}c\\eqref{x}\\end{equation}");
        const auto view
            = makeView(mathBlock(first) + QStringLiteral("\n\ntext\n\n") + mathBlock(second), 40);
        const MathNumbering start { 9, { { QStringLiteral("x"), QStringLiteral("2") } } };
        view->setMathNumbering(start);
        view->resize(40, view->heightForWidth(40));
        const QVector<BlockGeometry> blocks = boxesOf(*view, Kind::MathBlock);
        QCOMPARE(blocks.size(), 2);
        const qreal size = blocks[1].fontSize;
        const auto scrolled = [&](const QString &source, const MathNumbering &numbering) {
            const MathFormula formula = MathBlocks::formula(source, size, Qt::black, numbering);
            return formula.width() + formula.tagWidth();
        };
        const MathNumbering eleventh { 11, start.labels };
        QVERIFY(!MathBlocks::formula(second, size, Qt::black, eleventh).hasErrors());
        QCOMPARE(blocks[0].contentWidth, scrolled(first, start));
        QCOMPARE(blocks[1].contentWidth, scrolled(second, eleventh));
        QVERIFY(blocks[1].contentWidth != scrolled(second, MathNumbering()));
        paintAll(*view);
    }

    void centredInsideItsContainer()
    {
        const auto view = makeView(QStringLiteral("> ")
                + mathBlock(QStringLiteral("a^2+b^2=c^2"))
                      .replace(QLatin1Char('\n'), QStringLiteral("\n> ")),
            600);
        const BlockGeometry quote = boxesOf(*view, Kind::BlockQuote).first();
        const BlockGeometry math = boxesOf(*view, Kind::MathBlock).first();
        // The quoted blocks' column: after the bar and padding, before the trailing padding.
        QVERIFY(quote.rect.contains(math.rect));
        const qreal left = quote.rect.left() + 0.2 * 16 + 16;
        const qreal right = quote.rect.right() - 16;
        // Centred on whole points: the two sides differ by less than two.
        QVERIFY(qAbs((math.rect.left() - left) - (right - math.rect.right())) < 2);
    }

    void wideFormulaScrollsSideways()
    {
        QString tex;
        for (int i = 0; i < 80; ++i)
            tex += QStringLiteral("x_{%1} + ").arg(i);
        tex += QStringLiteral("y");
        const int column = 500;
        const auto view = makeView(mathBlock(tex), column);
        const BlockGeometry math = boxesOf(*view, Kind::MathBlock).first();
        QCOMPARE(math.rect.left(), 0.0);
        QCOMPARE(math.rect.width(), qreal(column));
        const MathFormula formula = MathBlocks::formula(tex, math.fontSize, Qt::black);
        QCOMPARE(math.contentWidth, formula.width());
        QVERIFY(math.contentWidth > column);
        // Room for the scroll bar below the formula.
        QVERIFY(math.rect.height() > formula.height());
        QCOMPARE(view->scrollBoxCount(), 1);
        view->setScrollOffset(0, 1e9);
        QCOMPARE(view->scrollOffset(0), math.contentWidth - column);

        // A horizontal wheel turn over the formula scrolls it back.
        const QPoint inside = math.rect.center().toPoint();
        QWheelEvent wheel(inside, view->mapToGlobal(inside), QPoint(), QPoint(120, 0), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &wheel);
        QVERIFY(wheel.isAccepted());
        QVERIFY(view->scrollOffset(0) < math.contentWidth - column);
        paintAll(*view);
    }

    void wrapModeScalesAWideFormulaDown()
    {
        QString tex;
        for (int i = 0; i < 80; ++i)
            tex += QStringLiteral("x_{%1} + ").arg(i);
        StructuredTextView view(mathBlock(tex), QUrl());
        StyleEnvironment environment = StyleEnvironment::fromStyleSet(StyleSet::gitHub());
        environment.overflowMode = OverflowMode::Wrap;
        view.setEnvironment(environment);
        view.resize(400, 100);
        view.show();
        const BlockGeometry math = boxesOf(view, Kind::MathBlock).first();
        QVERIFY(math.rect.width() <= 400);
        QCOMPARE(view.scrollBoxCount(), 0);
    }

    void copyGivesTheTexSource_data()
    {
        QTest::addColumn<int>("from"); // offsets into the formula block, -1: from the start
        QTest::addColumn<int>("to"); // offsets into the formula block, -1: to the end
        QTest::addColumn<QString>("plain");
        QTest::newRow("everything") << -1 << -1 << QStringLiteral("before\n\\frac{a}{b}\nafter");
        QTest::newRow("a part of the formula copies all of it")
            << 2 << 4 << QStringLiteral("\\frac{a}{b}");
        QTest::newRow("the text before and the start of the formula")
            << -1 << 1 << QStringLiteral("before\n\\frac{a}{b}");
    }

    void copyGivesTheTexSource()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, plain);
        const auto view = makeView(QStringLiteral("before\n\n")
                + mathBlock(QStringLiteral("  \\frac{a}{b}\n")) + QStringLiteral("\n\nafter"),
            600);
        const AttributedText::Block block = view->attributedText().blocks().at(1);
        const int start = from < 0 ? 0 : block.start + from;
        const int end = to < 0 ? view->attributedText().length() : block.start + to;
        view->setSelection(start, end);
        QCOMPARE(view->selectedText(), plain);
        const std::unique_ptr<QMimeData> data(view->createSelectionMimeData());
        QVERIFY(data);
        QCOMPARE(data->text(), plain);
        QVERIFY2(data->html().contains(QStringLiteral(
                     "<pre><code class=\"language-math\">\\frac{a}{b}</code></pre>")),
            qPrintable(data->html()));
    }

    void theMouseSelectsAFormulaWhole()
    {
        const auto view = makeView(mathBlock(QStringLiteral("a^2+b^2=c^2")), 600);
        const QRectF rect = boxesOf(*view, Kind::MathBlock).first().rect;
        const QPoint left = QPointF(rect.left() + 2, rect.center().y()).toPoint();
        const QPoint right = QPointF(rect.right() - 2, rect.center().y()).toPoint();
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, left);
        // QTest::mouseMove carries no pressed button; a drag needs the event itself.
        QMouseEvent drag(QEvent::MouseMove, right, view->mapToGlobal(right), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &drag);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, right);
        QCOMPARE(view->selectedText(), QStringLiteral("a^2+b^2=c^2"));
        QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, left);
        QCOMPARE(view->selectedText(), QStringLiteral("a^2+b^2=c^2"));
    }

    void brokenFormulaStillLaysOut_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::newRow("unknown command") << QStringLiteral("a + \\nosuchcommand{b} + c");
        QTest::newRow("unbalanced brace") << QStringLiteral("\\frac{a}{b");
        QTest::newRow("stray ampersand and closing brace") << QStringLiteral("a & b } c");
        QTest::newRow("unclosed environment") << QStringLiteral("\\begin{matrix} a & b");
        QTest::newRow("empty") << QString();
        QTest::newRow("only spaces and line breaks") << QStringLiteral("  \n\n  ");
    }

    void brokenFormulaStillLaysOut()
    {
        QFETCH(QString, tex);
        const auto view = makeView(
            QStringLiteral("before\n\n") + mathBlock(tex) + QStringLiteral("\n\nafter"), 600);
        const QVector<BlockGeometry> math = boxesOf(*view, Kind::MathBlock);
        QCOMPARE(math.size(), 1);
        QVERIFY(math.first().rect.height() >= 0);
        QCOMPARE(view->blockRects().size(), 3);
        if (!tex.trimmed().isEmpty()) {
            QVERIFY(math.first().rect.height() > 0);
            QVERIFY(MathBlocks::formula(tex.trimmed(), 16, Qt::black).hasErrors());
        }
        paintAll(*view);
        view->selectAll();
        QCOMPARE(view->selectedText(),
            QStringLiteral("before\n") + tex.trimmed() + QStringLiteral("\nafter"));
    }

    void otherCodeBlocksStayCode_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("no language") << QStringLiteral("```\nx^2\n```");
        QTest::newRow("another language") << QStringLiteral("```python\nx**2\n```");
        QTest::newRow("a language that starts with math")
            << QStringLiteral("```mathematica\nx^2\n```");
        QTest::newRow("indented code") << QStringLiteral("    x^2");
        QTest::newRow("math after another word") << QStringLiteral("```tex math\nx^2\n```");
    }

    void otherCodeBlocksStayCode()
    {
        QFETCH(QString, markdown);
        const auto view = makeView(markdown, 600);
        QVERIFY(boxesOf(*view, Kind::MathBlock).isEmpty());
        const QVector<BlockGeometry> code = boxesOf(*view, Kind::CodeBlock);
        QCOMPARE(code.size(), 1);
        // The code block's look: the column's width, 16 of padding around one line.
        QCOMPARE(code.first().rect.width(), 600.0);
        QCOMPARE(code.first().lineCount, 1);
        QVERIFY(code.first().rect.height() > 32);
    }
};

QTEST_MAIN(TestMathBlocks)
#include "tst_mathblocks.moc"
