// Inputs that once crashed or hung the parser, and inputs that stress the layout (deep nesting,
// tall and wide tables, huge images declared in HTML): each is laid out, painted and copied
// through the layout fuzz target's body, which must simply come back.

#include "ViewFuzzing.h"

#include <QDir>
#include <QtTest>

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
};

QTEST_MAIN(TestPathological)
#include "tst_pathological.moc"
