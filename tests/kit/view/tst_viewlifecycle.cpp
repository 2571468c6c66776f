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
    mutable int calls = 0;

private:
    bool m_fail;
};

// Counts the events of one type that reach the objects it filters.
class EventCounter : public QObject {
public:
    EventCounter(QEvent::Type type, int *count) : m_type(type), m_count(count) { }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++*m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int *m_count;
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
        view.setMarkdown(QStringLiteral("b"));
        QCOMPARE(parser->calls, 1);
        view.show();
        QCOMPARE(parser->calls, 2);
        QCOMPARE(view.attributedText().text(), QStringLiteral("b"));
    }

    void hiddenViewParsesWhenAsked()
    {
        auto parser = std::make_shared<CountingParser>();
        StructuredTextView view(QStringLiteral("a"), parser);
        QSignalSpy parsed(&view, &StructuredTextView::parsed);
        QCOMPARE(view.heightForWidth(300), 0); // not parsed: nothing to measure
        view.ensureParsed();
        QCOMPARE(parser->calls, 1);
        QCOMPARE(parsed.count(), 1);
        QVERIFY(view.isParsed());
        QVERIFY(!view.isVisible());
        QVERIFY(view.heightForWidth(300) > 0);
        view.ensureParsed(); // parsed already: nothing to do
        view.show();
        QCOMPARE(parser->calls, 1);
        view.hide();
        view.setMarkdown(QStringLiteral("b"));
        QCOMPARE(parser->calls, 1);
        view.ensureParsed();
        QCOMPARE(parser->calls, 2);
        QCOMPARE(parsed.count(), 2);
        QCOMPARE(view.attributedText().text(), QStringLiteral("b"));
    }

    void longTextInSightPaintsBeforeTheRestIsLaidOut()
    {
        // Every kind of top-level block, over and over: far more than a screen.
        QString markdown;
        for (int i = 0; i < 300; ++i)
            markdown += QStringLiteral(
                "## Part %1\n\nSome words in a paragraph that wraps once or twice in a narrow "
                "column, with *emphasis* and `code`.\n\n- one\n- two\n\n> quoted\n\n"
                "| a | b |\n|---|---|\n| %1 | x |\n\n```\ncode %1\n```\n\n")
                            .arg(i);

        StructuredTextView reference(markdown, QUrl());
        reference.resize(500, 100);
        reference.ensureParsed();
        const int exact = reference.heightForWidth(500);
        const QVector<QRectF> rects = reference.blockRects();

        QWidget window;
        window.resize(500, 400);
        StructuredTextView view(markdown, QUrl(), &window);
        view.setGeometry(0, 0, 500, 400);
        int layoutRequests = 0;
        EventCounter counter(QEvent::LayoutRequest, &layoutRequests);
        window.installEventFilter(&counter);
        window.show();
        QVERIFY(view.isParsed());
        view.heightForWidth(500);
        QVERIFY(!view.isFullyLaidOut());
        view.resize(500, view.heightForWidth(500));
        QVERIFY(!view.isFullyLaidOut());
        layoutRequests = 0;
        QTRY_VERIFY(view.isFullyLaidOut());
        // Then it asks to be measured again, and the answer is exact.
        QTRY_VERIFY(layoutRequests > 0);
        QCOMPARE(view.heightForWidth(500), exact);
        QCOMPARE(view.blockRects(), rects);
    }

    void viewOutOfSightLaysOutWhole()
    {
        QString markdown;
        for (int i = 0; i < 2000; ++i)
            markdown += QStringLiteral("Paragraph %1 of a long text.\n\n").arg(i);
        QWidget window;
        window.resize(500, 400);
        // Shown, but left of its parent, where nothing of it is painted: it only measures.
        StructuredTextView measuring(markdown, QUrl(), &window);
        measuring.setGeometry(-600, 0, 500, 1);
        window.show();
        QVERIFY(measuring.isVisible());
        const int height = measuring.heightForWidth(500);
        QVERIFY(measuring.isFullyLaidOut());
        StructuredTextView hidden(markdown, QUrl());
        hidden.ensureParsed();
        QCOMPARE(height, hidden.heightForWidth(500));
    }

    void failedParseShowsNothing()
    {
        auto good = std::make_shared<CountingParser>();
        StructuredTextView view(QStringLiteral("visible text"), good);
        view.resize(300, 100);
        view.show();
        QVERIFY(view.heightForWidth(300) > 0);

        view.setParser(std::make_shared<CountingParser>(true));
        view.setMarkdown(QStringLiteral("rejected text"));
        QVERIFY(view.attributedText().isEmpty());
        QCOMPARE(view.heightForWidth(300), 0);
        QVERIFY(view.blockRects().isEmpty());
        QCOMPARE(view.errorMessage(), QStringLiteral("refused"));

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
        QCOMPARE(view.heightForWidth(200), narrow);
    }
};

QTEST_MAIN(TestViewLifecycle)
#include "tst_viewlifecycle.moc"
