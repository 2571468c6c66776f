/*
 * Tests which characters splitLines treats as breaks (LF, CR, CR LF as one break, VT, FF, NEL, LS
 * and PS, but not tab) and that joinLines writes every break as LF. A text with n breaks gives n +
 * 1 lines, so empty text is one empty line and a trailing break adds a final empty line.
 */
#include "Lines.h"

#include <QtTest>

using namespace Quillmox;

class TestLines : public QObject {
    Q_OBJECT

private slots:
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");

        // Converts UTF-8 literals into the QStringList shape that splitLines returns.
        const auto l = [](std::initializer_list<const char *> items) {
            QStringList out;
            for (const char *item : items)
                out << QString::fromUtf8(item);
            return out;
        };
        QTest::newRow("empty text is one empty line") << QString() << l({ "" });
        QTest::newRow("LF") << QStringLiteral("a\nb") << l({ "a", "b" });
        QTest::newRow("CR LF is one break") << QStringLiteral("a\r\nb") << l({ "a", "b" });
        QTest::newRow("CR alone") << QStringLiteral("a\rb") << l({ "a", "b" });
        // Only CR followed by LF pairs up; LF followed by CR is two separate breaks with an empty
        // line between them.
        QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << l({ "a", "", "b" });
        QTest::newRow("trailing LF") << QStringLiteral("a\n") << l({ "a", "" });
        QTest::newRow("lone LF") << QStringLiteral("\n") << l({ "", "" });
        QTest::newRow("blank line") << QStringLiteral("a\n\nb") << l({ "a", "", "b" });
        QTest::newRow("VT") << QStringLiteral("a\vb") << l({ "a", "b" });
        QTest::newRow("FF") << QStringLiteral("a\fb") << l({ "a", "b" });
        QTest::newRow("NEL") << QString::fromUtf8("a\u0085b") << l({ "a", "b" });
        QTest::newRow("LS") << QString::fromUtf8("a\u2028b") << l({ "a", "b" });
        QTest::newRow("PS") << QString::fromUtf8("a\u2029b") << l({ "a", "b" });
        QTest::newRow("tab is no break") << QStringLiteral("a\tb") << l({ "a\tb" });
    }

    void split()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(splitLines(text), lines);
    }

    void joinWritesEveryBreakAsLF()
    {
        // Split then join normalises mixed breaks: CR LF and CR each come back as one LF.
        QCOMPARE(joinLines(splitLines(QStringLiteral("a\r\nb\rc"))), QStringLiteral("a\nb\nc"));
        QCOMPARE(joinLines({}), QString());
    }
};

QTEST_GUILESS_MAIN(TestLines)
#include "tst_lines.moc"
