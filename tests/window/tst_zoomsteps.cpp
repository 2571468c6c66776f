// The zoom rules: step sequences from various stored factors, rounding, when each command can
// act, and the percentage text.

#include "ZoomSteps.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Quillmox;

using Steps = QVector<double>;

// Checks the pure functions of ZoomSteps with data-driven tests and no GUI. Repeated zoomedIn or
// zoomedOut from a start factor must hit each listed step and then report that no further step is
// possible. Single steps cover rounding and factors outside the 0.75 to 1.6 range, the
// can-functions give each command's enabled state, and percentText formats a factor for a given
// locale.
class ZoomStepsTest : public QObject {
    Q_OBJECT

private slots:
    void zoomInSequence_data();
    void zoomInSequence();
    void zoomOutSequence_data();
    void zoomOutSequence();
    void singleSteps_data();
    void singleSteps();
    void enabledStates_data();
    void enabledStates();
    void percentText_data();
    void percentText();
};

// A stored factor that is not a number; every check lets it move both ways, and stepping sends it
// to a limit.
static const double notANumber = std::numeric_limits<double>::quiet_NaN();

void ZoomStepsTest::zoomInSequence_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<Steps>("steps");
    QTest::newRow("from 1.0") << 1.0 << Steps { 1.1, 1.2, 1.3, 1.4, 1.5, 1.6 };
    // Steps of 0.1 from 0.75 stay halfway between tenths until 1.55 + 0.1 = 1.65 is clamped to
    // 1.6.
    QTest::newRow("from 0.75: between the tenths, then clamped")
        << 0.75 << Steps { 0.85, 0.95, 1.05, 1.15, 1.25, 1.35, 1.45, 1.55, 1.6 };
}

void ZoomStepsTest::zoomInSequence()
{
    QFETCH(double, start);
    QFETCH(Steps, steps);
    double z = start;
    // Each step must be allowed before it is taken, and afterwards canZoomIn must be false, so the
    // sequence ends exactly at the limit.
    for (const double expected : steps) {
        QVERIFY(ZoomSteps::canZoomIn(z));
        z = ZoomSteps::zoomedIn(z);
        QCOMPARE(z, expected);
    }
    QVERIFY(!ZoomSteps::canZoomIn(z));
}

void ZoomStepsTest::zoomOutSequence_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<Steps>("steps");
    // From 1.0 the last step is clamped: 0.8 − 0.1 = 0.7 is raised to the lower limit 0.75.
    QTest::newRow("from 1.0") << 1.0 << Steps { 0.9, 0.8, 0.75 };
    QTest::newRow("from 1.6") << 1.6 << Steps { 1.5, 1.4, 1.3, 1.2, 1.1, 1.0, 0.9, 0.8, 0.75 };
}

void ZoomStepsTest::zoomOutSequence()
{
    QFETCH(double, start);
    QFETCH(Steps, steps);
    double z = start;
    for (const double expected : steps) {
        QVERIFY(ZoomSteps::canZoomOut(z));
        z = ZoomSteps::zoomedOut(z);
        QCOMPARE(z, expected);
    }
    QVERIFY(!ZoomSteps::canZoomOut(z));
}

void ZoomStepsTest::singleSteps_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("zoomedIn");
    QTest::addColumn<double>("zoomedOut");
    QTest::newRow("0.8 out stops at 0.75, not 0.7") << 0.8 << 0.9 << 0.75;
    QTest::newRow("1.025 in: 112.5 rounds away from zero") << 1.025 << 1.13 << 0.93;
    // Zoom In from 3.0 clamps to 1.6, yet Zoom Out subtracts from 3.0 itself and gives 2.9.
    QTest::newRow("3.0 is not clamped before the step") << 3.0 << 1.6 << 2.9;
    // From 0.5, 0.5 + 0.1 = 0.6 stays below the range, while Zoom Out clamps up to 0.75.
    QTest::newRow("0.5 is not clamped before the step") << 0.5 << 0.6 << 0.75;
    QTest::newRow("not a number goes to the limits") << notANumber << 1.6 << 0.75;
}

void ZoomStepsTest::singleSteps()
{
    QFETCH(double, start);
    QFETCH(double, zoomedIn);
    QFETCH(double, zoomedOut);
    QCOMPARE(ZoomSteps::zoomedIn(start), zoomedIn);
    QCOMPARE(ZoomSteps::zoomedOut(start), zoomedOut);
    // Rounding is symmetric: −1.125 goes away from zero, to −1.13.
    QCOMPARE(ZoomSteps::roundedToHundredths(-1.125), -1.13);
}

void ZoomStepsTest::enabledStates_data()
{
    QTest::addColumn<double>("z");
    QTest::addColumn<bool>("zoomOut");
    QTest::addColumn<bool>("zoomIn");
    QTest::addColumn<bool>("actualSize");
    // Actual Size is off only at exactly 1.0; Zoom Out is off at or below 0.75, and Zoom In at or
    // above 1.6.
    QTest::newRow("1.0") << 1.0 << true << true << false;
    QTest::newRow("1.05") << 1.05 << true << true << true;
    QTest::newRow("0.75") << 0.75 << false << true << true;
    QTest::newRow("1.6") << 1.6 << true << false << true;
    QTest::newRow("3.0") << 3.0 << true << false << true;
    QTest::newRow("0.5") << 0.5 << false << true << true;
    QTest::newRow("not a number disables nothing") << notANumber << true << true << true;
}

void ZoomStepsTest::enabledStates()
{
    QFETCH(double, z);
    QFETCH(bool, zoomOut);
    QFETCH(bool, zoomIn);
    QFETCH(bool, actualSize);
    QCOMPARE(ZoomSteps::canZoomOut(z), zoomOut);
    QCOMPARE(ZoomSteps::canZoomIn(z), zoomIn);
    QCOMPARE(ZoomSteps::canResetZoom(z), actualSize);
}

void ZoomStepsTest::percentText_data()
{
    QTest::addColumn<double>("z");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.0 in English") << 1.0 << QStringLiteral("en_US") << QStringLiteral("100%");
    QTest::newRow("1.15 in English") << 1.15 << QStringLiteral("en_US") << QStringLiteral("115%");
    QTest::newRow("3.0") << 3.0 << QStringLiteral("en_US") << QStringLiteral("300%");
    QTest::newRow("0.5") << 0.5 << QStringLiteral("en_US") << QStringLiteral("50%");
    // The locale decides where the sign goes and whether a no-break space comes before it.
    QTest::newRow("German puts a space before the sign")
        << 1.15 << QStringLiteral("de_DE") << QStringLiteral("115\u00a0%");
    QTest::newRow("Turkish puts the sign first")
        << 0.9 << QStringLiteral("tr_TR") << QStringLiteral("%90");
}

void ZoomStepsTest::percentText()
{
    QFETCH(double, z);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QCOMPARE(ZoomSteps::percentText(z, locale), text);
}

QTEST_GUILESS_MAIN(ZoomStepsTest)
#include "tst_zoomsteps.moc"
