// Layout off the GUI thread and layout that reuses what an earlier one learnt give what a view
// laying its text out from scratch gives: heights measured side by side on layout threads, a
// long text whose paragraphs are measured ahead on layout threads, and blocks kept on one line
// across widths without being shaped again.

#include "MarkdownParser.h"
#include "StructuredTextLayout.h"
#include "TextHeightBatch.h"
#include "ViewFixture.h"

#include <QThread>
#include <QtTest>

#include <memory>

using namespace Quillmox;
using Test::makeView;

namespace {

// One part of a long text: most of what documents hold, in several scripts, with lines that
// wrap and lines that end in a slanted letter.
QString part(int i)
{
    return QStringLiteral(
        "## Part %1\n\n"
        "Some **strong** and *emphasised* text with `code`, a [link](#part-%1) and ~~struck~~ "
        "words. Café, naïve, Ελληνικά, עברית and 日本語 appear too, so that the text is not "
        "plain ASCII; a second sentence makes the paragraph wrap over several lines.\n\n"
        "- item *one*\n  - nested item\n- [x] done task\n\n"
        "1. first\n2. second\n\n"
        "> A quote with *emphasis f*\n>\n> > Nested quote.\n\n"
        "| Name | Value | Notes |\n|:--|--:|:-:|\n| a | %1 | first *f* |\n| b | 2 | a longer "
        "note in the last column of the table |\n\n"
        "```cpp\nint main() { return %1; }\n```\n\n"
        "Short line *ending slanted f*\n\n---\n\n")
        .arg(i);
}

QString longText(int parts)
{
    QString text;
    for (int i = 0; i < parts; ++i)
        text += part(i);
    return text;
}

AttributedText parsed(const QString &markdown)
{
    return MarkdownParser(QUrl()).parseMarkup(markdown).text();
}

/// A layout of `text` in the look of `view`, not laid out yet.
std::unique_ptr<StructuredTextLayout> layoutLike(
    const StructuredTextView &view, const AttributedText &text)
{
    const TextHeightBatch::Look look = TextHeightBatch::Look::of(view);
    auto layout = std::make_unique<StructuredTextLayout>();
    layout->setStyle(look.style, look.font, look.dpi);
    layout->setPalette(look.palette);
    layout->setText(text);
    return layout;
}

} // namespace

class TestLayoutThreads : public QObject {
    Q_OBJECT

private slots:
    void batchHeightsAreTheViewsHeights_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("empty") << QString();
        QTest::newRow("one part") << part(0);
        QTest::newRow("heading only") << QStringLiteral("# A heading that is long enough to "
                                                        "wrap in a narrow column, or not");
        QTest::newRow("right to left")
            << QStringLiteral("שלום עולם, זה טקסט ארוך מספיק כדי לעבור שורה בעמודה צרה.\n\n"
                              "مرحبا بالعالم، هذا نص طويل بما يكفي ليلتف في عمود ضيق.");
        QTest::newRow("wide table") << QStringLiteral(
            "| a | b | c |\n|---|---|---|\n| one two three four five six seven eight | "
            "nine ten eleven twelve thirteen | fourteen fifteen sixteen seventeen |");
        QTest::newRow("long code line")
            << QStringLiteral("```\n") + QString(300, QLatin1Char('x')) + QStringLiteral("\n```");
    }

    void batchHeightsAreTheViewsHeights()
    {
        QFETCH(QString, markdown);
        for (const int width : { 180, 420, 820 }) {
            const auto view = makeView(markdown, width);
            QVector<TextHeightBatch::Job> jobs(2);
            jobs[0].markdown = markdown; // parsed by the batch
            jobs[1].markdown = markdown;
            jobs[1].parsed = MarkdownParser(QUrl()).parseMarkup(markdown);
            TextHeightBatch::measure(jobs, TextHeightBatch::Look::of(*view), width,
                std::make_shared<MarkdownParser>(QUrl()));
            QCOMPARE(jobs[0].height, view->heightForWidth(width));
            QCOMPARE(jobs[1].height, view->heightForWidth(width));
            QVERIFY(jobs[0].parsed && jobs[0].parsed->isValid());
        }
    }

    void textsForTheGuiThreadAreLeftToIt_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<bool>("wrapping");
        QTest::addColumn<bool>("leftToCaller");
        QTest::newRow("an image") << QStringLiteral("Text ![alt](missing.png) text.") << false
                                  << true;
        QTest::newRow("a math block") << QStringLiteral("```math\nx^2\n```") << false << true;
        QTest::newRow("code, scrolling") << QStringLiteral("```cpp\nint x;\n```") << false << false;
        QTest::newRow("code, wrapping (coloured while laid out)")
            << QStringLiteral("```cpp\nint x;\n```") << true << true;
        QTest::newRow("plain text") << QStringLiteral("Text.") << true << false;
    }

    void textsForTheGuiThreadAreLeftToIt()
    {
        QFETCH(QString, markdown);
        QFETCH(bool, wrapping);
        QFETCH(bool, leftToCaller);
        StructuredTextView view;
        StyleEnvironment environment = Test::readingColumnStyle(1.15, 1.0);
        if (wrapping)
            environment.overflowMode = OverflowMode::Wrap;
        view.setEnvironment(environment);
        QVector<TextHeightBatch::Job> jobs(1);
        jobs[0].markdown = markdown;
        TextHeightBatch::measure(
            jobs, TextHeightBatch::Look::of(view), 500, std::make_shared<MarkdownParser>(QUrl()));
        QCOMPARE(jobs[0].height < 0, leftToCaller);
    }

    // Enough text for the layout threads to take part: the same heights on any number of threads,
    // and what the measures learnt of one-line blocks gives the same heights at another width.
    void sameHeightsOnAnyNumberOfThreads()
    {
        const auto view = makeView(QString(), 600);
        const TextHeightBatch::Look look = TextHeightBatch::Look::of(*view);
        const auto parser = std::make_shared<MarkdownParser>(QUrl());
        QVector<TextHeightBatch::Job> jobs;
        for (int i = 0; i < 120; ++i) {
            TextHeightBatch::Job job;
            job.markdown = part(i);
            jobs.append(job);
        }
        QVector<TextHeightBatch::Job> alone = jobs;
        QVector<TextHeightBatch::Job> together = jobs;
        TextHeightBatch::measure(alone, look, 600, parser, 1);
        TextHeightBatch::measure(together, look, 600, parser);
        for (int i = 0; i < jobs.size(); ++i) {
            QVERIFY(alone[i].height > 0);
            QCOMPARE(together[i].height, alone[i].height);
        }
        // Again at other widths, from what was learnt at 600, and from scratch.
        for (const int width : { 820, 380 }) {
            QVector<TextHeightBatch::Job> again = together;
            QVector<TextHeightBatch::Job> fresh = jobs;
            TextHeightBatch::measure(again, look, width, parser);
            TextHeightBatch::measure(fresh, look, width, parser, 1);
            for (int i = 0; i < jobs.size(); ++i)
                QCOMPARE(again[i].height, fresh[i].height);
        }
        QCOMPARE(together[7].height, makeView(part(7), 600)->heightForWidth(600));
    }

    // A long text's paragraphs are measured ahead on layout threads when it is laid out on the
    // GUI thread; laid out on another thread, it is measured as it goes. Both place every block
    // alike.
    void longTextLaidOutAlikeOnAnyThread()
    {
        const QString markdown = longText(300); // well over what wakes the layout threads
        const auto view = makeView(QString(), 700);
        const AttributedText text = parsed(markdown);
        const auto here = layoutLike(*view, text);
        here->layout(700);
        QVector<QRectF> there;
        qreal thereHeight = 0;
        const std::unique_ptr<QThread> other(QThread::create([&] {
            const auto layout = layoutLike(*view, text);
            layout->layout(700);
            there = layout->blockRects();
            thereHeight = layout->height();
        }));
        other->start();
        QVERIFY(other->wait(60000));
        QCOMPARE(here->height(), thereHeight);
        QCOMPARE(here->blockRects(), there);
    }

    // A layout at one width remembers which blocks fit on one line; at another width it takes
    // them from there unshaped. Every block lands where a layout from scratch puts it.
    void oneLineBlocksCarryAcrossWidths_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("then");
        QTest::newRow("wider") << 500 << 820;
        QTest::newRow("narrower") << 820 << 560;
        QTest::newRow("much narrower: lines wrap") << 820 << 200;
        QTest::newRow("back and forth") << 600 << 601;
    }

    void oneLineBlocksCarryAcrossWidths()
    {
        QFETCH(int, first);
        QFETCH(int, then);
        const auto view = makeView(QString(), first);
        const AttributedText text = parsed(longText(3));
        const auto kept = layoutLike(*view, text);
        kept->layout(first);
        const StructuredTextLayout::OneLineBlocks learnt = kept->oneLineBlocks();
        kept->layout(then);
        const auto handedOver = layoutLike(*view, text);
        handedOver->setOneLineBlocks(learnt);
        handedOver->layout(then);
        const auto fresh = layoutLike(*view, text);
        fresh->layout(then);
        QCOMPARE(kept->blockRects(), fresh->blockRects());
        QCOMPARE(handedOver->blockRects(), fresh->blockRects());
        QCOMPARE(kept->height(), fresh->height());
        // Laid out from what was learnt, painted from a shaping of its own: still one line.
        for (const BlockGeometry &g : kept->geometry()) {
            if (g.kind == BlockGeometry::Kind::Paragraph || g.kind == BlockGeometry::Kind::Heading)
                QVERIFY(g.textBounds.height() <= g.rect.height() + 0.5);
        }
        QVERIFY(kept->isValid());
    }

    // What is handed over may be wrong (another style, say): the block is shaped when it is
    // painted, shows it is not one line, and the next layout measures it for real.
    void wrongOneLineGuessIsCorrected()
    {
        const auto view = makeView(QString(), 300);
        const AttributedText text = parsed(part(0));
        const auto fresh = layoutLike(*view, text);
        fresh->layout(300);
        const auto layout = layoutLike(*view, text);
        StructuredTextLayout::OneLineBlocks claims(text.blocks().size());
        for (StructuredTextLayout::OneLineBlock &claim : claims) {
            claim.fitsFrom = 1;
            claim.height = 3;
        }
        layout->setOneLineBlocks(claims);
        layout->layout(300);
        QVERIFY(layout->height() < fresh->height());
        layout->geometry(); // shapes every block
        QVERIFY(!layout->isValid());
        layout->layout(300);
        QCOMPARE(layout->height(), fresh->height());
        QCOMPARE(layout->blockRects(), fresh->blockRects());
    }
};

QTEST_MAIN(TestLayoutThreads)
#include "tst_layoutthreads.moc"
