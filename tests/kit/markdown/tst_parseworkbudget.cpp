/*
 * Checks the step estimate and limits that ParseWorkBudget computes from raw Markdown bytes.
 * Inputs that make cmark-gfm rescan must grow faster than their size, while closed constructs,
 * blank-line-separated paragraphs and the golden documents must stay within a few steps per byte.
 * The test also checks that the refusal depends only on the input bytes, and that every limit
 * grows with input size.
 */
#include "ParseWorkBudget.h"

#include <QFile>
#include <QtTest>

using namespace Quillmox;

namespace {

// The largest quint64 is passed as the third argument.
quint64 steps(const QByteArray &input)
{
    return ParseWorkBudget::estimateScanSteps(input.constData(), size_t(input.size()), ~quint64(0));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened yields an empty array instead of failing the test here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ParseWorkBudgetTest : public QObject {
    Q_OBJECT

private slots:
    // The scans cmark-gfm repeats grow with the square of the input; the estimate must too, so
    // that a larger input of the same kind is refused rather than read for minutes.
    void repeatedScansGrowSuperlinearly_data()
    {
        QTest::addColumn<QByteArray>("unit");
        // The prefix is prepended once, ahead of the repeated unit. The table case uses it for the
        // header and delimiter rows, so the repeated pipes form one long row.
        QTest::addColumn<QByteArray>("prefix");

        QTest::newRow("links after unclosed image openers") << QByteArray("![[]()") << QByteArray();
        QTest::newRow("unclosed declarations") << QByteArray("x <!A ") << QByteArray();
        QTest::newRow("unclosed processing instructions") << QByteArray("x <?a ") << QByteArray();
        QTest::newRow("unclosed CDATA sections") << QByteArray("x <![CDATA[ ") << QByteArray();
        QTest::newRow("one run of e-mail text") << QByteArray("a@b.") << QByteArray();
        QTest::newRow("a table row of many cells")
            << QByteArray("|") << QByteArray("|a|b|\n|-|-|\n");
        QTest::newRow("delimiter rows under a growing paragraph")
            << QByteArray("|a|\n|-|-|\n") << QByteArray();
    }

    void repeatedScansGrowSuperlinearly()
    {
        QFETCH(QByteArray, unit);
        QFETCH(QByteArray, prefix);
        // The large input is four times the small one. Linear growth gives about 4x and quadratic
        // about 16x, so 12x leaves room for the prefix and constant terms.
        const quint64 small = steps(prefix + unit.repeated(250));
        const quint64 large = steps(prefix + unit.repeated(1000));
        // Requiring small > 0 stops two zero estimates from passing the comparison.
        QVERIFY2(small > 0 && large >= 12 * small,
            qPrintable(QStringLiteral("%1 then %2").arg(small).arg(large)));
    }

    // Closed constructs, separate words and ordinary tables cost next to nothing, however many.
    void ordinaryTextScansLinearly_data()
    {
        QTest::addColumn<QByteArray>("unit");

        QTest::newRow("images and links") << QByteArray("![a](b.png) [c](d) ");
        QTest::newRow("images in links") << QByteArray("[![a b](c.svg)](d) ");
        QTest::newRow("closed declarations") << QByteArray("x <!A b> ");
        QTest::newRow("closed processing instructions") << QByteArray("x <?a b?> ");
        QTest::newRow("unclosed comments") << QByteArray("x <!-- ");
        QTest::newRow("e-mail addresses") << QByteArray("a@b.c ");
        QTest::newRow("table rows") << QByteArray("| a | b | c |\n");
        QTest::newRow("thematic breaks and list items") << QByteArray("-\n>\n---\n");
    }

    void ordinaryTextScansLinearly()
    {
        QFETCH(QByteArray, unit);
        // For example, 20000 images-and-links units are 400000 bytes, so the cap is 1600000 steps.
        const QByteArray large = unit.repeated(20000);
        QVERIFY2(
            steps(large) <= quint64(large.size()) * 4, qPrintable(QString::number(steps(large))));
    }

    void blankLinesEndTheScans()
    {
        // The same unclosed declarations, one per paragraph: each scan stops at its blank line.
        const QByteArray apart = QByteArray("x <!A y\n\n").repeated(20000);
        // This is tighter than the 4-per-byte cap above: at most one step per byte.
        QVERIFY(steps(apart) <= quint64(apart.size()));
    }

    // The example: the same outcome every time, decided before cmark-gfm runs.
    void budgetIsFixedByTheInput()
    {
        // 27000 units of 6 bytes is 162000 bytes, which must be refused. 1000 units, 6000 bytes,
        // must be accepted.
        const QByteArray refused = QByteArray("![[]()").repeated(27000);
        const ParseWorkBudget a(refused.constData(), size_t(refused.size()));
        const ParseWorkBudget b(refused.constData(), size_t(refused.size()));
        QVERIFY(!a.scansFit());
        // Two budgets built from the same bytes must report identical steps, so the outcome cannot
        // vary between runs.
        QCOMPARE(a.scanSteps(), b.scanSteps());

        const QByteArray accepted = QByteArray("![[]()").repeated(1000);
        QVERIFY(ParseWorkBudget(accepted.constData(), size_t(accepted.size())).scansFit());
    }

    void limitsGrowWithTheInput()
    {
        // A null, zero-length input must still get positive limits. The second input is 1048576
        // bytes.
        const ParseWorkBudget empty(nullptr, 0);
        const QByteArray text(1 << 20, 'a');
        const ParseWorkBudget large(text.constData(), size_t(text.size()));
        QVERIFY(empty.nodeLimit() > 0 && empty.byteLimit() > 0 && empty.scanStepLimit() > 0);
        QVERIFY(large.nodeLimit() > empty.nodeLimit());
        QVERIFY(large.byteLimit() > empty.byteLimit());
        QVERIFY(large.scanStepLimit() > empty.scanStepLimit());
        QVERIFY(empty.scansFit() && large.scansFit());
    }

    void goldenDocumentsFit()
    {
        // The macro supplies a string literal that is joined with the golden subdirectory.
        const QDir dir(QStringLiteral(QUILLMOX_TEST_DATA "/golden"));
        const QStringList names = dir.entryList({ QStringLiteral("*.md") }, QDir::Files);
        // Without this check, an empty or missing directory would let the loop pass without
        // checking anything.
        QVERIFY(!names.isEmpty());
        for (const QString &name : names) {
            const QByteArray text = readFile(dir.filePath(name));
            // Real documents mix constructs, so they get a looser cap of 8 steps per byte.
            QVERIFY2(steps(text) <= quint64(text.size()) * 8, qPrintable(name));
        }
    }
};

// This runs the tests without a GUI application. The moc include is needed because the Q_OBJECT
// class is defined in this file.
QTEST_GUILESS_MAIN(ParseWorkBudgetTest)
#include "tst_parseworkbudget.moc"
