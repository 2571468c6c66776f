// Where find and links leave the document: after every kind of step the current hit is drawn
// inside the viewport below the find bar, in a section thousands of lines long (prose and a code
// block) and with a local image above the target that arrives after the scroll began; a step
// from the menu and an anchor link put their target at the top below the bar.

#include "FindTestWindow.h"
#include "WindowTestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWheelEvent>

using namespace Quillmox;
using namespace Quillmox::Test;

namespace {

/// One section of 1500 lines with a needle at lines 200, 700 and 1300, and one in a code block
/// between them (its line long enough to scroll sideways), then a short section.
QString longSection()
{
    QString text = QStringLiteral("# Manual\n\n");
    for (int line = 0; line < 1500; ++line) {
        if (line == 900) {
            text += QStringLiteral("```text\n");
            for (int i = 0; i < 40; ++i)
                text += QStringLiteral("code line %1\n").arg(i);
            text += QString(300, QLatin1Char('x')) + QStringLiteral(" needle at the far end\n");
            text += QStringLiteral("```\n\n");
        }
        if (line == 200 || line == 700 || line == 1300)
            text += QStringLiteral("Line %1 holds the needle.\n\n").arg(line);
        else
            text
                += QStringLiteral("Line %1 of the manual, with a few words to read.\n\n").arg(line);
    }
    text += QStringLiteral("# Appendix\n\nThe last needle.\n");
    return text;
}

/// A section with a tall local image, then the target sections, then a long tail.
QString imageDocument()
{
    QString text;
    const QString filler = QStringLiteral(
        "Filler text that wraps over a line or two in the reading column, so that the "
        "sections are tall enough to scroll between.\n\n");
    text += QStringLiteral("# Intro\n\n");
    for (int i = 0; i < 12; ++i)
        text += filler;
    text += QStringLiteral("# Pictures\n\n![A tall picture](tall.png)\n\n");
    text += QStringLiteral("# Target\n\nThe first needle.\n\n");
    for (int i = 0; i < 4; ++i)
        text += filler;
    text += QStringLiteral("# After\n\nThe second needle.\n\n");
    for (int i = 0; i < 40; ++i)
        text += filler;
    return text;
}

/// A PNG 400 × 1200 in the folder, for the image document.
bool writeTallImage(const QString &folder)
{
    QImage image(400, 1200, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    return image.save(QDir(folder).filePath(QStringLiteral("tall.png")));
}

/// Whether the current hit is drawn wholly inside the viewport below the find bar.
bool hitBelowTheBar(const Window &w)
{
    const std::optional<QRectF> hit = drawnCurrentHit(w);
    return hit && hit->top() >= w.barBottom() && hit->bottom() <= w.column->viewport()->height();
}

/// One kind of step, as the reader takes it.
void step(const Window &w, const QString &how)
{
    if (how == QLatin1String("Return"))
        QTest::keyClick(w.field(), Qt::Key_Return);
    else if (how == QLatin1String("Shift+Return"))
        QTest::keyClick(w.field(), Qt::Key_Return, Qt::ShiftModifier);
    else if (how == QLatin1String("Down"))
        QTest::keyClick(w.field(), Qt::Key_Down);
    else if (how == QLatin1String("Up"))
        QTest::keyClick(w.field(), Qt::Key_Up);
    else if (how == QLatin1String("Ctrl+G"))
        QTest::keyClick(w.field(), Qt::Key_G, Qt::ControlModifier);
    else if (how == QLatin1String("Ctrl+Shift+G"))
        QTest::keyClick(w.field(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
}

} // namespace

class FindScrollTest : public QObject {
    Q_OBJECT

private slots:
    void longSectionSteps_data();
    void longSectionSteps();
    void localImageAboveTheTarget_data();
    void localImageAboveTheTarget();
    void menuStepAndLinkLandBelowTheBar();
    void readerScrollLetsTheTargetGo();

private:
    Test::IsolatedSettings m_settings;
};

void FindScrollTest::longSectionSteps_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    // Hits: 0, 1 (line 700), 2 (the code block's far end), 3 (line 1300), 4 (the appendix).
    QTest::newRow("typing") << QString() << qint64(0) << qint64(0);
    QTest::newRow("Return") << QStringLiteral("Return") << qint64(0) << qint64(1);
    QTest::newRow("Return into the code block")
        << QStringLiteral("Return") << qint64(1) << qint64(2);
    QTest::newRow("Shift+Return") << QStringLiteral("Shift+Return") << qint64(3) << qint64(2);
    QTest::newRow("Down") << QStringLiteral("Down") << qint64(2) << qint64(3);
    QTest::newRow("Up wraps") << QStringLiteral("Up") << qint64(0) << qint64(4);
    QTest::newRow("Ctrl+G") << QStringLiteral("Ctrl+G") << qint64(0) << qint64(1);
    QTest::newRow("Ctrl+G into the code block")
        << QStringLiteral("Ctrl+G") << qint64(1) << qint64(2);
    QTest::newRow("Ctrl+Shift+G") << QStringLiteral("Ctrl+Shift+G") << qint64(4) << qint64(3);
}

void FindScrollTest::longSectionSteps()
{
    QFETCH(QString, how);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    Window w(longSection());
    QVERIFY(w.ready());
    w.find(QStringLiteral("needle"));
    QCOMPARE(w.findSession().matchLocations().size(), 5);
    if (!how.isEmpty()) {
        w.view->setCurrentMatchIndex(from);
        step(w, how);
    }
    QCOMPARE(w.findSession().currentMatchIndex(), to);
    QVERIFY(w.scrollSettled());
    // The hits lie pages below the section's heading: whatever the step, the hit shows.
    QTRY_VERIFY(hitBelowTheBar(w));
}

void FindScrollTest::localImageAboveTheTarget_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("first step, typing") << QString();
    QTest::newRow("Return") << QStringLiteral("Return");
    QTest::newRow("Ctrl+G") << QStringLiteral("Ctrl+G");
    QTest::newRow("link") << QStringLiteral("link");
}

void FindScrollTest::localImageAboveTheTarget()
{
    QFETCH(QString, how);
    QTemporaryDir folder;
    QVERIFY(writeTallImage(folder.path()));
    Window w(imageDocument(),
        QUrl::fromLocalFile(QDir(folder.path()).filePath(QStringLiteral("notes.md"))));
    QVERIFY(w.ready());
    // The picture is out of sight, and not loaded, when the reader starts.
    QTest::keyClick(w.window.get(), Qt::Key_F, Qt::ControlModifier);
    if (how == QLatin1String("link")) {
        // With the bar open, a link to the target's heading puts it at the top below the bar,
        // the picture above it arriving after the scroll began.
        w.view->handleOpenURL(QUrl(QStringLiteral("#target")));
        QVERIFY(w.scrollSettled());
        QTRY_COMPARE(
            int(w.column->scrollTargetRect(QStringLiteral("target")).top()) - w.scrollValue(),
            int(w.column->obscuredTop()));
        QVERIFY(w.column->obscuredTop() >= w.barBottom());
        return;
    }
    if (how.isEmpty()) {
        QTest::keyClicks(w.field(), QStringLiteral("first needle"));
        QCOMPARE(w.counter(), QStringLiteral("1 of 1"));
    } else {
        QTest::keyClicks(w.field(), QStringLiteral("needle"));
        QCOMPARE(w.counter(), QStringLiteral("1 of 2"));
        w.column->verticalScrollBar()->setValue(0);
        w.view->setCurrentMatchIndex(1);
        step(w, how);
        QCOMPARE(w.counter(), QStringLiteral("1 of 2"));
    }
    QVERIFY(w.scrollSettled());
    // The picture has arrived and pushed everything below it down; the hit still shows.
    QTRY_VERIFY(w.column->sectionContentRect(1).height() > 1000);
    QTRY_VERIFY(hitBelowTheBar(w));
}

void FindScrollTest::menuStepAndLinkLandBelowTheBar()
{
    QString text;
    for (int part = 0; part < 20; ++part) {
        text += QStringLiteral("## Part %1\n\nA paragraph with a needle in part %1.\n\n").arg(part);
        for (int i = 0; i < 6; ++i)
            text += QStringLiteral("Some more text in part %1, line %2.\n\n").arg(part).arg(i);
    }
    Window w(text);
    QVERIFY(w.ready());

    // Without the bar a link puts its heading at the very top.
    w.view->handleOpenURL(QUrl(QStringLiteral("#part-6")));
    QVERIFY(w.scrollSettled());
    QCOMPARE(w.column->scrollTargetRect(QStringLiteral("part-6")).top(), qreal(w.scrollValue()));

    // With it, below the bar: the heading's marker, and the heading, are not under it.
    w.find(QStringLiteral("needle"));
    const int barBottom = w.barBottom();
    QVERIFY(barBottom > 40);
    QVERIFY(w.column->obscuredTop() >= barBottom);
    w.view->setCurrentMatchIndex(9);
    QTest::keyClick(w.field(), Qt::Key_G, Qt::ControlModifier);
    QVERIFY(w.scrollSettled());
    const qreal markerTop = w.column->scrollTargetRect(QStringLiteral("part-10")).top();
    QCOMPARE(markerTop - w.scrollValue(), w.column->obscuredTop());
    QVERIFY(hitBelowTheBar(w));

    w.view->handleOpenURL(QUrl(QStringLiteral("#part-3")));
    QVERIFY(w.scrollSettled());
    QCOMPARE(w.column->scrollTargetRect(QStringLiteral("part-3")).top() - w.scrollValue(),
        w.column->obscuredTop());
}

void FindScrollTest::readerScrollLetsTheTargetGo()
{
    Window w(longSection());
    QVERIFY(w.ready());
    w.find(QStringLiteral("needle"));
    QVERIFY(w.scrollSettled());
    QVERIFY(w.column->hasPinnedTarget());
    // The wheel belongs to the reader: the target no longer holds the document in place.
    const QPoint centre = w.column->viewport()->rect().center();
    QWheelEvent wheel(centre, w.column->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    const int before = w.scrollValue();
    QApplication::sendEvent(w.column->viewport(), &wheel);
    QVERIFY(!w.column->hasPinnedTarget());
    QVERIFY(w.scrollValue() > before);
    // A new step pins its own hit.
    QTest::keyClick(w.field(), Qt::Key_Return);
    QVERIFY(w.column->hasPinnedTarget());
    QVERIFY(w.scrollSettled());
    QTRY_VERIFY(hitBelowTheBar(w));
}

QTEST_MAIN(FindScrollTest)
#include "tst_findscroll.moc"
