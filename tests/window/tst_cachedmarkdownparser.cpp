#include "CachedMarkdownParser.h"

#include <QtTest>

using namespace Quillmox;

class TestCachedMarkdownParser : public QObject {
    Q_OBJECT

private slots:
    // A text asked for again gets the result kept for it, not a parse of its own.
    void repeatedTextSharesOneResult()
    {
        const CachedMarkdownParser parses(QUrl(), CachedMarkdownParser::defaultBudget);
        const QString markdown = QStringLiteral("Some *text* and a [link](other.md).");
        const MarkupParseResult first = parses.parseMarkup(markdown);
        const MarkupParseResult again = parses.parseMarkup(markdown);
        QVERIFY(first.isValid());
        QCOMPARE(again.text().text().constData(), first.text().text().constData());
        QCOMPARE(parses.size(), 1);
        QVERIFY(parses.heldBytes() > 2 * markdown.size());
    }

    // Within a small budget the results used longest ago go first, the one used last stays, and
    // a text parsed again gives the same result as before.
    void keepsTheResultsUsedLastWithinItsBudget()
    {
        const auto paragraph
            = [](int n) { return QStringLiteral("Paragraph %1 with **strong** words.").arg(n); };
        const CachedMarkdownParser measure(QUrl(), CachedMarkdownParser::defaultBudget);
        measure.parseMarkup(paragraph(0));
        const qsizetype oneEntry = measure.heldBytes();

        const CachedMarkdownParser parses(QUrl(), 3 * oneEntry + oneEntry / 2);
        const MarkupParseResult zero = parses.parseMarkup(paragraph(0));
        parses.parseMarkup(paragraph(1));
        parses.parseMarkup(paragraph(2));
        QCOMPARE(parses.size(), 3);
        parses.parseMarkup(paragraph(0)); // now used last; 1 is the oldest
        parses.parseMarkup(paragraph(3));
        QCOMPARE(parses.size(), 3);
        QVERIFY(parses.contains(paragraph(0)));
        QVERIFY(!parses.contains(paragraph(1)));
        QVERIFY(parses.contains(paragraph(2)));
        QVERIFY(parses.contains(paragraph(3)));
        QVERIFY(parses.heldBytes() <= parses.budget());

        for (int n = 4; n < 40; ++n)
            parses.parseMarkup(paragraph(n));
        QVERIFY(!parses.contains(paragraph(0)));
        QVERIFY(parses.heldBytes() <= parses.budget());
        const MarkupParseResult again = parses.parseMarkup(paragraph(0));
        QCOMPARE(again.text(), zero.text());
    }

    // A result larger than the whole budget is still handed out and kept until the next one.
    void resultLargerThanTheBudget()
    {
        const CachedMarkdownParser parses(QUrl(), 64);
        const QString markdown = QStringLiteral("A paragraph that holds more than the budget.");
        QVERIFY(parses.parseMarkup(markdown).isValid());
        QVERIFY(parses.contains(markdown));
        parses.parseMarkup(QStringLiteral("Another one."));
        QVERIFY(!parses.contains(markdown));
        QCOMPARE(parses.size(), 1);
    }

    void keepOnlyForgetsTheRest()
    {
        CachedMarkdownParser parses { QUrl() };
        parses.parseMarkup(QStringLiteral("one"));
        parses.parseMarkup(QStringLiteral("two"));
        const qsizetype both = parses.heldBytes();
        parses.keepOnly({ QStringLiteral("two"), QStringLiteral("three") });
        QCOMPARE(parses.size(), 1);
        QVERIFY(parses.contains(QStringLiteral("two")));
        QVERIFY(parses.heldBytes() > 0 && parses.heldBytes() < both);
        // The order of use survives the pruning.
        parses.parseMarkup(QStringLiteral("four"));
        QCOMPARE(parses.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestCachedMarkdownParser)
#include "tst_cachedmarkdownparser.moc"
