// Inputs that once crashed or hung the parser, and inputs that stress the layout (deep nesting,
// tall and wide tables, huge images declared in HTML): each is laid out, painted and copied
// through the layout fuzz target's body, which must simply come back.

#include "ViewFixture.h"
#include "ViewFuzzing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <algorithm>

using namespace Quillmox;

class TestPathological : public QObject {
    Q_OBJECT

private slots:
    void layoutSurvives_data()
    {
        QTest::addColumn<QString>("path");
        const QStringList folders = {
            QStringLiteral(QUILLMOX_TEST_DATA "/pathological"),
            QStringLiteral(QUILLMOX_SOURCE_DIR "/tests/kit/markdown/data/pathological"),
        };
        for (const QString &folder : folders) {
            const QDir dir(folder);
            for (const QString &name : dir.entryList({ QStringLiteral("*.md") }, QDir::Files))
                QTest::newRow(qPrintable(name)) << dir.filePath(name);
        }
    }

    void layoutSurvives()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(fuzzStructuredTextLayout(
                     reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())),
            0);
    }

    // A paragraph of thousands of autolinks and one image: building and shaping it must grow
    // with the number of its runs, not with its square (4 times the links, about 4 times the
    // time; the square would be 16 times). Measured against itself, so the machine's speed
    // does not matter; the best of three runs stands for each size.
    void linkHeavyParagraphIsLinear()
    {
        const auto cost = [](int links) {
            QString markdown;
            for (int i = 0; i < links; ++i)
                markdown += QStringLiteral("https://x.org/%1 ").arg(i);
            markdown += QStringLiteral("<img src=\"nowhere.png\" width=\"20\" height=\"20\">");
            qint64 best = std::numeric_limits<qint64>::max();
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer clock;
                clock.start();
                const auto view = Test::makeView(markdown, 800);
                QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
                QPainter painter(&image);
                view->render(&painter);
                best = std::min(best, clock.nsecsElapsed());
            }
            return best;
        };
        const qint64 small = cost(1000);
        const qint64 large = cost(4000);
        qDebug("1000 links: %.1f ms, 4000 links: %.1f ms", small / 1e6, large / 1e6);
        QVERIFY2(large < 8 * small,
            qPrintable(QStringLiteral("1000 links: %1 ms, 4000 links: %2 ms")
                           .arg(small / 1e6)
                           .arg(large / 1e6)));
    }
};

QTEST_MAIN(TestPathological)
#include "tst_pathological.moc"
