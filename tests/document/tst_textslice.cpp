/*
 * Tests TextSlice, a view over a source QString that can leave stretches out and write an LF in
 * their place. The whole-text test checks that the slice hands back the very string it was made
 * from. A randomized test builds slices from random edits and compares them, and every cut made by
 * mid(), against a string spelt out by hand. A data-driven test checks that withLfBreaks writes
 * line breaks as LF, and that the slice stays contiguous only when nothing had to be rewritten.
 */
#include "Lines.h"
#include "TextSlice.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace Quillmox;

namespace {

// The slice's characters spelt out from its source and edits.
QString spelt(const QString &source, int start, int end, const QVector<TextSlice::Edit> &edits)
{
    // Each edit drops source[edit.start, edit.end) and, when lineFeed is set, writes one LF in its
    // place; edits must come in order without overlapping. For source "a\r\nb", range 0 to 4 and
    // one edit {1, 3, true}, the result is "a" + "\n" + "b".
    QString text;
    int at = start;
    for (const TextSlice::Edit &edit : edits) {
        text += source.mid(at, edit.start - at);
        if (edit.lineFeed)
            text += QLatin1Char('\n');
        at = edit.end;
    }
    return text + source.mid(at, end - at);
}

} // namespace

class TestTextSlice : public QObject {
    Q_OBJECT

private slots:
    void wholeTextIsShared()
    {
        const QString text = QStringLiteral("# Title\n\nSome text.");
        const TextSlice slice(text);
        QVERIFY(slice.isContiguous());
        QCOMPARE(slice.size(), text.size());
        // Comparing data pointers rather than text shows that a slice over a whole string gives
        // back that string's own buffer.
        QCOMPARE(slice.toString().constData(), text.constData());
        QCOMPARE(slice.contiguousView().data(), text.constData());
        QVERIFY(slice == text);
        // A default-made slice is empty, and so is its string.
        QVERIFY(TextSlice().isEmpty());
        QCOMPARE(TextSlice().toString(), QString());
    }

    // Cutting a slice anywhere, through left-out stretches and written LFs, gives the characters
    // there, from the same source.
    void midCutsTheCharacters()
    {
        // A fixed seed makes all 2000 rounds repeat exactly, so a failing round can be rerun.
        QRandomGenerator random(15);
        // The pieces include CR LF, a lone CR, U+2028 and markup, so random edits also fall inside
        // multi-unit breaks.
        const QStringList pieces { QStringLiteral("a"), QStringLiteral("bc"), QStringLiteral("\n"),
            QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("<a name=x></a>"),
            QString(QChar(0x2028)) };
        for (int round = 0; round < 2000; ++round) {
            QString source;
            for (int n = int(random.bounded(30)); n > 0; --n)
                source += pieces[int(random.bounded(pieces.size()))];
            const int start = int(random.bounded(source.size() + 1));
            // end lies between start and the source size, so empty slices and slices that reach
            // the end both occur.
            const int end = start + int(random.bounded(source.size() - start + 1));
            QVector<TextSlice::Edit> edits;
            for (int at = start; at < end;) {
                const int length = int(random.bounded(1, 4));
                // An edit is 1 to 3 units long and is made at about one spot in three; one that
                // would pass end is not made.
                if (at + length <= end && random.bounded(3) == 0) {
                    edits.append({ at, at + length, random.bounded(2) == 0 });
                    // Skipping 0 to 2 more units after an edit keeps edits in order and never
                    // overlapping, though they may touch.
                    at += length + int(random.bounded(3));
                } else {
                    ++at;
                }
            }
            const TextSlice slice(source, start, end, edits);
            const QString text = spelt(source, start, end, edits);
            QCOMPARE(slice.toString(), text);
            QCOMPARE(slice.size(), text.size());
            QVERIFY(slice == text);
            QVERIFY(slice == TextSlice(text));
            for (int cut = 0; cut < 8; ++cut) {
                // Both position and length run from -1 to size, so cuts start before the text, run
                // past it, or take the rest.
                const int position = int(random.bounded(text.size() + 2)) - 1;
                const int length = int(random.bounded(text.size() + 2)) - 1;
                const TextSlice part = slice.mid(position, length);
                // The expected text clamps position to [0, size] and treats a negative length as
                // the rest. For text "abc", position -1 and length 2 give from 0 and "ab".
                const int from = qBound(0, position, int(text.size()));
                const QString expected
                    = text.mid(from, length < 0 ? -1 : qMin(length, int(text.size()) - from));
                QCOMPARE(part.toString(), expected);
                QCOMPARE(part.size(), expected.size());
                // Every cut must still refer to the slice's source buffer.
                QCOMPARE(part.source().constData(), source.constData());
            }
        }
    }

    void lineBreaksWrittenAsLf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("contiguous");

        QTest::newRow("LF only") << QStringLiteral("a\nb\n\nc") << true;
        // Any break other than LF must be rewritten, so the slice can no longer be one stretch of
        // its source.
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r\n") << false;
        QTest::newRow("every kind") << QString::fromUtf8("a\rb\vc\fd\xc2\x85"
                                                         "e\xe2\x80\xa8"
                                                         "f\xe2\x80\xa9g\n\rh")
                                    << false;
        QTest::newRow("no break") << QStringLiteral("abc") << true;
    }

    void lineBreaksWrittenAsLf()
    {
        QFETCH(QString, text);
        QFETCH(bool, contiguous);

        // The "xx" and "yy" padding shows that only the range [2, size - 2) is read.
        const QString source = QStringLiteral("xx") + text + QStringLiteral("yy");
        const TextSlice slice = TextSlice::withLfBreaks(source, 2, int(source.size()) - 2);
        QCOMPARE(slice.toString(), withLfBreaks(text));
        // A slice is contiguous only when the text already used LF alone or had no break at all.
        QCOMPARE(slice.isContiguous(), contiguous);
    }
};

QTEST_GUILESS_MAIN(TestTextSlice)
#include "tst_textslice.moc"
