/*
 * Checks when StructuredTextView parses its Markdown, using a parser that counts its calls. The
 * view does not parse on construction. It parses once on the first show, again only when
 * setMarkdown hands over different text, and, while hidden, not until the next show. The tests
 * also check that changing the parser or base URL alone parses nothing, that a failed or absent
 * parser gives an empty text and zero height, and that heightForWidth grows as the width shrinks.
 * Each test keeps its parser in a shared_ptr so it can read the count after handing the parser to
 * the view.
 */
#include "StructuredTextView.h"

#include <QtTest>

using namespace Quillmox;

namespace {

// A parser that counts its calls and turns Markdown into one plain paragraph, or fails on
// request: enough to watch when the view parses, whatever the Markdown parser makes of a text.
class CountingParser : public MarkupParser {
public:
    explicit CountingParser(bool fail = false) : m_fail(fail) { }
    MarkupParseResult parseMarkup(const QString &markdown) const override
    {
        ++calls;
        if (m_fail)
            return MarkupParseResult::failure(QStringLiteral("refused"));
        return MarkupParseResult::success(AttributedText::fromPlainText(markdown));
    }
    // Mutable because parseMarkup is const; failed parses are counted too, since the count is
    // raised before the failure check.
    mutable int calls = 0;

private:
    bool m_fail;
};

} // namespace

class TestViewLifecycle : public QObject {
    Q_OBJECT

private slots:
    void parsesWhenFirstShownAndWhenTheMarkdownChanges()
    {
        auto parser = std::make_shared<CountingParser>();
        StructuredTextView view(QStringLiteral("one"), parser);
        view.resize(300, 100);
        QCOMPARE(parser->calls, 0);
        QVERIFY(view.attributedText().isEmpty());

        view.show();
        QCOMPARE(parser->calls, 1);
        QCOMPARE(view.attributedText().text(), QStringLiteral("one"));

        view.hide();
        view.show();
        QCOMPARE(parser->calls, 1); // shown again, same Markdown: no parse

        // The same text as before parses nothing; different text parses at once because the view
        // is visible.
        view.setMarkdown(QStringLiteral("one"));
        QCOMPARE(parser->calls, 1);
        view.setMarkdown(QStringLiteral("two"));
        QCOMPARE(parser->calls, 2);
        QCOMPARE(view.attributedText().text(), QStringLiteral("two"));
    }

    void anotherParserDoesNotParse()
    {
        auto first = std::make_shared<CountingParser>();
        auto second = std::make_shared<CountingParser>();
        StructuredTextView view(QStringLiteral("text"), first);
        view.show();
        view.setParser(second);
        view.setBaseUrl(QUrl(QStringLiteral("file:///tmp/x.md")));
        // Handing over the same parser twice, with a new base URL in between, makes neither parser
        // run.
        view.setParser(second);
        QCOMPARE(first->calls, 1);
        QCOMPARE(second->calls, 0);
        // The next change of Markdown goes through the parser handed over last.
        view.setMarkdown(QStringLiteral("more"));
        QCOMPARE(second->calls, 1);
        QCOMPARE(first->calls, 1);
    }

    void hiddenViewParsesOnTheNextShow()
    {
        auto parser = std::make_shared<CountingParser>();
        StructuredTextView view(QStringLiteral("a"), parser);
        view.show();
        view.hide();
        // Set while hidden: the count stays at 1 until the view is shown again.
        view.setMarkdown(QStringLiteral("b"));
        QCOMPARE(parser->calls, 1);
        view.show();
        QCOMPARE(parser->calls, 2);
        QCOMPARE(view.attributedText().text(), QStringLiteral("b"));
    }

    void failedParseShowsNothing()
    {
        auto good = std::make_shared<CountingParser>();
        StructuredTextView view(QStringLiteral("visible text"), good);
        view.resize(300, 100);
        view.show();
        QVERIFY(view.heightForWidth(300) > 0);

        // This parser fails on every call; the new text makes it parse once, and its message
        // becomes the view's error.
        view.setParser(std::make_shared<CountingParser>(true));
        view.setMarkdown(QStringLiteral("rejected text"));
        QVERIFY(view.attributedText().isEmpty());
        QCOMPARE(view.heightForWidth(300), 0);
        QVERIFY(view.blockRects().isEmpty());
        QCOMPARE(view.errorMessage(), QStringLiteral("refused"));

        // With a null parser, showing the view still yields a height of 0.
        StructuredTextView noParser(QStringLiteral("text"), std::shared_ptr<const MarkupParser>());
        noParser.show();
        QCOMPARE(noParser.heightForWidth(300), 0);
    }

    void heightFollowsWidth()
    {
        auto parser = std::make_shared<CountingParser>();
        QString words;
        for (int i = 0; i < 200; ++i)
            words += QStringLiteral("word ");
        StructuredTextView view(words, parser);
        view.show();
        QVERIFY(view.hasHeightForWidth());
        const int narrow = view.heightForWidth(200);
        const int wide = view.heightForWidth(800);
        QVERIFY(narrow > wide);
        QVERIFY(wide > 0);
        // Asked again at 200, the height comes out the same as the first time.
        QCOMPARE(view.heightForWidth(200), narrow);
    }
};

QTEST_MAIN(TestViewLifecycle)
#include "tst_viewlifecycle.moc"
