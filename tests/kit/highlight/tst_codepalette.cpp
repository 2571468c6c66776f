/*
 * Checks the syntax-highlighting palette, where tokenStyle maps a TokenKind and an Appearance to a
 * colour and a font weight. styleOfKind takes one kind from each palette row, in both light and
 * dark, and compares each colour channel and the weight with the expected values. Plain has no
 * colour of its own and is expected to be the partly transparent foreground.
 * kindsOfOneRowShareTheirStyle checks that kinds sharing a row get a style equal to that row's
 * representative, so the exact values are tested once per row.
 */
#include "CodePalette.h"

#include <QtTest>

using namespace Quillmox;

// Registering both enums as metatypes lets QTest keep them in data-table columns and hand them
// back through QFETCH.
Q_DECLARE_METATYPE(Quillmox::TokenKind)
Q_DECLARE_METATYPE(Quillmox::Appearance)

class TestCodePalette : public QObject {
    Q_OBJECT

private slots:
    void styleOfKind_data()
    {
        QTest::addColumn<TokenKind>("kind");
        QTest::addColumn<Appearance>("appearance");
        QTest::addColumn<double>("red");
        QTest::addColumn<double>("green");
        QTest::addColumn<double>("blue");
        QTest::addColumn<double>("alpha");
        QTest::addColumn<int>("weight");

        using K = TokenKind;
        // Adds one row named from tokenKindName plus "light" or "dark". Alpha is always 1.0 for
        // these rows, and the weight defaults to Normal, so only Keyword and Mark pass a weight of
        // their own.
        const auto row
            = [](K kind, Appearance appearance, const double(&rgb)[3], int weight = QFont::Normal) {
                  QTest::addRow("%s %s", tokenKindName(kind).latin1(),
                      appearance == Appearance::Dark ? "dark" : "light")
                      << kind << appearance << rgb[0] << rgb[1] << rgb[2] << 1.0 << weight;
              };
        const Appearance light = Appearance::Light;
        const Appearance dark = Appearance::Dark;
        // One kind of each row of the palette, values as the design gives them.
        row(K::Keyword, light, { 0.6076, 0.1375, 0.5763 }, QFont::DemiBold);
        row(K::Keyword, dark, { 0.9884, 0.3735, 0.6383 }, QFont::DemiBold);
        row(K::Builtin, light, { 0.2245, 0, 0.6280 });
        row(K::Builtin, dark, { 0.6323, 0.4022, 0.9012 });
        row(K::String, light, { 0.77, 0.102, 0.086 });
        row(K::String, dark, { 0.9891, 0.4156, 0.3657 });
        row(K::Char, light, { 0.11, 0, 0.81 });
        row(K::Char, dark, { 0.8157, 0.7490, 0.4118 });
        row(K::Number, light, { 0.11, 0, 0.81 });
        row(K::Number, dark, { 0.8150, 0.7494, 0.4123 });
        row(K::Url, light, { 0.055, 0.055, 1 });
        row(K::Url, dark, { 0.3302, 0.5113, 0.9986 });
        row(K::ClassName, light, { 0.1098, 0.2728, 0.2887 });
        row(K::ClassName, dark, { 0.6196, 0.9451, 0.8667 });
        row(K::Function, light, { 0.1942, 0.4293, 0.4546 });
        row(K::Function, dark, { 0.4039, 0.7176, 0.6431 });
        row(K::Variable, light, { 0.1942, 0.4293, 0.4546 });
        row(K::Variable, dark, { 0.4054, 0.7171, 0.6421 });
        row(K::Comment, light, { 0.3653, 0.4219, 0.4752 });
        row(K::Comment, dark, { 0.4239, 0.4746, 0.5252 });
        row(K::Mark, light, { 0.2902, 0.3333, 0.3765 }, QFont::Bold);
        row(K::Mark, dark, { 0.5725, 0.6314, 0.6941 }, QFont::Bold);
        row(K::Preprocessor, light, { 0.3915, 0.2203, 0.1245 });
        row(K::Preprocessor, dark, { 0.9913, 0.5608, 0.2461 });
        row(K::Attribute, light, { 0.5058, 0.3714, 0.0121 });
        row(K::Attribute, dark, { 0.7490, 0.5216, 0.3333 });
        row(K::Inserted, light, { 0.2039, 0.7804, 0.3490 });
        row(K::Inserted, dark, { 0.1882, 0.8196, 0.3451 });
        row(K::Deleted, light, { 1, 0.2196, 0.2353 });
        row(K::Deleted, dark, { 1, 0.2588, 0.2706 });
        // Plain follows the foreground: black in light, white in dark, both at alpha 0.85. The
        // weight is cast to int because the column is declared as int.
        QTest::newRow("plain light is the foreground")
            << K::Plain << Appearance::Light << 0.0 << 0.0 << 0.0 << 0.85 << int(QFont::Normal);
        QTest::newRow("plain dark is the foreground")
            << K::Plain << Appearance::Dark << 1.0 << 1.0 << 1.0 << 0.85 << int(QFont::Normal);
    }

    void styleOfKind()
    {
        QFETCH(TokenKind, kind);
        QFETCH(Appearance, appearance);
        QFETCH(double, red);
        QFETCH(double, green);
        QFETCH(double, blue);
        QFETCH(double, alpha);
        QFETCH(int, weight);

        // The style is read once and every field is checked against the fetched row.
        const TokenStyle style = tokenStyle(kind, appearance);
        // QColor keeps 16 bits a channel: far finer than the four decimals of the design.
        const double tolerance = 0.00005;
        QVERIFY(qAbs(style.color.redF() - red) < tolerance);
        QVERIFY(qAbs(style.color.greenF() - green) < tolerance);
        QVERIFY(qAbs(style.color.blueF() - blue) < tolerance);
        // Alpha only has to tell the 1.0 of the coloured kinds apart from the 0.85 of Plain, so
        // its bound is looser than the channels'.
        QVERIFY(qAbs(style.color.alphaF() - alpha) < 0.005);
        // Both sides are compared as int to match the int column, whatever enum type the style
        // stores.
        QCOMPARE(int(style.weight), weight);
    }

    void kindsOfOneRowShareTheirStyle_data()
    {
        QTest::addColumn<TokenKind>("kind");
        QTest::addColumn<TokenKind>("sameAs");

        using K = TokenKind;
        // Each row pairs a kind with the representative whose exact values styleOfKind already
        // checks.
        QTest::newRow("literal") << K::Literal << K::Keyword;
        QTest::newRow("boolean") << K::Boolean << K::Keyword;
        QTest::newRow("regex") << K::Regex << K::String;
        QTest::newRow("tag") << K::Tag << K::Char;
        QTest::newRow("function-name") << K::FunctionName << K::Function;
        QTest::newRow("property") << K::Property << K::Variable;
        QTest::newRow("constant") << K::Constant << K::Variable;
        QTest::newRow("block-comment") << K::BlockComment << K::Comment;
        QTest::newRow("doc-comment") << K::DocComment << K::Comment;
        QTest::newRow("directive") << K::Directive << K::Preprocessor;
        QTest::newRow("attr-name") << K::AttrName << K::Attribute;
    }

    void kindsOfOneRowShareTheirStyle()
    {
        QFETCH(TokenKind, kind);
        QFETCH(TokenKind, sameAs);
        // The whole TokenStyle is compared in each appearance, so colour and weight must both
        // match.
        for (const Appearance appearance : { Appearance::Light, Appearance::Dark })
            QVERIFY(tokenStyle(kind, appearance) == tokenStyle(sameAs, appearance));
    }
};

QTEST_GUILESS_MAIN(TestCodePalette)
#include "tst_codepalette.moc"
