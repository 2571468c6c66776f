/*
 * Qt Test suite for how StyleEnvironment values layer and resolve into an EffectiveStyle. It also
 * checks how DocumentFonts turns the resolved font scale into point sizes, how DocumentColors
 * picks scheme colours from a palette's window colour, and how unordered list markers change shape
 * with depth. Each private slot runs as one test. A slot ending in _data supplies the rows that
 * the same-named slot reads back with QFETCH.
 */
#include "DocumentColors.h"
#include "DocumentFonts.h"
#include "StyleEnvironment.h"

#include <QFontInfo>
#include <QPalette>
#include <QtTest>

#include <limits>

using namespace Quillmox;

class TestStyleEnvironment : public QObject {
    Q_OBJECT

private slots:
    // In section.over(outer), fields that section sets win, and fields it leaves unset come from
    // outer. That is why the section's table, overflow and inline style survive while fontScale
    // 1.6 and textSelection still arrive from outer.
    void nearestWriteWins()
    {
        // The reading column's configuration: its own table style, overflow mode and inline
        // style sit nearer the content than the style set, which must not undo them.
        InlineStyle accent = InlineStyle::gitHub().withLink(
            { {}, {}, {}, {}, true, {}, StyleColor(ColorRole::Accent), {} });
        // Only three fields are set here, so every other field stays unset and can fall through to
        // the environment beneath.
        StyleEnvironment section;
        section.tableStyle = TableStyle::overflow(1.3889);
        section.overflowMode = OverflowMode::Scroll;
        section.inlineStyle = accent;
        StyleEnvironment outer = StyleEnvironment::fromStyleSet(StyleSet::gitHub());
        outer.fontScale = 1.6;
        outer.textSelection = true;

        const EffectiveStyle style = section.over(outer).resolved();
        QCOMPARE(style.styles.table.relativeWidth, 1.3889);
        QCOMPARE(style.overflowMode, OverflowMode::Scroll);
        QCOMPARE(style.styles.inlineStyle, accent);
        QCOMPARE(style.styles.inlineStyle.link.underline, std::optional<bool>(true));
        QCOMPARE(style.fontScale, 1.6);
        QVERIFY(style.textSelection);

        // Written the other way round, the set hides the section's values.
        const EffectiveStyle hidden = outer.over(section).resolved();
        // The 1.0 relative width and the gitHub inline style are what
        // StyleEnvironment::fromStyleSet(StyleSet::gitHub()) puts in outer. They now sit nearest,
        // so they mask the section's 1.3889 and accent link.
        QCOMPARE(hidden.styles.table.relativeWidth, 1.0);
        QCOMPARE(hidden.styles.inlineStyle, InlineStyle::gitHub());
    }

    // A default-constructed environment with nothing set still resolves to usable values: Wrap
    // overflow, scale 1.0, no selection, and a level 1 heading at 2.0 times the body size.
    void unsetValuesFallBack()
    {
        const EffectiveStyle style = StyleEnvironment().resolved();
        QCOMPARE(style.overflowMode, OverflowMode::Wrap);
        QCOMPARE(style.fontScale, 1.0);
        QVERIFY(!style.textSelection);
        QCOMPARE(style.styles.heading.fontScale(1), 2.0);
    }

    // Finite positive scales pass through unchanged. Zero, negative, NaN and infinite scales fall
    // back to 1.0. The 1e9 row shows that a huge scale is capped at 8.0.
    void fontScaleIsSane_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("zoom 0.75") << 0.75 << 0.75;
        QTest::newRow("zoom 1.6") << 1.6 << 1.6;
        QTest::newRow("zero") << 0.0 << 1.0;
        QTest::newRow("negative") << -2.0 << 1.0;
        QTest::newRow("not a number") << std::numeric_limits<qreal>::quiet_NaN() << 1.0;
        QTest::newRow("infinite") << std::numeric_limits<qreal>::infinity() << 1.0;
        QTest::newRow("huge") << 1e9 << 8.0;
    }

    void fontScaleIsSane()
    {
        QFETCH(qreal, scale);
        QFETCH(qreal, expected);
        StyleEnvironment env;
        env.fontScale = scale;
        QCOMPARE(env.resolved().fontScale, expected);
    }

    void emSizesFollowTheFontScale_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("0.75") << 0.75;
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.6") << 1.6;
    }

    // With a 10 point base font and 72 as the third argument, the em size is exactly 10 × scale.
    // At scale 1.6 that is 16, so heading 1 is 32 and code is 13.6.
    void emSizesFollowTheFontScale()
    {
        QFETCH(qreal, scale);
        QFont base;
        base.setPointSizeF(10);
        StyleEnvironment env;
        env.fontScale = scale;
        const DocumentFonts fonts(base, env.resolved(), 72);
        QCOMPARE(fonts.emSize(), 10 * scale);
        // Size factors for heading levels 1 to 6, indexed by level - 1.
        const qreal headingFactors[] = { 2.0, 1.5, 1.25, 1.0, 0.875, 0.85 };
        for (int level = 1; level <= 6; ++level) {
            QCOMPARE(
                fonts.sizeOf(fonts.headingFont(level)), 10 * scale * headingFactors[level - 1]);
            QCOMPARE(fonts.headingFont(level).weight(), int(QFont::DemiBold));
        }
        QCOMPARE(fonts.sizeOf(fonts.codeBlockFont()), 10 * scale * 0.85);
        QVERIFY(QFontInfo(fonts.codeBlockFont()).fixedPitch());
        // Inline code applied over the body font ends up at 0.85 em, the same size as a code
        // block.
        const QFont code = fonts.applied(fonts.bodyFont(), env.resolved().styles.inlineStyle.code);
        QCOMPARE(fonts.sizeOf(code), 10 * scale * 0.85);
        // Em lengths grow with the font, point lengths stay.
        const StyleSet set = env.resolved().styles;
        // At scale 1.6 the break thickness is 4.0 and the table's space above is 25.6, while the
        // paragraph's space below stays 16.
        QCOMPARE(set.thematicBreak.thickness.toPoints(fonts.emSize()), 2.5 * scale);
        QCOMPARE(set.paragraph.spacing.below->toPoints(fonts.emSize()), 16.0);
        QCOMPARE(set.table.spacing.above->toPoints(fonts.emSize()), 16 * scale);
    }

    // The light window colour 236 grey resolves to the Light scheme, and 30, 30, 32 resolves to
    // Dark. Each colour role then maps to a fixed colour per scheme, except Accent, which takes
    // the palette's Highlight colour.
    void colourTablesFollowTheWindowColour()
    {
        QPalette light;
        light.setColor(QPalette::Window, QColor(236, 236, 236));
        light.setColor(QPalette::Highlight, QColor(0, 100, 200));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(30, 30, 32));
        QCOMPARE(DocumentColors::colorScheme(light), ColorScheme::Light);
        QCOMPARE(DocumentColors::colorScheme(dark), ColorScheme::Dark);
        QCOMPARE(DocumentColors::color(ColorRole::CodeBackground, light), QColor(247, 247, 249));
        QCOMPARE(DocumentColors::color(ColorRole::CodeBackground, dark), QColor(37, 38, 42));
        QCOMPARE(DocumentColors::color(ColorRole::QuoteText, dark), QColor(146, 148, 160));
        QCOMPARE(DocumentColors::color(ColorRole::MutedHeading, dark), QColor(109, 112, 125));
        QCOMPARE(DocumentColors::color(ColorRole::TableGrid, light), QColor(240, 240, 240));
        QCOMPARE(DocumentColors::color(ColorRole::HeadingRule, dark), QColor(51, 52, 56));
        QCOMPARE(DocumentColors::color(ColorRole::Border, light), QColor(228, 228, 232));
        QCOMPARE(StyleColor(ColorRole::Accent).resolve(light), QColor(0, 100, 200));
    }

    // Shapes cycle with depth: levels 1 to 3 differ, level 4 repeats level 1, and depth 0 gets the
    // level 1 shape too.
    void markersByDepth()
    {
        const UnorderedListMarker marker = UnorderedListMarker::gitHub();
        QCOMPARE(marker.shape(1), UnorderedListMarker::Shape::FilledCircle);
        QCOMPARE(marker.shape(2), UnorderedListMarker::Shape::Circle);
        QCOMPARE(marker.shape(3), UnorderedListMarker::Shape::FilledSquare);
        QCOMPARE(marker.shape(4), UnorderedListMarker::Shape::FilledCircle);
        QCOMPARE(marker.shape(0), UnorderedListMarker::Shape::FilledCircle);
    }
};

// QTEST_MAIN supplies main() to run every slot. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestStyleEnvironment)
#include "tst_styleenvironment.moc"
