// A click on a link in the window: what handleOpenURL answers, what it opens, and where it
// scrolls.

#include "ContentView.h"
#include "ReadingColumn.h"
#include "WindowTestSupport.h"

#include <QDesktopServices>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTest>

using namespace Quillmox;

// Registers the result enum so that it can be a data column.
Q_DECLARE_METATYPE(Quillmox::OpenUrlResult)

namespace {

// Relative links in the rows resolve against this file's folder, /docs.
const QUrl fileURL = QUrl::fromLocalFile(QStringLiteral("/docs/guide.md"));

// Puts 60 parts before the Setup and Intro headings and 60 after them, so every target lies below
// the first screen and a scroll shows as a non-zero scroll bar value.
QString document()
{
    QString text = QStringLiteral("Before the headings.\n\n");
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("## Part %1\n\nText of part %1.\n\n").arg(i);
    // The Setup heading carries an explicit anchor whose name contains a literal %20.
    text += QStringLiteral("## <a name=\"config%20file\"></a>Setup\n\nText.\n\n");
    text += QStringLiteral("## Intro\n\nText.\n\n");
    for (int i = 60; i < 120; ++i)
        text += QStringLiteral("## Part %1\n\nText of part %1.\n\n").arg(i);
    return text;
}

} // namespace

/// Takes the place of the desktop's file opener.
class OpenedFiles : public QObject {
    Q_OBJECT

public:
    // Every file URL handed to the desktop opener, in order.
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

class LinksTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void handleOpenURL_data();
    void handleOpenURL();

private:
    Test::IsolatedSettings m_settings;
    OpenedFiles m_opened;
};

void LinksTest::initTestCase()
{
    // Routes file URLs given to QDesktopServices to m_opened.open, so OpenFile outcomes are
    // recorded instead of starting a program. The handler stays set for all rows.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
}

void LinksTest::cleanupTestCase()
{
    // Restores the default handling of file URLs once every row has run.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void LinksTest::handleOpenURL_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<OpenUrlResult>("result");
    QTest::addColumn<QString>("scrollTarget"); // the id scrolled to; empty: no scroll
    QTest::addColumn<QUrl>("opened"); // the file opened; empty: none

    const auto u = [](const char *text) { return QUrl(QString::fromUtf8(text)); };
    const QUrl none;
    const QString noScroll;
    using R = OpenUrlResult;
    // The fragment matches the anchor part-30 of the heading Part 30.
    QTest::newRow("fragment only") << u("#part-30") << R::Handled << "part-30" << none;
    // The match ignores case and scrolls to the stored id.
    QTest::newRow("fragment only, another letter case")
        << u("#PART-30") << R::Handled << "part-30" << none;
    // A fragment naming no anchor is still Handled; the scroll bar stays at 0 and nothing is
    // opened.
    QTest::newRow("fragment naming no anchor: handled, nothing moves")
        << u("#nowhere") << R::Handled << noScroll << none;
    // A bare # is not handled here and goes to the system.
    QTest::newRow("empty fragment") << u("#") << R::SystemAction << noScroll << none;
    QTest::newRow("own file by name") << u("guide.md#intro") << R::Handled << "intro" << none;
    // ./sub/../../docs/guide.md is normalised to /docs/guide.md, this same file.
    QTest::newRow("own file by a path leading back")
        << u("./sub/../../docs/guide.md#intro") << R::Handled << "intro" << none;
    QTest::newRow("own file resolved against the base URL")
        << fileURL.resolved(u("#part-90")) << R::Handled << "part-90" << none;
    // GUIDE.md names another file; it is handled by opening that file through the handler, with no
    // scroll.
    QTest::newRow("own file in another letter case opens it")
        << u("GUIDE.md#intro") << R::Handled << noScroll
        << QUrl::fromLocalFile(QStringLiteral("/docs/GUIDE.md"));
    QTest::newRow("other file, fragment dropped")
        << u("other.md#setup") << R::Handled << noScroll
        << QUrl::fromLocalFile(QStringLiteral("/docs/other.md"));
    QTest::newRow("web") << u("https://example.org/#part-30") << R::SystemAction << noScroll
                         << none;
    QTest::newRow("web without fragment")
        << u("https://example.org/") << R::SystemAction << noScroll << none;
    QTest::newRow("mailto") << u("mailto:someone@example.org") << R::SystemAction << noScroll
                            << none;
    // A relative file without a fragment goes to the system and never reaches the file handler.
    QTest::newRow("file without fragment") << u("notes.md") << R::SystemAction << noScroll << none;
    // The link's fragment decodes once to config%20file, and the anchor lookup decodes it again to
    // the Setup heading's "config file".
    QTest::newRow("percent-encoded, decoded twice to an explicit id")
        << u("#config%2520file") << R::Handled << "config file" << none;
}

void LinksTest::handleOpenURL()
{
    QFETCH(QUrl, url);
    QFETCH(OpenUrlResult, result);
    QFETCH(QString, scrollTarget);
    QFETCH(QUrl, opened);

    ContentView view { MarkdownDocument(document()), fileURL };
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ReadingColumn *column = view.readingColumn();
    // Clears URLs from earlier rows, because m_opened outlives each row.
    m_opened.urls.clear();

    QCOMPARE(view.handleOpenURL(url), result);
    // Waits for the animated scroll to stop before reading the final scroll bar value.
    QTRY_COMPARE(column->scrollAnimation()->state(), QAbstractAnimation::Stopped);
    const int scroll = column->verticalScrollBar()->value();
    // With no expected target, the view must still be at the top.
    if (scrollTarget.isEmpty())
        QCOMPARE(scroll, 0);
    else
        QCOMPARE(qreal(scroll), column->scrollTargetRect(scrollTarget).top());
    // At most one file is opened, and it must be exactly the expected one.
    QCOMPARE(m_opened.urls, opened.isEmpty() ? QList<QUrl>() : QList<QUrl> { opened });
}

QTEST_MAIN(LinksTest)
#include "tst_links.moc"
