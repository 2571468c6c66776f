/*
 * Qt Test suite for the math typesetter. It typesets LaTeX-style sources at a fixed pixel size,
 * then checks the glyphs, rules, stroke lines and error marks of each MathFormula against the MATH
 * constants of the primary font. Helpers in the anonymous namespace read a corpus file split on %%
 * lines. They also flatten a formula's glyph runs into PlacedGlyph records sorted left to right,
 * which most geometric checks search with find. initTestCase must pass first: it stores the font
 * pointer that c, scale, glyphOf and find dereference. Later cases cover document-wide equation
 * numbering, the formula cache, painting into images, and typesetting without a usable math font.
 */
#include "MathFontSet.h"
#include "MathFormulaCache.h"
#include "MathNumbering.h"
#include "MathTypesetter.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace Quillmox;

namespace {

// One formula from the corpus file: its TeX text, the origin named on its "% source:" line, and
// whether a note marks it as expected to report errors.
struct CorpusBlock {
    QString source;
    QString origin;
    bool errorCase = false;
};

// corpus.tex: blocks separated by a line holding only %%, each with "% source:" and maybe
// "% note:" lines; "ERROR CASE" in a note marks a block that must show local errors.
QVector<CorpusBlock> readCorpus()
{
    // QUILLMOX_TEST_DATA is a string-literal macro, so adjacent-literal concatenation builds the
    // path at compile time. A file that cannot be opened yields an empty vector, which corpus_data
    // then rejects through its block count.
    QFile file(QStringLiteral(QUILLMOX_TEST_DATA "/corpus.tex"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Starts with one block so that lines before the first %% separator have a place to go; n
    // separators therefore give n+1 blocks, the last possibly empty.
    QVector<CorpusBlock> blocks(1);
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Trimmed, so a separator line with trailing spaces or a carriage return still counts.
        if (line.trimmed() == QLatin1String("%%")) {
            blocks.append(CorpusBlock());
            continue;
        }
        // mid(9) skips the nine characters of "% source:". A note line marks an error case either
        // by the words ERROR CASE or by quoting "unknown command".
        if (line.startsWith(QLatin1String("% source:")))
            blocks.last().origin = line.mid(9).trimmed();
        else if (line.startsWith(QLatin1String("% note:"))
            && (line.contains(QLatin1String("ERROR CASE"))
                || line.contains(QLatin1String("\"unknown command\""))))
            blocks.last().errorCase = true;
        // Every line starting with %, including source and note lines, stays out of the formula;
        // each kept line gets back the newline that split removed. A line with % after some text
        // is kept whole, leaving the typesetter to treat the rest as a comment.
        if (!line.startsWith(QLatin1Char('%')))
            blocks.last().source += line + QLatin1Char('\n');
    }
    return blocks;
}

// One glyph of a formula with the raw font and colour it is drawn in, copied out of the formula's
// glyph runs so that tests can search and compare glyphs individually.
struct PlacedGlyph {
    quint32 glyph;
    QPointF origin; // on the baseline, formula coordinates
    QRawFont font;
    QColor color;

    // boundingRect is relative to the glyph's origin, so translating by the baseline origin gives
    // the ink in formula coordinates, where y grows downward.
    QRectF ink() const { return font.boundingRect(glyph).translated(origin); }
};

// Flattens every glyph run into PlacedGlyph entries. Within one run, glyph indexes and positions
// are parallel arrays, so the same i picks a glyph and its origin. The result is sorted by origin
// x, which makes index order left-to-right order.
QVector<PlacedGlyph> placedGlyphs(const MathFormula &formula)
{
    QVector<PlacedGlyph> out;
    for (const MathFormula::GlyphRun &run : formula.glyphRuns()) {
        const QVector<quint32> ids = run.run.glyphIndexes();
        const QVector<QPointF> positions = run.run.positions();
        for (int i = 0; i < ids.size(); ++i)
            out.append({ ids[i], positions[i], run.run.rawFont(), run.color });
    }
    // std::sort is not stable, so glyphs sharing an x, such as a numerator and denominator, may
    // come in either order; tests that need a particular one look it up with find by glyph id.
    std::sort(out.begin(), out.end(),
        [](const PlacedGlyph &a, const PlacedGlyph &b) { return a.origin.x() < b.origin.x(); });
    return out;
}

// Row name for a data row: whitespace collapsed and, past 60 characters, cut to 57 plus three
// dots, so a name is at most 60 characters long.
QString sourceName(const QString &source)
{
    QString name = source.simplified();
    if (name.size() > 60)
        name = name.left(57) + QStringLiteral("...");
    return name;
}

} // namespace

// Test object run by QTEST_MAIN. Each private slot is one test, and a slot ending in _data
// supplies the rows for the slot of the same name without that suffix.
class TestMathTypesetter : public QObject {
    Q_OBJECT

    static constexpr qreal px = 40; // large, so rounding stays far below the tolerances
    // One typesetter with its default fonts, shared by all tests; initTestCase checks that it is
    // valid.
    MathTypesetter m_typesetter;
    // Primary math font, set in initTestCase. The helpers below dereference it without checking
    // for null.
    MathFont *m_font = nullptr;

    // A MATH constant of the primary font at the test size, in pixels.
    qreal c(MathFont::Constant which) const
    {
        // Converts font units to pixels as value * px / unitsPerEm: with a 1000-unit em, a
        // constant of 250 becomes 250 * 40 / 1000 = 10 px.
        return m_font->constant(which) * px / m_font->unitsPerEm();
    }
    // Pixels per font unit at the test size, for metrics that are not MATH constants, such as
    // advances and italic corrections.
    qreal scale() const { return px / m_font->unitsPerEm(); }
    // Nominal glyph of a character in the primary font; script-size alternates come from
    // scriptGlyphForChar instead.
    quint32 glyphOf(char32_t ch) const { return m_font->glyphForChar(ch); }
    // Returns the nth match (zero-based, left to right) of a glyph id drawn in the Latin Modern
    // Math family, or null when there are fewer matches. Glyphs of other families never match,
    // because ids only mean something within their own font. The pointer refers into the vector
    // passed in, so that vector must outlive it.
    const PlacedGlyph *find(const QVector<PlacedGlyph> &glyphs, quint32 glyph, int nth = 0) const
    {
        for (const PlacedGlyph &g : glyphs) {
            // nth-- runs only after both other conditions hold, so only matching glyphs count
            // down. The match whose count was 0 before the decrement is returned: with nth 1, the
            // first match leaves 0 and the second match is returned.
            if (g.glyph == glyph && g.font.familyName() == QLatin1String("Latin Modern Math")
                && nth-- == 0)
                return &g;
        }
        return nullptr;
    }

private slots:
    // Runs before every other test. The name check pins the suite to Latin Modern Math, whose
    // constants and glyph ids the geometric assertions rely on.
    void initTestCase()
    {
        QVERIFY2(m_typesetter.isValid(), qPrintable(m_typesetter.errorString()));
        m_font = MathFontSet::systemFonts()->primary();
        QVERIFY(m_font);
        QVERIFY2(m_font->name().contains(QLatin1String("latinmodern")), qPrintable(m_font->name()));
    }

    // One row per corpus block, named by index and origin. Comparing the count with 72 fails
    // loudly when the file is missing (an empty vector) or its separators change.
    void corpus_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("errorCase");
        const QVector<CorpusBlock> blocks = readCorpus();
        QCOMPARE(blocks.size(), 72);
        for (int i = 0; i < blocks.size(); ++i) {
            // %02d pads the index so rows list in order; the origin is cut to 70 characters.
            QTest::addRow("%02d %s", i, qPrintable(blocks[i].origin.left(70)))
                << blocks[i].source << blocks[i].errorCase;
        }
    }

    // Every block must typeset to a valid box with positive, finite width and height. Blocks
    // flagged as error cases must report errors and still draw. All other blocks must report none,
    // and the failure message lists each error as its source followed by its message in
    // parentheses.
    void corpus()
    {
        QFETCH(QString, source);
        QFETCH(bool, errorCase);
        const MathFormula formula = m_typesetter.typeset(source, px, Qt::black);
        QVERIFY(formula.isValid());
        QVERIFY(formula.width() > 0 && formula.height() > 0);
        QVERIFY(std::isfinite(formula.width()) && std::isfinite(formula.height()));
        QStringList errors;
        for (const MathFormula::Error &e : formula.errors())
            errors << e.source + QStringLiteral(" (") + e.message + QLatin1Char(')');
        if (errorCase) {
            QVERIFY(formula.hasErrors());
            // The rest is still typeset: far more is drawn than the error marks.
            QVERIFY(placedGlyphs(formula).size() > 3 * formula.errors().size());
        } else {
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QStringLiteral(", "))));
        }
    }

    // Rows grouped by kind of construct, one source string each. Adjacent string literals join, so
    // a row written over several lines is one source; where a command name is split across two
    // literals, the joined text is the whole command.
    void constructs_data()
    {
        QTest::addColumn<QString>("source");
        const char *const rows[] = {
            // Scripts and primes
            "x^2_i x_i^2 x^{y^{z}} x_{i_{j}}",
            "x' x'' f'^2 x^\\prime f'(x)",
            "\\sum\\limits_{i} \\int\\nolimits_0^1 \\lim\\nolimits_x \\mathop{x}\\limits^a",
            // Fractions
            "\\frac{a}{b} \\frac25 \\frac1c \\frac\\alpha\\beta",
            "\\dfrac{a}{b} \\tfrac12 {a \\over b}",
            "\\binom{n}{k} \\dbinom nk \\tbinom{n}{k} {n \\choose k} {a \\atop b} {a\\brack b}",
            "\\cfrac{1}{1+\\cfrac{1}{x}} \\genfrac(]{0pt}{2}{a}{b} {a \\above 1pt b}",
            // Roots and big operators
            "\\sqrt{x} \\sqrt[3]{x} \\sqrt[n+1]{\\frac{a}{b}}",
            "\\sum \\prod \\coprod \\int \\iint \\iiint \\oint \\bigcup \\bigcap \\bigoplus "
            "\\bigotimes \\bigodot \\bigvee \\bigwedge \\bigsqcup \\biguplus",
            "\\sum_{i=1}^n \\int_0^\\infty \\iint_D \\bigcup_{k} A_k",
            // Delimiters
            "\\left( x \\middle| y \\right) \\left. x \\right| \\left[ x \\right.",
            "\\big( \\Big[ \\bigg\\{ \\Bigg\\langle \\bigl( \\bigr) \\Bigl[ \\Bigr] \\biggl| "
            "\\Biggr\\| \\bigm|",
            "\\left\\lfloor x \\right\\rfloor \\left\\lceil x\\right\\rceil \\left\\lvert x "
            "\\right\\rvert "
            "\\left\\lVert x \\right\\rVert",
            "\\left/ x \\right\\backslash \\left\\uparrow x \\right\\Downarrow \\left\\Uparrow x "
            "\\right\\downarrow \\left\\langle x \\right\\rangle \\left\\| x \\right\\|",
            // Accents and over/under
            "\\hat x \\bar x \\vec x \\dot x \\ddot x \\tilde x \\check x \\breve x \\acute x "
            "\\grave x "
            "\\mathring x \\hat{\\imath} \\vec{\\jmath}",
            "\\widehat{abc} \\widetilde{abc} \\overline{ab} \\underline{ab}",
            "\\overbrace{a+b}^{n} \\underbrace{a+b}_{n} \\overrightarrow{AB} \\overleftarrow{AB} "
            "\\overleftrightarrow{AB}",
            // Fonts and text
            "\\mathbf{A1} \\mathrm{d} \\mathit{x} \\mathbb{R} \\mathcal{L} \\mathfrak{g} "
            "\\mathsf{T} "
            "\\mathtt{x} \\mathnormal{x} \\boldsymbol{\\mu} \\bm{x} \\mathscr{F}",
            "\\text{a b} \\textrm{a} \\textbf{a} \\textit{a} \\textsf{a} \\texttt{a} \\mbox{a}",
            "\\operatorname{rank} A \\operatorname*{arg\\,max}_x f {\\rm d}x {\\bf x} {\\it y} "
            "{\\cal L}",
            "\\text{for $|q|<1$} \\text{\\'e \\\"o \\^a \\~n} \\text{\\textbf{bold} and "
            "\\emph{it}}",
            // Functions
            "\\sin \\cos \\tan \\cot \\sec \\csc \\arcsin \\arccos \\arctan \\sinh \\cosh \\tanh "
            "\\coth",
            "\\log \\ln \\lg \\exp \\det \\dim \\ker \\deg \\hom \\arg \\gcd \\Pr \\max \\min "
            "\\sup \\inf",
            "\\lim_{n\\to\\infty} \\limsup_n \\liminf_n a \\bmod b \\quad a \\pmod{n} \\quad a "
            "\\mod n",
            // Spacing
            "a\\,b\\:c\\;d\\!e\\quad f\\qquad g\\ h~i",
            "a\\space b\\enspace c\\thinspace d\\medspace e\\thickspace f\\negthinspace g",
            "\\hspace{1em}a\\kern3pt b\\mkern3mu c\\mskip3mu plus 1mu d\\hspace*{2ex}",
            "a\\hspace{1em}\\hspace{1ex}\\hspace{18mu}\\hspace{10pt}\\hspace{10px}\\hspace{1cm}"
            "\\hspace{1mm}"
            "\\hspace{0.1in}b",
            // Environments
            "\\begin{matrix}a&b\\\\c&d\\end{matrix} \\begin{pmatrix}a\\end{pmatrix} "
            "\\begin{bmatrix}a\\end{bmatrix} \\begin{Bmatrix}a\\end{Bmatrix}",
            "\\begin{vmatrix}a\\end{vmatrix} \\begin{Vmatrix}a\\end{Vmatrix} "
            "\\begin{cases}a&b\\\\c&d\\end{cases}",
            "\\begin{aligned}a&=b\\\\&=c\\end{aligned} \\begin{gathered}a\\\\b\\end{gathered}",
            "\\begin{align}a&=b\\\\c&=d\\end{align}",
            "\\begin{align*}a&=b&c&=d\\end{align*}",
            "\\begin{gather}a\\\\b\\end{gather}",
            "\\begin{gather*}a\\\\b\\end{gather*}",
            "\\begin{equation}a=b\\end{equation}",
            "\\begin{equation*}a=b\\end{equation*}",
            "\\begin{equation}\\begin{split}a&=b\\\\&=c\\end{split}\\end{equation}",
            "\\begin{array}{lc|r}a&b&c\\\\\\hline d&e&f\\end{array}",
            "\\begin{array}{@{}l@{}}a\\\\[2pt]b\\cr c\\newline d\\end{array}",
            // Symbols
            "\\alpha\\beta\\gamma\\delta\\epsilon\\varepsilon\\zeta\\eta\\theta\\vartheta\\iota\\ka"
            "ppa"
            "\\lambda\\mu\\nu\\xi\\pi\\varpi\\rho\\varrho\\sigma\\varsigma\\tau\\upsilon\\phi\\varp"
            "hi\\chi"
            "\\psi\\omega",
            "\\Gamma\\Delta\\Theta\\Lambda\\Xi\\Pi\\Sigma\\Upsilon\\Phi\\Psi\\Omega\\varGamma\\varO"
            "mega",
            "= < > \\le \\ge \\leq \\geq \\ne \\neq \\approx \\sim \\simeq \\cong \\equiv \\propto "
            "\\in "
            "\\notin \\ni \\subset \\subseteq \\supset \\supseteq \\mid \\parallel \\perp \\ll "
            "\\gg "
            "\\prec \\succ \\models \\vdash \\triangleq \\coloneqq",
            "\\not= \\not\\in \\not\\equiv \\not\\subset \\not\\sim \\not\\mid",
            "\\to \\gets \\rightarrow \\leftarrow \\leftrightarrow \\Rightarrow \\Leftarrow "
            "\\Leftrightarrow \\implies \\impliedby \\iff \\mapsto \\longrightarrow "
            "\\longleftarrow "
            "\\Longrightarrow \\hookrightarrow \\uparrow \\downarrow \\nearrow \\searrow",
            "a + b - c * d / e \\pm \\mp \\times \\div \\cdot \\circ \\ast \\star \\bullet \\oplus "
            "\\ominus \\otimes \\odot \\cup \\cap \\wedge \\vee \\land \\lor \\setminus \\sqcup",
            "\\infty \\partial \\nabla \\forall \\exists \\nexists \\emptyset \\varnothing \\ell "
            "\\hbar "
            "\\imath \\jmath \\Re \\Im \\aleph \\neg \\top \\bot \\angle \\triangle \\prime "
            "\\dagger",
            "\\ldots \\cdots \\vdots \\ddots \\dots \\dotsm \\dotsb \\# \\$ \\% \\& \\_ \\{ \\}",
            "∑_{i} σ ν τ ⟨x⟩ ℝ ≤ → ∞ ∂",
            "L=1 % a comment\n + 2",
            // SHOULD
            "\\color{red}x \\textcolor{#FF0000}{x} \\textcolor{orange}{y} {\\color{lightblue}z}",
            "\\boxed{x} \\overset{a}{b} \\underset{a}{b} \\stackrel{a}{=} \\substack{a\\\\b}",
            "\\xrightarrow[a]{b} \\xleftarrow{b} \\xRightarrow{a} \\xmapsto{a}",
            "x \\tag{1}",
            "\\begin{align}a&=b\\tag*{A}\\\\c&=d\\notag\\\\e&=f\\nonumber\\label{e}\\end{align}",
            "\\begin{multline}a\\\\b\\\\c\\end{multline} "
            "\\begin{alignat}{2}a&=b&c&=d\\end{alignat}",
            "\\begin{alignedat}{2}a&=b\\end{alignedat} \\begin{smallmatrix}a&b\\end{smallmatrix} "
            "\\begin{pmatrix*}[r]a\\\\-1\\end{pmatrix*}",
            "\\begin{dcases}a&b\\end{dcases} \\begin{rcases}a&b\\end{rcases} "
            "\\begin{darray}{cc}a&b\\end{darray} \\begin{eqnarray}a&=&b\\end{eqnarray}",
            "\\displaystyle a \\textstyle b \\scriptstyle c \\scriptscriptstyle d",
            "\\mathop{x} \\mathbin{x} \\mathrel{x} \\mathopen{x} \\mathclose{x} \\mathpunct{x} "
            "\\mathord{x} \\mathinner{x}",
            "\\phantom{x} \\hphantom{x} \\vphantom{x} \\smash{x} \\smash[b]{y} \\mathstrut "
            "\\rule{1em}{1pt} \\mathllap{x} \\mathrlap{x} \\mathclap{x}",
            "\\newcommand{\\R}{\\mathbb{R}} \\newcommand{\\norm}[1]{\\lVert #1 \\rVert} \\R "
            "\\norm{x}",
            "\\renewcommand{\\vec}[1]{\\mathbf{#1}} \\vec{v} \\def\\half{\\frac12} \\half "
            "\\def\\p#1#2{#1^{#2}} \\p{x}{2} \\newcommand{\\opt}[2][1]{#1+#2} \\opt{a} \\opt[b]{c}",
            "\\tiny a \\scriptsize b \\footnotesize c \\small d \\normalsize e \\large f \\Large g "
            "\\LARGE h \\huge i \\Huge j",
            "\\lesssim \\gtrsim \\leqslant \\geqslant \\nleq \\subsetneq \\therefore \\because "
            "\\square "
            "\\blacksquare \\checkmark \\circledast",
            "\\DeclareMathOperator{\\Tr}{Tr} \\Tr A",
            // TeX and amsmath constructs that readers meet in notes and READMEs
            "\\ldots \\cdots \\dotsi \\dotsc \\dotso \\dotsb \\dotsm \\mathellipsis",
            "\\begin{align}a&=b\\\\\\intertext{so "
            "that}c&=d\\\\\\shortintertext{and}e&=f\\end{align}",
            "\\begin{array}{lr}a\\hfill b&c\\\\\\multicolumn{2}{|c|}{wide}\\\\\\cline{1-2}d&e"
            "\\end{array}",
            "\\begin{array}{c:c}a&b\\\\\\hdashline c&d\\end{array}",
            "\\varliminf_{n} a_n \\varlimsup_{n} a_n \\idotsint_V f",
            "\\sqrt[\\leftroot{-2}\\uproot{2}\\beta]{k} \\root 3 \\of x",
            "\\raisebox{0.5ex}{up} \\raisebox{-1pt}[0pt][0pt]{down} \\framebox{a} \\fbox{b} "
            "\\fcolorbox{red}{yellow}{c} \\colorbox{lightgray}{d} \\textsc{Small Caps}",
            "a \\lessapprox b \\Diamond \\Join \\varsubsetneq \\lt \\gt",
            "\\cancel{x} \\bcancel{y} \\xcancel{z}",
            "\\sideset{_a^b}{_c^d}\\sum_{n}^{m} \\sideset{}{'}\\sum_{n<k} \\mathscr{F}",
            "\\bra{\\psi} \\ket{\\phi} \\braket{\\phi|\\psi}",
            "\\begin{equation}a\\label{one}\\end{equation} \\eqref{one} \\ref{one} "
            "\\text{see \\eqref{one}}",
            // Empty parts typeset as nothing, without complaint
            "x \\frac{}{} x^{} \\sqrt{} \\left(\\right) \\begin{matrix}\\end{matrix} {} \\text{} "
            "\\hat{}",
            "\\text{\\(x^2\\) and $y$} \\hat{x}^2 \\vec v_i",
        };
        // Each row is named by its collapsed, shortened source text.
        for (const char *row : rows) {
            const QString source = QString::fromUtf8(row);
            QTest::newRow(qPrintable(sourceName(source))) << source;
        }
    }

    // Each construct must parse without errors and draw something, glyphs or rules. Glyph id 0 is
    // the font's missing-glyph id, so a zero means some character found no glyph in any font. The
    // failure message then names the family it landed in.
    void constructs()
    {
        QFETCH(QString, source);
        const MathFormula formula = m_typesetter.typeset(source, px, Qt::black);
        QVERIFY(formula.isValid());
        QStringList errors;
        for (const MathFormula::Error &e : formula.errors())
            errors << e.source + QStringLiteral(" (") + e.message + QLatin1Char(')');
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QStringLiteral(", "))));
        QVERIFY(!formula.glyphRuns().isEmpty() || !formula.rules().isEmpty());
        // Every character has a glyph somewhere: nothing shows as a missing-glyph box.
        for (const PlacedGlyph &g : placedGlyphs(formula))
            QVERIFY2(g.glyph != 0, qPrintable(g.font.familyName()));
    }

    // Each row holds a malformed source, the exact source text one of its errors must carry, and a
    // letter that recovery must still draw in the normal text colour.
    void localErrors_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("errorSource");
        QTest::addColumn<QString>("kept"); // a letter drawn despite the error
        QTest::newRow("unknown command") << "a + \\foo + b"
                                         << "\\foo"
                                         << "b";
        QTest::newRow("misspelled command before its argument") << "\\mathod{max} x"
                                                                << "\\mathod"
                                                                << "x";
        QTest::newRow("unclosed brace") << "x + {b + c"
                                        << "{"
                                        << "c";
        QTest::newRow("extra closing brace") << "a } b"
                                             << "}"
                                             << "b";
        QTest::newRow("stray & in a group") << "{a & b}"
                                            << "&"
                                            << "b";
        QTest::newRow("missing argument") << "\\frac{a}"
                                          << "\\frac"
                                          << "a";
        QTest::newRow("left without right") << "\\left( a + b"
                                            << "\\left("
                                            << "b";
        QTest::newRow("right without left") << "a \\right)"
                                            << "\\right)"
                                            << "a";
        QTest::newRow("unknown environment") << "\\begin{foo} a \\end{foo}"
                                             << "\\begin{foo}"
                                             << "a";
        QTest::newRow("end without begin") << "a \\end{matrix}"
                                           << "\\end{matrix}"
                                           << "a";
        QTest::newRow("environment never closed") << "\\begin{matrix} a & b"
                                                  << "\\begin{matrix}"
                                                  << "b";
        QTest::newRow("double superscript") << "x^2^3"
                                            << "^"
                                            << "x";
        QTest::newRow("unknown colour") << "\\color{notacolour} x"
                                        << "\\color{notacolour}"
                                        << "x";
        QTest::newRow("limits after a letter") << "x\\limits_a"
                                               << "\\limits"
                                               << "x";
        QTest::newRow("unknown command in text") << "\\text{a \\foo b} + y"
                                                 << "\\foo"
                                                 << "y";
        QTest::newRow("backslash at the end") << "a \\"
                                              << "\\"
                                              << "a";
        QTest::newRow("bad dimension") << "a \\hspace{wide} b"
                                       << "\\hspace{wide}"
                                       << "b";
    }

    // Every error needs a message and a non-empty rect inside the formula's box widened by one
    // pixel on each side. At least one glyph must be reddish (red above 150, green below 60). The
    // kept letter must be drawn in exactly the requested black.
    void localErrors()
    {
        QFETCH(QString, source);
        QFETCH(QString, errorSource);
        QFETCH(QString, kept);
        const MathFormula formula = m_typesetter.typeset(source, px, Qt::black);
        QVERIFY(formula.isValid());
        QVERIFY(formula.hasErrors());
        QStringList sources;
        for (const MathFormula::Error &e : formula.errors()) {
            sources << e.source;
            QVERIFY(!e.message.isEmpty());
            QVERIFY(e.rect.width() > 0 && e.rect.height() > 0);
            QVERIFY(QRectF(0, 0, formula.width(), formula.height())
                        .adjusted(-1, -1, 1, 1)
                        .contains(e.rect));
        }
        QVERIFY2(sources.contains(errorSource), qPrintable(sources.join(QLatin1Char(' '))));
        // The error is drawn in red; the kept letter in the text colour.
        bool red = false, keptDrawn = false;
        // Maps a lowercase letter to its math italic code point by its offset from 'a': for 'b',
        // the offset 1 gives 0x1D44F. For 'h' the offset 7 lands on 0x1D455, a reserved gap in
        // Unicode's math italic letters, so the next line uses the letter-like italic h at 0x210E
        // instead. Characters that are not lowercase use their own code point.
        const char32_t italic = kept.at(0).unicode() - 'a' + 0x1D44E;
        const quint32 keptGlyph = glyphOf(
            kept.at(0).isLower() ? (italic == 0x1D455 ? 0x210E : italic) : kept.at(0).unicode());
        for (const PlacedGlyph &g : placedGlyphs(formula)) {
            // Both flags accumulate over all glyphs: the error mark and the kept letter may be any
            // glyphs, in any position.
            red = red || (g.color.red() > 150 && g.color.green() < 60);
            keptDrawn = keptDrawn || (g.glyph == keptGlyph && g.color == QColor(Qt::black));
        }
        QVERIFY(red);
        QVERIFY2(keptDrawn, "the rest of the formula is still typeset");
    }

    // One row per .tex file in the pathological directory, in name order. Requiring at least ten
    // files makes a missing directory fail here instead of quietly producing no rows.
    void pathological_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(QStringLiteral(QUILLMOX_TEST_DATA "/pathological"));
        const QStringList files
            = dir.entryList({ QStringLiteral("*.tex") }, QDir::Files, QDir::Name);
        QVERIFY(files.size() >= 10);
        for (const QString &file : files)
            QTest::newRow(qPrintable(file)) << dir.filePath(file);
    }

    // Checks only that the typesetter survives hostile input: a valid formula with finite size, at
    // most 200000 glyphs, and a paint call that returns. The layout itself is not checked.
    void pathological()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const MathFormula formula
            = m_typesetter.typeset(QString::fromUtf8(file.readAll()), px, Qt::black);
        QVERIFY(formula.isValid());
        QVERIFY(std::isfinite(formula.width()) && std::isfinite(formula.height()));
        int glyphs = 0;
        for (const auto &run : formula.glyphRuns())
            glyphs += run.run.glyphIndexes().size();
        QVERIFY(glyphs <= 200000);
        // The 64x64 image is never filled and is smaller than most formulas; painting is run to
        // see that it returns, and the pixels are not inspected.
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        formula.paint(&painter, QPointF(0, 0));
    }

    // The constant is stored as an int and cast back to MathFont::Constant in the test. The second
    // row expects the cramped constant because the radicand of a root is set cramped.
    void superscriptShift_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("constant");
        QTest::newRow("plain style: superscriptShiftUp")
            << "x^2" << int(MathFont::Constant::SuperscriptShiftUp);
        QTest::newRow("cramped under a root: superscriptShiftUpCramped")
            << "\\sqrt{x^2}" << int(MathFont::Constant::SuperscriptShiftUpCramped);
    }

    // Finds the base x and the superscript 2, taking the superscript as whatever glyph is drawn at
    // script pixel size. The distance between their baselines must equal the chosen constant, and
    // the script must start no earlier than the end of x's advance.
    void superscriptShift()
    {
        QFETCH(QString, source);
        QFETCH(int, constant);
        const auto glyphs = placedGlyphs(m_typesetter.typeset(source, px, Qt::black));
        const PlacedGlyph *x = find(glyphs, glyphOf(0x1D465));
        // ScriptPercentScaleDown is a percentage: a value of 70 would give 40 * 70 / 100 = 28 px
        // scripts.
        const qreal scriptSize
            = px * m_font->constant(MathFont::Constant::ScriptPercentScaleDown) / 100;
        const PlacedGlyph *two = nullptr;
        for (const PlacedGlyph &g : glyphs) {
            // The last glyph at script size is taken as the 2.
            if (qAbs(g.font.pixelSize() - scriptSize) < 0.01)
                two = &g;
        }
        QVERIFY(x && two);
        QVERIFY(two->glyph != glyphOf('2')); // the script-size alternate (ssty)
        // Multiplying by 100 before rounding compares to the nearest hundredth of a pixel. Because
        // y grows downward, x's baseline minus the script's baseline is the upward shift.
        QCOMPARE(qRound((x->origin.y() - two->origin.y()) * 100),
            qRound(c(MathFont::Constant(constant)) * 100));
        QVERIFY(
            two->origin.x() >= x->origin.x() + m_font->metrics(x->glyph).advance * scale() - 0.01);
    }

    // A fraction after x at the top level is set in display style. The test checks the bar's
    // thickness and that its centre lies on the math axis. It also checks the display minimums for
    // the numerator's shift up, the denominator's shift down and the gaps between the bar and each
    // part's ink, all within 0.01 px.
    void displayFraction()
    {
        const MathFormula formula
            = m_typesetter.typeset(QStringLiteral("x\\frac{a}{b}"), px, Qt::black);
        const auto glyphs = placedGlyphs(formula);
        const PlacedGlyph *x = find(glyphs, glyphOf(0x1D465));
        const PlacedGlyph *a = find(glyphs, glyphOf(0x1D44E));
        const PlacedGlyph *b = find(glyphs, glyphOf(0x1D44F));
        QVERIFY(x && a && b);
        QCOMPARE(formula.rules().size(), 1);
        const QRectF rule = formula.rules().first().rect;
        const qreal baseline = x->origin.y();
        const qreal eps = 0.01;
        QVERIFY(qAbs(rule.height() - c(MathFont::Constant::FractionRuleThickness)) < eps);
        // Baseline minus the bar's centre is the bar's height above the baseline, since y grows
        // downward; it must equal AxisHeight.
        QVERIFY(qAbs((baseline - rule.center().y()) - c(MathFont::Constant::AxisHeight)) < eps);
        QVERIFY(baseline - a->origin.y()
            >= c(MathFont::Constant::FractionNumeratorDisplayStyleShiftUp) - eps);
        QVERIFY(b->origin.y() - baseline
            >= c(MathFont::Constant::FractionDenominatorDisplayStyleShiftDown) - eps);
        QVERIFY(rule.top() - a->ink().bottom()
            >= c(MathFont::Constant::FractionNumDisplayStyleGapMin) - eps);
        QVERIFY(b->ink().top() - rule.bottom()
            >= c(MathFont::Constant::FractionDenomDisplayStyleGapMin) - eps);
        // Numerator and denominator at text size, centred over the rule.
        QCOMPARE(a->font.pixelSize(), px);
        // Only a's ink is checked to lie within the bar's horizontal extent.
        QVERIFY(a->ink().left() >= rule.left() - eps && a->ink().right() <= rule.right() + eps);
    }

    // Checks the radical bar's thickness and its display gap above the radicand's ink. It also
    // requires room above the bar of at least RadicalExtraAscender, a radical sign whose top meets
    // the bar within half a pixel, a bar spanning the radicand, and a radicand on the same
    // baseline as the outer x.
    void radical()
    {
        const MathFormula formula
            = m_typesetter.typeset(QStringLiteral("x\\sqrt{x}"), px, Qt::black);
        const auto glyphs = placedGlyphs(formula);
        const PlacedGlyph *x = find(glyphs, glyphOf(0x1D465));
        // nth = 1 picks the second x from the left, the one under the root, since the sign and
        // radicand follow the first x.
        const PlacedGlyph *inner = find(glyphs, glyphOf(0x1D465), 1);
        QVERIFY(x && inner);
        QCOMPARE(formula.rules().size(), 1);
        const QRectF rule = formula.rules().first().rect;
        const qreal eps = 0.01;
        QVERIFY(qAbs(rule.height() - c(MathFont::Constant::RadicalRuleThickness)) < eps);
        QVERIFY(inner->ink().top() - rule.bottom()
            >= c(MathFont::Constant::RadicalDisplayStyleVerticalGap) - eps);
        // The formula's top is at y 0, so the bar's top must sit at least the extra ascender below
        // it.
        QVERIFY(rule.top() >= c(MathFont::Constant::RadicalExtraAscender) - eps);
        // The sign's top meets the bar, and the bar covers the radicand.
        const PlacedGlyph *sign = nullptr;
        // Any glyph other than x is taken as the sign; in x\sqrt{x} the radical glyph is the only
        // such glyph, and the last one found would win.
        for (const PlacedGlyph &g : glyphs) {
            if (g.glyph != x->glyph)
                sign = &g;
        }
        QVERIFY(sign);
        QVERIFY(qAbs(sign->ink().top() - rule.top()) < 0.5);
        QVERIFY(rule.left() <= inner->origin.x() + eps);
        QVERIFY(rule.right() >= inner->ink().right() - eps);
        QCOMPARE(inner->origin.y(), x->origin.y());
    }

    // Derives the expected display summation from the font's vertical variants: the first whose
    // height reaches DisplayOperatorMinHeight. The default display style must draw that glyph
    // rather than the nominal one, with limits centred below and above it. Under \textstyle, the
    // nominal glyph must appear and the large one must not.
    void sumTakesDisplayVariant()
    {
        const quint32 nominal = glyphOf(0x2211);
        const auto variants = m_font->variants(nominal, MathFont::Axis::Vertical);
        QVERIFY(variants.size() >= 2);
        const qreal minHeight = c(MathFont::Constant::DisplayOperatorMinHeight);
        quint32 expected = 0;
        for (const auto &v : variants) {
            // Variants are scanned in the font's order and the first tall enough one is taken;
            // along the vertical axis a variant's advance is its height.
            if (v.advance * scale() >= minHeight) {
                expected = v.glyph;
                break;
            }
        }
        // expected stays 0 when no variant is tall enough, which fails here.
        QVERIFY(expected && expected != nominal);
        const auto display = placedGlyphs(
            m_typesetter.typeset(QStringLiteral("\\sum_{k=1}^n a_k"), px, Qt::black));
        const PlacedGlyph *sum = find(display, expected);
        QVERIFY(sum);
        // The ink may fall a little short of the advance, hence the 5 percent allowance.
        QVERIFY(sum->ink().height() >= minHeight * 0.95);
        // Display limits sit above and below the operator.
        const PlacedGlyph *k = find(display, m_font->scriptGlyphForChar(0x1D458, 1));
        QVERIFY(k);
        // Only the lower limit k is checked: its ink starts below the sum's ink and stays within
        // the sum's width.
        QVERIFY(k->ink().top() > sum->ink().bottom());
        QVERIFY(k->ink().left() >= sum->ink().left() && k->ink().right() <= sum->ink().right());
        const auto text = placedGlyphs(
            m_typesetter.typeset(QStringLiteral("\\textstyle\\sum_{k=1}^n a_k"), px, Qt::black));
        QVERIFY(find(text, nominal));
        QVERIFY(!find(text, expected));
    }

    // A seven-row matrix is taller than the largest parenthesis variant, so \left( must be built
    // from assembly parts. The required height uses the bracketed formula from the inner matrix
    // typeset alone.
    void leftParenthesisAssembly()
    {
        const QString content
            = QStringLiteral("\\begin{matrix}a\\\\b\\\\c\\\\d\\\\e\\\\f\\\\g\\end{matrix}");
        const MathFormula inner = m_typesetter.typeset(content, px, Qt::black);
        const MathFormula delimited = m_typesetter.typeset(
            QStringLiteral("\\left(") + content + QStringLiteral("\\right)"), px, Qt::black);
        // Rule 19: the delimiter covers 90.1 % of twice the content's reach from the axis, and
        // falls short by at most 5 pt (0.5 em).
        const qreal axis = c(MathFont::Constant::AxisHeight);
        // reach is the content's largest distance from the axis: ascent - axis above it, descent +
        // axis below it. For ascent 150, descent 130 and axis 10 that is max(140, 140) = 140.
        const qreal reach = std::max(inner.ascent() - axis, inner.descent() + axis);
        // With reach 140 at 40 px: max(2 * 140 * 0.901, 280 - 20) = max(252.28, 260) = 260, so at
        // this size the rule allowing a shortfall of 0.5 em decides.
        const qreal required = std::max(2 * reach * 0.901, 2 * reach - 0.5 * px);
        const auto glyphs = placedGlyphs(delimited);
        const PlacedGlyph *a = find(glyphs, glyphOf(0x1D44E));
        QVERIFY(a);
        QRectF paren;
        int parts = 0;
        // Every glyph drawn more than a pixel left of a is counted as a part of the parenthesis,
        // and their inks are united into one rect.
        for (const PlacedGlyph &g : glyphs) {
            if (g.origin.x() < a->origin.x() - 1) {
                paren |= g.ink();
                ++parts;
            }
        }
        QVERIFY2(parts >= 3, "taller than the largest variant: built from an assembly");
        // Half a pixel of slack for rounding in the parts' ink boxes.
        QVERIFY2(paren.height() >= required - 0.5,
            qPrintable(QStringLiteral("%1 < %2").arg(paren.height()).arg(required)));
        // Centred on the axis.
        const qreal baseline = delimited.ascent();
        QVERIFY(qAbs((baseline - paren.center().y()) - axis) < 1.0);
    }

    // Each list gives the expected gap in mu between successive drawn glyphs, so it has one entry
    // fewer than there are glyphs. 3, 4 and 5 mu are TeX's thin, medium and thick spaces; inside
    // scripts the medium spaces around binary operators disappear.
    void spacing_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QList<int>>("gapsInMu");
        QTest::newRow("a+b: medium spaces around a binary operator")
            << "a+b" << QList<int> { 4, 4 };
        QTest::newRow("a=b: thick spaces around a relation") << "a=b" << QList<int> { 5, 5 };
        QTest::newRow("-a: a leading minus is ordinary") << "-a" << QList<int> { 0 };
        QTest::newRow("a,b: thin space after punctuation") << "a,b" << QList<int> { 0, 3 };
        QTest::newRow("scripts: no medium space around a binary operator")
            << "{}^{a+b}" << QList<int> { 0, 0 };
        QTest::newRow("a\\,b: explicit thin space") << "a\\,b" << QList<int> { 3 };
        // \sin draws s, i and n with no space between them, then a thin space before x.
        QTest::newRow("\\sin x: thin space after an operator")
            << "\\sin x" << QList<int> { 0, 0, 3 };
        QTest::newRow("\\ldots: three dots with thin spaces between")
            << "\\ldots" << QList<int> { 3, 3 };
        QTest::newRow("\\cdots: the same, with centred dots") << "\\cdots" << QList<int> { 3, 3 };
        QTest::newRow("a\\ldots b: an inner atom, thin spaces around it")
            << "a\\ldots b" << QList<int> { 3, 3, 3, 3 };
        QTest::newRow("a,\\ldots: a thin space after the comma")
            << "a,\\ldots" << QList<int> { 0, 3, 3, 3 };
        QTest::newRow("scripts: the dots close up") << "{}_{\\ldots}" << QList<int> { 0, 0 };
        QTest::newRow("\\lt and \\gt are < and >") << "a\\lt b\\gt c" << QList<int> { 5, 5, 5, 5 };
    }

    // A gap runs from the end of one glyph (origin plus advance plus italic correction) to the
    // next glyph's origin. It is measured in the mu of that glyph's own pixel size, so rows inside
    // scripts use a smaller mu.
    void spacing()
    {
        QFETCH(QString, source);
        QFETCH(QList<int>, gapsInMu);
        const auto glyphs = placedGlyphs(m_typesetter.typeset(source, px, Qt::black));
        QCOMPARE(glyphs.size(), gapsInMu.size() + 1);
        for (int i = 0; i + 1 < glyphs.size(); ++i) {
            const PlacedGlyph &g = glyphs[i];
            // Glyphs outside the math family are measured with the roman text face; a glyph from
            // any other family would be measured with the wrong metrics.
            MathFont *font = g.font.familyName() == QLatin1String("Latin Modern Math")
                ? m_font
                : MathFontSet::systemFonts()->textFace(MathFontSet::TextFace::Roman);
            QVERIFY(font);
            const qreal k = g.font.pixelSize() / font->unitsPerEm();
            const MathFont::GlyphMetrics &m = font->metrics(g.glyph);
            // TeX adds a letter's italic correction after it (none in text fonts).
            const qreal italic = font == m_font ? m.italic * k : 0;
            const qreal end = g.origin.x() + m.advance * k + italic;
            // A mu is 1/18 em, with the em being the glyph's pixel size: at 40 px one mu is 2.22
            // px, so a thin space is 6.67 px.
            const qreal mu = g.font.pixelSize() / 18;
            const qreal gap = glyphs[i + 1].origin.x() - end;
            // Each gap must match within 0.02 px; the message reports the index, the measured gap
            // and the mu in use.
            QVERIFY2(qAbs(gap - gapsInMu[i] * mu) < 0.02,
                qPrintable(QStringLiteral("gap %1: %2 px, mu %3").arg(i).arg(gap).arg(mu)));
        }
    }

    // \ldots must draw three of the font's period glyphs and \cdots three of its centred dot
    // operator. Sorting by x puts the three \ldots dots first.
    void dotsAreTheFontsDots()
    {
        const auto glyphs
            = placedGlyphs(m_typesetter.typeset(QStringLiteral("\\ldots\\cdots"), px, Qt::black));
        QCOMPARE(glyphs.size(), 6);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(glyphs[i].glyph, glyphOf('.'));
            QCOMPARE(glyphs[i + 3].glyph, glyphOf(0x22C5));
        }
    }

    void textHeightFromXHeight()
    {
        // At the size asked for an x-height, the math font's x-height is that many pixels, at
        // any size.
        for (const qreal xHeight : { 7.0, 8.752, 17.5, 40.0 }) {
            // The second argument is a fallback size; -1 is passed because the font is valid and
            // every x-height in the list is positive.
            const qreal size = m_typesetter.pixelSizeForXHeight(xHeight, -1);
            QVERIFY(qAbs(m_font->xHeight() * size / m_font->unitsPerEm() - xHeight) < 1e-9);
        }
        // A zero x-height makes the typesetter return the fallback size, here 16.
        QCOMPARE(m_typesetter.pixelSizeForXHeight(0, 16), 16.0);
        // A typesetter whose only font path does not exist returns the fallback as well.
        const MathTypesetter none({ QStringLiteral("/nonexistent/font.otf") });
        QCOMPARE(none.pixelSizeForXHeight(8, 16), 16.0);
    }

    void casesRowsAreFurtherApart()
    {
        // amsmath sets cases with \arraystretch 1.2: its rows are 1.2 times a matrix's apart,
        // which is 1.2 em (LaTeX's array strut).
        const auto pitch = [&](const QString &environment) {
            const auto glyphs = placedGlyphs(m_typesetter.typeset(QStringLiteral("\\begin{%1}a\\\\b"
                                                                                 "\\end{%1}")
                                                                      .arg(environment),
                px, Qt::black));
            const PlacedGlyph *a = find(glyphs, glyphOf(0x1D44E));
            const PlacedGlyph *b = find(glyphs, glyphOf(0x1D44F));
            return a && b ? b->origin.y() - a->origin.y() : -1.0;
        };
        // At 40 px the expected pitch is 1.2 * 40 = 48 px for matrix and 1.2 * 1.2 * 40 = 57.6 px
        // for cases and rcases.
        QVERIFY(qAbs(pitch(QStringLiteral("matrix")) - 1.2 * px) < 0.01);
        QVERIFY(qAbs(pitch(QStringLiteral("cases")) - 1.2 * 1.2 * px) < 0.01);
        QVERIFY(qAbs(pitch(QStringLiteral("rcases")) - 1.2 * 1.2 * px) < 0.01);
    }

    // Each row pairs a source with an equivalent written in lower-level commands; both must draw
    // the same glyphs at the same positions.
    void oversetAndUndersetAreOperatorsWithLimits_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("same");
        QTest::newRow("\\underset") << "\\underset{x}{\\max} f"
                                    << "\\max\\limits_x f";
        QTest::newRow("\\overset") << "\\overset{x}{\\max} f"
                                   << "\\max\\limits^x f";
        QTest::newRow("\\underset over \\operatorname")
            << "\\underset{\\theta}{\\operatorname{argmax}} f"
            << "\\operatorname*{argmax}_\\theta f";
        QTest::newRow("\\underset over a letter: \\mathop{\\kern0pt b}")
            << "a\\underset{x}{b}c"
            << "a\\mathop{\\kern0pt b}\\limits_x c";
        QTest::newRow("\\overset over a relation is a relation")
            << "a\\overset{!}{=}b"
            << "a\\mathrel{\\mathop{\\kern0pt =}\\limits^!}b";
        QTest::newRow("\\stackrel is a relation") << "a\\stackrel{!}{=}b"
                                                  << "a\\mathrel{\\mathop{=}\\limits^!}b";
    }

    void oversetAndUndersetAreOperatorsWithLimits()
    {
        // amsmath: \underset{#1}{#2} is \mathop{\kern0pt #2}\limits_{#1}, a relation or binary
        // operator when #2 is one: the spacing and the limits' places are an operator's.
        QFETCH(QString, source);
        QFETCH(QString, same);
        const auto glyphs = placedGlyphs(m_typesetter.typeset(source, px, Qt::black));
        const auto expected = placedGlyphs(m_typesetter.typeset(same, px, Qt::black));
        // The pairwise comparison relies on both lists having the same length and the same
        // left-to-right order.
        QCOMPARE(glyphs.size(), expected.size());
        for (int i = 0; i < glyphs.size(); ++i) {
            QCOMPARE(glyphs[i].glyph, expected[i].glyph);
            QVERIFY(QLineF(glyphs[i].origin, expected[i].origin).length() < 0.01);
        }
        // The lower limit of \max hangs at least the font's limit drop below it.
        if (source.startsWith(QLatin1String("\\underset{x}"))) {
            const PlacedGlyph *x = find(glyphs, m_font->scriptGlyphForChar(0x1D465, 1));
            QVERIFY(x);
            QVERIFY(x->origin.y() - glyphs.first().origin.y()
                >= c(MathFont::Constant::LowerLimitBaselineDropMin) - 0.01);
        }
    }

    // vertical says whether the stretched glyph grows along y (a tall delimiter) or along x
    // (arrows and braces).
    void stretchedGlyphsHaveNoSeams_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("long \\xrightarrow")
            << "\\xrightarrow{\\text{a label much longer than any arrow}}" << false;
        QTest::newRow("\\overbrace") << "\\overbrace{a+b+c+d+e+f+g+h+i}" << false;
        QTest::newRow("\\underbrace") << "\\underbrace{a+b+c+d+e+f+g+h+i}" << false;
        QTest::newRow("\\overrightarrow") << "\\overrightarrow{ABCDEFGHIJKLMNOP}" << false;
        QTest::newRow("tall parenthesis")
            << "\\left(\\begin{matrix}a\\\\b\\\\c\\\\d\\\\e\\\\f\\\\g\\end{matrix}\\right." << true;
    }

    // Collects the glyphs of runs marked with a piece axis, each with the interval of the axis it
    // paints, and sorts them by where their ink starts along the axis. It checks overlaps and
    // paint boundaries between neighbours, then snapping to device pixels under three transforms,
    // then paints once.
    void stretchedGlyphsHaveNoSeams()
    {
        QFETCH(QString, source);
        QFETCH(bool, vertical);
        const MathFormula formula = m_typesetter.typeset(source, px, Qt::black);
        struct Piece {
            PlacedGlyph glyph;
            QPair<qreal, qreal> paints; // the stretch of the axis it paints
        };
        QVector<Piece> pieces;
        for (const MathFormula::GlyphRun &run : formula.glyphRuns()) {
            // Runs without a piece axis hold ordinary glyphs, such as the label or the braced
            // content, and are left out.
            if (!run.pieceAxis)
                continue;
            QCOMPARE(run.pieceAxis.testFlag(Qt::Vertical), vertical);
            const QVector<quint32> ids = run.run.glyphIndexes();
            const QVector<QPointF> positions = run.run.positions();
            // run.pieces is parallel to the run's glyph indexes: one painted interval per glyph.
            QCOMPARE(run.pieces.size(), ids.size());
            for (int i = 0; i < ids.size(); ++i)
                pieces.append(
                    { { ids[i], positions[i], run.run.rawFont(), run.color }, run.pieces[i] });
        }
        QVERIFY2(pieces.size() >= 3, "built from the font's assembly");
        // Projects a rect onto the stretch axis as a (start, end) pair, top and bottom or left and
        // right.
        const auto along = [&](const QRectF &r) {
            return vertical ? std::make_pair(r.top(), r.bottom())
                            : std::make_pair(r.left(), r.right());
        };
        std::sort(pieces.begin(), pieces.end(), [&](const Piece &a, const Piece &b) {
            return along(a.glyph.ink()).first < along(b.glyph.ink()).first;
        });
        // Neighbours overlap by the font's minimum connector overlap and by two pixels; each
        // paints up to the middle of the overlap, a pixel or more inside its ink: moving a
        // piece to whole device pixels (half a pixel at most) and cutting on a pixel edge (half
        // a pixel again) leave no pixel unpainted and none painted twice.
        const qreal minimum = std::max<qreal>(2,
            m_font->minConnectorOverlap(
                vertical ? MathFont::Axis::Vertical : MathFont::Axis::Horizontal)
                * scale());
        // The minimum overlap is the larger of 2 px and the font's connector overlap in pixels: an
        // overlap of 40 units in a 1000-unit em at 40 px is 1.6 px, so the 2 px floor wins.
        for (int i = 0; i + 1 < pieces.size(); ++i) {
            const auto [start, end] = along(pieces[i].glyph.ink());
            const auto next = along(pieces[i + 1].glyph.ink());
            QVERIFY2(end - next.first >= minimum - 0.01,
                qPrintable(QStringLiteral("piece %1 overlaps by %2").arg(i).arg(end - next.first)));
            // Neighbours' paint intervals must meet exactly, leaving no strip between them and
            // none covered by both.
            QVERIFY(qAbs(pieces[i].paints.second - pieces[i + 1].paints.first) < 1e-6);
            // Each boundary must lie at least a pixel inside the ink of both pieces it separates.
            QVERIFY(pieces[i].paints.second <= end - 1 + 0.01);
            QVERIFY(pieces[i + 1].paints.first >= next.first + 1 - 0.01);
            // start is bound only by the structured binding and is otherwise not read.
            Q_UNUSED(start);
        }
        // Three device transforms: a fractional shift, a scale of 2 combined with a shift, and a
        // non-integer scale of 1.5.
        for (const QTransform &device : { QTransform::fromTranslate(0.37, 0.81),
                 QTransform::fromScale(2, 2) * QTransform::fromTranslate(0.25, 0.5),
                 QTransform::fromScale(1.5, 1.5) }) {
            for (const Piece &piece : pieces) {
                // snappedToDevice gives a point in formula space that the device maps to whole
                // pixels. In device space it may move at most half a pixel on each axis, hence
                // sqrt(0.5) along the diagonal.
                const QPointF snapped
                    = device.map(MathFormula::snappedToDevice(piece.glyph.origin, device));
                QVERIFY(qAbs(snapped.x() - std::round(snapped.x())) < 1e-6);
                QVERIFY(qAbs(snapped.y() - std::round(snapped.y())) < 1e-6);
                QVERIFY(QLineF(device.map(piece.glyph.origin), snapped).length() <= std::sqrt(0.5));
            }
        }
        // An image of twice the formula's size with a device pixel ratio of 2, painted at a
        // fractional offset to exercise snapping while painting; the result is not inspected.
        QImage image(QSize(qCeil(formula.width()), qCeil(formula.height())) * 2,
            QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        QPainter painter(&image);
        formula.paint(&painter, QPointF(0.3, 0.3));
    }

    void arrayRulesMeetTheirHlines()
    {
        // Vertical rules run from the rule above each row to the rule below it, and stop at the
        // closing \hline: nothing of the array hangs below it.
        const MathFormula formula = m_typesetter.typeset(
            QStringLiteral("\\begin{array}{|c|c|}\\hline a&b\\\\\\hline\\hline c&d\\\\\\hline"
                           "\\end{array}"),
            px, Qt::black);
        // Rules wider than tall are horizontal lines from \hline; the others are vertical column
        // rules.
        QVector<QRectF> across, down;
        for (const MathFormula::Rule &rule : formula.rules())
            (rule.rect.width() > rule.rect.height() ? across : down).append(rule.rect);
        // Four horizontal rules: the top one, the two of the double rule, and the bottom one.
        QCOMPARE(across.size(), 4);
        QCOMPARE(down.size(), 6); // three rules, broken at the double rule
        std::sort(across.begin(), across.end(),
            [](const QRectF &a, const QRectF &b) { return a.top() < b.top(); });
        const qreal eps = 0.01;
        // \hline\hline: two rules \doublerulesep (0.2 em) apart.
        QVERIFY(qAbs(across[2].top() - across[1].bottom() - 0.2 * px) < eps);
        for (const QRectF &rule : down) {
            // A vertical rule starting above the double pair belongs to the first row and must run
            // from the top rule's bottom to the pair's first rule. Any other runs from the pair's
            // second rule to the bottom rule.
            const bool upper = rule.top() < across[1].top();
            QVERIFY(qAbs(rule.top() - (upper ? across[0] : across[2]).bottom()) < eps);
            QVERIFY(qAbs(rule.bottom() - (upper ? across[1] : across[3]).top()) < eps);
        }
        // The formula's height must equal the span from the top rule to the bottom rule, so
        // nothing lies outside them.
        QVERIFY(qAbs(formula.height() - (across[3].bottom() - across[0].top())) < eps);
    }

    void dashedRulesAreDashed()
    {
        // ':' in the column spec and \hdashline draw dashes and gaps of 0.4 em (arydshln's
        // 4 pt); '|' and \hline draw one rule.
        const auto rules = [&](const QString &source, bool acrossWanted) {
            QVector<QRectF> out;
            for (const MathFormula::Rule &rule :
                m_typesetter.typeset(source, px, Qt::black).rules()) {
                if ((rule.rect.width() > rule.rect.height()) == acrossWanted)
                    out.append(rule.rect);
            }
            return out;
        };
        const QString dashed
            = QStringLiteral("\\begin{array}{c:c}a&b\\\\\\hdashline c&d\\\\e&f\\\\g&h\\end{array}");
        const QString solid
            = QStringLiteral("\\begin{array}{c|c}a&b\\\\\\hline c&d\\\\e&f\\\\g&h\\end{array}");
        // The solid array's \hline is one rule.
        QCOMPARE(rules(solid, true).size(), 1);
        QCOMPARE(rules(solid, false).size(), 2); // above and below the \hline
        for (const bool acrossWanted : { true, false }) {
            QVector<QRectF> dashes = rules(dashed, acrossWanted);
            // At least four dashes in each direction.
            QVERIFY(dashes.size() >= 4);
            std::sort(dashes.begin(), dashes.end(), [&](const QRectF &a, const QRectF &b) {
                return acrossWanted ? a.left() < b.left() : a.top() < b.top();
            });
            int gaps = 0;
            for (int i = 0; i < dashes.size(); ++i) {
                const QRectF &d = dashes[i];
                // Every dash is 0.4 em long, 16 px at 40 px.
                QVERIFY(qAbs((acrossWanted ? d.width() : d.height()) - 0.4 * px) < 0.01);
                if (i == 0)
                    continue;
                const qreal gap = acrossWanted ? d.left() - dashes[i - 1].right()
                                               : d.top() - dashes[i - 1].bottom();
                // The 0.2 em threshold, 8 px here, tells the short break in a vertical rule apart
                // from gaps between dashes.
                if (gap < 0.2 * px)
                    continue; // a vertical rule starts again below the dashed line
                // Spread so that a dash ends either end: gaps about a dash long.
                QVERIFY2(
                    gap >= 0.2 * px - 0.01 && gap <= 0.6 * px, qPrintable(QString::number(gap)));
                // Gaps between 8 and 24 px count as dash gaps, and each line needs at least two.
                ++gaps;
            }
            QVERIFY(gaps >= 2);
        }
    }

    void equationNumbersStandApart()
    {
        // A numbered display keeps its numbers out of its width, in a column after a 1 em gap,
        // right-aligned there, on their lines.
        const QString body = QStringLiteral("a=b");
        const MathFormula plain = m_typesetter.typeset(body, px, Qt::black);
        // { 7, {} } is a MathNumbering starting at 7 with no labels, so the equation is numbered
        // (7).
        const MathFormula numbered = m_typesetter.typeset(
            QStringLiteral("\\begin{equation}a=b\\end{equation}"), px, Qt::black, { 7, {} });
        // A formula without numbers has no tag width.
        QCOMPARE(plain.tagWidth(), 0.0);
        // The number adds nothing to width(): the numbered body is as wide as the plain a=b.
        QVERIFY(qAbs(numbered.width() - plain.width()) < 0.01);
        // tagWidth spans the 1 em gap as well as the number, so it exceeds one em.
        QVERIFY(numbered.tagWidth() > px);
        MathFont *roman = MathFontSet::systemFonts()->textFace(MathFontSet::TextFace::Roman);
        QVector<quint32> tagGlyphs;
        qreal tagLeft = 1e9, tagRight = -1e9;
        // Only runs marked as tag are gathered; their extent uses design advances, since the glyph
        // ink of a parenthesis differs from its advance.
        for (const MathFormula::GlyphRun &run : numbered.glyphRuns()) {
            if (!run.tag)
                continue;
            const QVector<quint32> ids = run.run.glyphIndexes();
            const QVector<QPointF> advances
                = run.run.rawFont().advancesForGlyphIndexes(ids, QRawFont::UseDesignMetrics);
            tagGlyphs += ids;
            for (int i = 0; i < ids.size(); ++i) {
                tagLeft = std::min(tagLeft, run.run.positions()[i].x());
                tagRight = std::max(tagRight, run.run.positions()[i].x() + advances[i].x());
            }
        }
        // The tag must draw exactly the roman glyphs for (, 7 and ), in that order.
        QCOMPARE(tagGlyphs,
            (QVector<quint32> {
                roman->glyphForChar('('), roman->glyphForChar('7'), roman->glyphForChar(')') }));
        QVERIFY(tagLeft >= numbered.width() + px - 0.01);
        QVERIFY(qAbs(tagRight - (numbered.width() + numbered.tagWidth())) < 0.05);
        // Painting with a shift moves the numbers alone.
        QImage image(400, 100, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // The third argument is the shift applied to the numbers; this only checks that painting
        // with it returns.
        numbered.paint(&painter, QPointF(0, 0), 100);
    }

    void numberingRunsThroughTheDocument()
    {
        // Four blocks, each a list of formulas. Block 0's align numbers a and c as 1 and 2, since
        // b is \notag. Block 1's equation takes 3 and its gather* numbers nothing. Block 2's
        // \tag{T} uses no counter. So the blocks start at 1, 3, 4 and 4, and the empty block keeps
        // the running value.
        const QVector<MathNumbering> numbering = MathNumbering::documentWide({
            { QStringLiteral("\\begin{align}a\\label{first}\\\\b\\notag\\\\c\\end{align}"),
                QStringLiteral("x") },
            { QStringLiteral("\\begin{equation}c\\label{third}\\end{equation}"),
                QStringLiteral("\\begin{gather*}d\\label{none}\\end{gather*}") },
            { QStringLiteral("y\\tag{T}\\label{tagged}") },
            {},
        });
        QCOMPARE(numbering.size(), 4);
        QCOMPARE(numbering[0].first, 1);
        QCOMPARE(numbering[1].first, 3);
        QCOMPARE(numbering[2].first, 4);
        QCOMPARE(numbering[3].first, 4);
        // Labels are gathered from the whole document, so every block sees all of them. The label
        // inside gather* is missing because its line has no number.
        const QHash<QString, QString> labels { { QStringLiteral("first"), QStringLiteral("1") },
            { QStringLiteral("third"), QStringLiteral("3") },
            { QStringLiteral("tagged"), QStringLiteral("T") } };
        for (const MathNumbering &n : numbering)
            QCOMPARE(n.labels, labels);
        // after() gives the numbering that follows a formula: a numbered equation advances block
        // 1's 3 to 4, while x+y leaves it at 3.
        QCOMPARE(numbering[1].after(QStringLiteral("\\begin{equation}c\\end{equation}")).first, 4);
        QCOMPARE(numbering[1].after(QStringLiteral("x+y")).first, 3);
        // A formula that numbers and refers to nothing looks the same wherever it stands.
        QVERIFY(numbering[1].dependencyKey(QStringLiteral("x+y")).isEmpty());
        const QString numbered = QStringLiteral("\\begin{equation}c\\end{equation}");
        QVERIFY(numbering[1].dependencyKey(numbered) != numbering[2].dependencyKey(numbered));
        QVERIFY(!numbering[1].dependencyKey(QStringLiteral("\\eqref{third}")).isEmpty());
    }

    // An empty expected string means the reference must yield exactly one error, whose source is
    // the whole input.
    void referencesShowTheirLabels_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("shown"); // empty: an error mark
        QTest::newRow("\\eqref") << "\\eqref{third}"
                                 << "(3)";
        QTest::newRow("\\ref") << "\\ref{third}"
                               << "3";
        QTest::newRow("\\ref to a \\tag") << "\\ref{tagged}"
                                          << "T";
        QTest::newRow("\\eqref in text") << "\\text{see \\eqref{third}}"
                                         << "see (3)";
        // The equation is numbered 5 by the MathNumbering below. The reference resolves own
        // through the document's labels to 9, which take priority over the formula's own label.
        QTest::newRow("the document's label before the formula's own")
            << "\\begin{equation}a\\label{own}\\end{equation}\\eqref{own}"
            << "(5)(9)"; // not one environment: its number stays in it
        // mine is not among the document's labels, so the reference resolves to the formula's own
        // number, 5.
        QTest::newRow("a label of the same formula")
            << "\\begin{equation}a\\label{mine}\\end{equation}\\eqref{mine}"
            << "(5)(5)";
        QTest::newRow("no such label") << "\\eqref{missing}" << QString();
    }

    // Glyphs outside the math family, equation numbers included, are compared in x order with the
    // roman glyphs of the expected text.
    void referencesShowTheirLabels()
    {
        QFETCH(QString, source);
        QFETCH(QString, shown);
        // Numbering starts at 5, with three document labels.
        const MathNumbering numbering { 5,
            { { QStringLiteral("third"), QStringLiteral("3") },
                { QStringLiteral("tagged"), QStringLiteral("T") },
                { QStringLiteral("own"), QStringLiteral("9") } } };
        const MathFormula formula = m_typesetter.typeset(source, px, Qt::black, numbering);
        if (shown.isEmpty()) {
            QCOMPARE(formula.errors().size(), 1);
            QCOMPARE(formula.errors().first().source, source);
            return;
        }
        QVERIFY(!formula.hasErrors());
        MathFont *roman = MathFontSet::systemFonts()->textFace(MathFontSet::TextFace::Roman);
        QVector<quint32> expected;
        for (const QChar ch : shown)
            expected << roman->glyphForChar(ch.unicode());
        QVector<quint32> drawn;
        for (const PlacedGlyph &g : placedGlyphs(formula)) {
            if (g.font.familyName() != QLatin1String("Latin Modern Math"))
                drawn << g.glyph;
        }
        QCOMPARE(drawn, expected);
    }

    // After \left and after \right, neither x nor y is a delimiter: each command reports its own
    // error, and x and y are then typeset as ordinary letters in the text colour.
    void errorsKeepTheirTokens()
    {
        // TeX's "Missing delimiter": the token that is no delimiter is read as what it is.
        const MathFormula formula
            = m_typesetter.typeset(QStringLiteral("\\left x a \\right y"), px, Qt::black);
        const QVector<MathFormula::Error> errors = formula.errors();
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors[0].source, QStringLiteral("\\left"));
        QCOMPARE(errors[1].source, QStringLiteral("\\right"));
        const auto glyphs = placedGlyphs(formula);
        const PlacedGlyph *x = find(glyphs, glyphOf(0x1D465));
        const PlacedGlyph *a = find(glyphs, glyphOf(0x1D44E));
        const PlacedGlyph *y = find(glyphs, glyphOf(0x1D466));
        QVERIFY(x && a && y);
        QCOMPARE(x->color, QColor(Qt::black));
        QCOMPARE(y->color, QColor(Qt::black));
        // Marks and letters must not overlap: the \left mark lies before x, and the \right mark
        // lies after a and before y.
        QVERIFY(x->ink().left() >= errors[0].rect.right());
        QVERIFY(errors[1].rect.left() >= a->ink().right());
        QVERIFY(y->ink().left() >= errors[1].rect.right());

        // An environment never closed is marked after what it holds.
        const MathFormula open
            = m_typesetter.typeset(QStringLiteral("\\begin{pmatrix}a&b\\\\c&d"), px, Qt::black);
        // An unclosed pmatrix gives one error, whose source is its \begin command.
        QCOMPARE(open.errors().size(), 1);
        const QRectF mark = open.errors().first().rect;
        QCOMPARE(open.errors().first().source, QStringLiteral("\\begin{pmatrix}"));
        qreal right = 0;
        int drawn = 0;
        for (const PlacedGlyph &g : placedGlyphs(open)) {
            // Only black glyphs count as content, since the error mark is drawn in the error
            // colour.
            if (g.color == QColor(Qt::black)) {
                right = std::max(right, g.ink().right());
                ++drawn;
            }
        }
        QVERIFY(drawn >= 6); // four letters and the parentheses
        // The mark must start at or right of the content's rightmost ink.
        QVERIFY(mark.left() >= right - 0.01);
    }

    void fontsOfTheAlphabets()
    {
        // \mathscr is the roundhand script of the STIX fonts, \mathcal Latin Modern's
        // calligraphic letters; \textsc uses the small capitals face.
        const auto fontOf = [&](const QString &source) {
            // Family of the leftmost glyph, or an empty string when nothing is drawn.
            const auto glyphs = placedGlyphs(m_typesetter.typeset(source, px, Qt::black));
            return glyphs.isEmpty() ? QString() : glyphs.first().font.familyName();
        };
        QCOMPARE(fontOf(QStringLiteral("\\mathcal{F}")), QStringLiteral("Latin Modern Math"));
        QVERIFY2(fontOf(QStringLiteral("\\mathscr{F}")).startsWith(QLatin1String("STIX")),
            qPrintable(fontOf(QStringLiteral("\\mathscr{F}"))));
        // A following subscript must not move the script letter back to the math font.
        QVERIFY2(fontOf(QStringLiteral("\\mathscr{L}_x")).startsWith(QLatin1String("STIX")),
            qPrintable(fontOf(QStringLiteral("\\mathscr{L}"))));
        QVERIFY(fontOf(QStringLiteral("\\textsc{a}")).contains(QLatin1String("Caps")));
        QVERIFY(fontOf(QStringLiteral("\\text{\\textsc{a}}")).contains(QLatin1String("Caps")));
    }

    void boxesAroundText()
    {
        // \fboxsep (0.3 em) around the text, a frame of \fboxrule (0.04 em), a background under.
        const MathFormula formula
            = m_typesetter.typeset(QStringLiteral("\\fcolorbox{red}{yellow}{ab}"), px, Qt::black);
        const QVector<MathFormula::Rule> rules = formula.rules();
        // One background rect and four frame sides.
        QCOMPARE(rules.size(), 5);
        QCOMPARE(rules[0].color, QColor(Qt::yellow)); // painted first
        for (int i = 1; i < 5; ++i) {
            QCOMPARE(rules[i].color, QColor(Qt::red));
            // Each frame side is 0.04 em thick, 1.6 px at 40 px.
            QVERIFY(
                qAbs(std::min(rules[i].rect.width(), rules[i].rect.height()) - 0.04 * px) < 0.01);
        }
        const auto glyphs = placedGlyphs(formula);
        QCOMPARE(glyphs.size(), 2);
        // The text starts 0.34 em inside the background's left edge: 0.3 em of separation plus
        // 0.04 em of frame, 13.6 px at 40 px.
        QVERIFY(qAbs(glyphs.first().origin.x() - rules[0].rect.left() - 0.34 * px) < 0.01);
        QVERIFY(rules[0].rect.contains(glyphs.first().ink() | glyphs.last().ink()));
        const MathFormula colour
            = m_typesetter.typeset(QStringLiteral("\\colorbox{yellow}{ab}"), px, Qt::black);
        // Without a frame, \colorbox draws only its background.
        QCOMPARE(colour.rules().size(), 1);
        const MathFormula raised = m_typesetter.typeset(
            QStringLiteral("a\\raisebox{0.5em}{b}\\raisebox{-0.25em}{c}"), px, Qt::black);
        const auto abc = placedGlyphs(raised);
        QCOMPARE(abc.size(), 3);
        // Raising b by 0.5 em moves its baseline up 20 px at 40 px; lowering c by 0.25 em puts it
        // 10 px below a, since y grows downward.
        QVERIFY(qAbs(abc[0].origin.y() - abc[1].origin.y() - 0.5 * px) < 0.01);
        QVERIFY(qAbs(abc[2].origin.y() - abc[0].origin.y() - 0.25 * px) < 0.01);
    }

    void cancelStrokes()
    {
        const auto strokes = [&](const QString &source) {
            // lines() gives stroke segments with their widths, separate from the rectangular
            // rules.
            return m_typesetter.typeset(source, px, Qt::black).lines();
        };
        const QVector<MathFormula::Line> one = strokes(QStringLiteral("\\cancel{x}"));
        QCOMPARE(one.size(), 1);
        QCOMPARE(strokes(QStringLiteral("\\xcancel{x}")).size(), 2);
        // Corner to corner of the content, rising to the right (falling for \bcancel), as thick
        // as a fraction bar.
        const MathFormula formula
            = m_typesetter.typeset(QStringLiteral("\\cancel{x}"), px, Qt::black);
        const PlacedGlyph x = placedGlyphs(formula).first();
        const QLineF line = one.first().line;
        // The \cancel stroke must run from below the ink's bottom to above its top, going left to
        // right.
        QVERIFY(line.p1().y() > x.ink().bottom() && line.p2().y() < x.ink().top());
        QVERIFY(line.p1().x() < line.p2().x());
        QVERIFY(qAbs(one.first().width - c(MathFont::Constant::FractionRuleThickness)) < 0.01);
        const QLineF back = strokes(QStringLiteral("\\bcancel{x}")).first().line;
        // \bcancel goes down to the right: y grows together with x.
        QVERIFY(back.p1().y() < back.p2().y() && back.p1().x() < back.p2().x());
        // The content keeps its width.
        QVERIFY(qAbs(m_typesetter.typeset(QStringLiteral("a\\cancel{x}b"), px, Qt::black).width()
                    - m_typesetter.typeset(QStringLiteral("axb"), px, Qt::black).width())
            < 0.01);
    }

    void sideSetScripts()
    {
        // amsmath's \sideset: scripts left and right of the operator, which keeps its limits
        // centred on itself.
        const auto glyphs = placedGlyphs(
            m_typesetter.typeset(QStringLiteral("\\sideset{_a^b}{_c^d}\\sum_{n}"), px, Qt::black));
        const PlacedGlyph *sum = nullptr;
        for (const PlacedGlyph &g : glyphs) {
            // The glyph taller than one em is taken as the display summation; if several were that
            // tall, the last in x order would win.
            if (g.ink().height() > px)
                sum = &g;
        }
        QVERIFY(sum);
        // Scripts are looked up in their first-level script forms.
        const auto script
            = [&](char32_t ch) { return find(glyphs, m_font->scriptGlyphForChar(ch, 1)); };
        const PlacedGlyph *a = script(0x1D44E), *b = script(0x1D44F), *cc = script(0x1D450),
                          *d = script(0x1D451), *n = script(0x1D45B);
        QVERIFY(a && b && cc && d && n);
        QVERIFY(a->ink().right() <= sum->ink().left() && b->ink().right() <= sum->ink().left());
        QVERIFY(cc->ink().left() >= sum->ink().right() - 0.01);
        QVERIFY(d->ink().left() >= sum->ink().right() - 0.01);
        // On each side the subscript sits lower, at a larger y, than the superscript.
        QVERIFY(a->origin.y() > b->origin.y() && cc->origin.y() > d->origin.y());
        QVERIFY(n->ink().top() > sum->ink().bottom());
        // The limit n must be centred under the sum within half a pixel.
        QVERIFY(qAbs(n->ink().center().x() - sum->ink().center().x()) < 0.5);
    }

    void rootDegrees()
    {
        // \root 3\of x is \sqrt[3]{x}; amsmath's \leftroot and \uproot move the degree in mu.
        const auto glyphs = [&](const QString &source) {
            return placedGlyphs(m_typesetter.typeset(source, px, Qt::black));
        };
        const auto plain = glyphs(QStringLiteral("\\sqrt[3]{x}"));
        const auto root = glyphs(QStringLiteral("\\root 3\\of x"));
        QCOMPARE(root.size(), plain.size());
        for (int i = 0; i < root.size(); ++i)
            QVERIFY(QLineF(root[i].origin, plain[i].origin).length() < 0.01);
        const auto moved = glyphs(QStringLiteral("\\sqrt[\\leftroot{2}\\uproot{3}3]{x}"));
        // The degree is set at the second script level, so its 3 is looked up in that size's form.
        const quint32 three = m_font->scriptGlyphForChar('3', 2);
        const PlacedGlyph *before = find(plain, three), *after = find(moved, three);
        const PlacedGlyph *x0 = find(plain, glyphOf(0x1D465)), *x1 = find(moved, glyphOf(0x1D465));
        QVERIFY(before && after && x0 && x1);
        // At 40 px one mu is 40 / 18, about 2.22 px.
        const qreal mu = px / 18;
        QVERIFY(qAbs((after->origin.x() - x1->origin.x()) - (before->origin.x() - x0->origin.x())
                    + 2 * mu)
            < 0.01);
        QVERIFY(qAbs((x1->origin.y() - after->origin.y()) - (x0->origin.y() - before->origin.y())
                    - 3 * mu)
            < 0.01);
    }

    void cellsSpanFillAndRule()
    {
        const auto glyphs = [&](const QString &source) {
            return placedGlyphs(m_typesetter.typeset(source, px, Qt::black));
        };
        const quint32 a = glyphOf(0x1D44E), b = glyphOf(0x1D44F), cc = glyphOf(0x1D450);
        // \multicolumn{2}{l}: from the first column's left edge; {r}: to the second's right.
        const auto left = glyphs(QStringLiteral("\\begin{array}{cc}a&b\\\\\\multicolumn{2}{l}{c}"
                                                "\\end{array}"));
        // With l alignment, c starts where a starts.
        QVERIFY(qAbs(find(left, cc)->origin.x() - find(left, a)->origin.x()) < 0.01);
        const auto right = glyphs(QStringLiteral("\\begin{array}{cc}a&b\\\\\\multicolumn{2}{r}{c}"
                                                 "\\end{array}"));
        // A glyph's end: origin plus advance plus italic correction, in pixels.
        const auto end = [&](const PlacedGlyph *g) {
            const MathFont::GlyphMetrics &m = m_font->metrics(g->glyph);
            return g->origin.x() + (m.advance + m.italic) * scale();
        };
        // With r alignment, c ends where b ends.
        QVERIFY(qAbs(end(find(right, cc)) - end(find(right, b))) < 0.01);
        // A spanning cell wider than its columns widens them.
        const MathFormula wide = m_typesetter.typeset(
            QStringLiteral("\\begin{array}{cc}a&b\\\\\\multicolumn{2}{c}{aaaaaaaa}\\end{array}"),
            px, Qt::black);
        // Eight a's spanning two columns make the array at least eight advances of a wide.
        QVERIFY(wide.width() >= 8 * m_font->metrics(a).advance * scale());
        // \hfill takes what the column has to spare.
        const auto fill
            = glyphs(QStringLiteral("\\begin{array}{c}a\\hfill b\\\\cccccc\\end{array}"));
        // \hfill pushes a to the column's left edge and b to its right edge; the column's right
        // edge is the end of the sixth c, found with nth 5.
        QVERIFY(qAbs(find(fill, a)->origin.x() - find(fill, cc)->origin.x()) < 0.01);
        QVERIFY(qAbs(end(find(fill, b)) - end(find(fill, cc, 5))) < 0.01);
        // \cline{2-3} runs under the second and third columns only.
        const MathFormula cline = m_typesetter.typeset(
            QStringLiteral("\\begin{array}{ccc}a&b&c\\\\\\cline{2-3}a&b&c\\end{array}"), px,
            Qt::black);
        // Only the \cline draws a rule here. It must start between a and b and reach at least to
        // the end of c's ink.
        QCOMPARE(cline.rules().size(), 1);
        const QRectF rule = cline.rules().first().rect;
        const auto abc = placedGlyphs(cline);
        QVERIFY(rule.left() > find(abc, a)->ink().right());
        QVERIFY(rule.left() < find(abc, b)->ink().left());
        QVERIFY(rule.right() >= find(abc, cc)->ink().right());
    }

    void intertextLines()
    {
        // \intertext sets its text at the display's left edge between two lines of the
        // alignment, which stay aligned; 1 em above and below it (0.5 em for \shortintertext).
        const MathFormula formula = m_typesetter.typeset(
            QStringLiteral("\\begin{align*}aaaaaaaa&=b\\\\\\intertext{so}c&=d\\end{align*}"), px,
            Qt::black);
        const auto glyphs = placedGlyphs(formula);
        MathFont *roman = MathFontSet::systemFonts()->textFace(MathFontSet::TextFace::Roman);
        const PlacedGlyph *s = nullptr;
        // s is matched by the roman glyph id outside the math family; if several glyphs matched,
        // the last would be kept.
        for (const PlacedGlyph &g : glyphs) {
            if (g.glyph == roman->glyphForChar('s')
                && g.font.familyName() != QLatin1String("Latin Modern Math"))
                s = &g;
        }
        const PlacedGlyph *a = find(glyphs, glyphOf(0x1D44E));
        const PlacedGlyph *cc = find(glyphs, glyphOf(0x1D450));
        QVERIFY(s && a && cc);
        // The text starts at a's x, which is the display's left edge because aaaaaaaa is the
        // widest left side.
        QVERIFY(qAbs(s->origin.x() - a->origin.x()) < 0.01);
        QVERIFY(a->origin.y() < s->origin.y() && s->origin.y() < cc->origin.y());
        // At least one em, px, between the baselines above and below the text.
        QVERIFY(s->origin.y() - a->origin.y() >= px);
        QVERIFY(cc->origin.y() - s->origin.y() >= px);
        // Collects the x of each = glyph; the two lines' = signs must line up.
        const auto equals = [&](const QVector<PlacedGlyph> &list) {
            QVector<qreal> xs;
            for (const PlacedGlyph &g : list) {
                if (g.glyph == glyphOf('='))
                    xs << g.origin.x();
            }
            return xs;
        };
        const QVector<qreal> xs = equals(glyphs);
        QCOMPARE(xs.size(), 2);
        QVERIFY(qAbs(xs[0] - xs[1]) < 0.01);
    }

    void scalesWithSize()
    {
        // Typesets the first corpus block at 20 and 40 px. Width and height must double, within
        // 0.02 of the ratio.
        const QString source = readCorpus().first().source;
        const MathFormula small = m_typesetter.typeset(source, 20, Qt::black);
        const MathFormula large = m_typesetter.typeset(source, 40, Qt::black);
        QVERIFY(qAbs(large.width() / small.width() - 2) < 0.02);
        QVERIFY(qAbs(large.height() / small.height() - 2) < 0.02);
    }

    void colours()
    {
        const QColor text(0x33, 0x66, 0x99);
        const MathFormula formula = m_typesetter.typeset(
            QStringLiteral("a\\color{red}b\\textcolor{#0000FF}{c}\\foo"), px, text);
        QCOMPARE(formula.errors().size(), 1);
        const auto glyphs = placedGlyphs(formula);
        const PlacedGlyph *a = find(glyphs, glyphOf(0x1D44E));
        const PlacedGlyph *b = find(glyphs, glyphOf(0x1D44F));
        const PlacedGlyph *c = find(glyphs, glyphOf(0x1D450));
        QVERIFY(a && b && c);
        QCOMPARE(a->color, text);
        QCOMPARE(b->color, QColor(Qt::red));
        QCOMPARE(c->color, QColor(Qt::blue));
        // The error mark is rightmost, so last in x order. Its colour must be reddish yet differ
        // from pure red, so it stays distinct from a user's \color{red}.
        const QColor errorColor = glyphs.last().color;
        QVERIFY(errorColor.red() > 150 && errorColor.green() < 60 && errorColor != QColor(Qt::red));
        // The only rules in this formula form the error mark's frame.
        for (const MathFormula::Rule &rule : formula.rules())
            QCOMPARE(rule.color, errorColor); // the error's frame
        // Dark appearance: light text keeps the error mark readable.
        const MathFormula dark
            = m_typesetter.typeset(QStringLiteral("\\foo"), px, QColor(230, 230, 230));
        // With light text, the error mark's colour must have lightness above 0.5.
        QVERIFY(placedGlyphs(dark).first().color.lightnessF() > 0.5);
    }

    void otherScriptsUseAFallbackFont()
    {
        // Skips when Qt lists no font family for Simplified Chinese.
        if (QFontDatabase().families(QFontDatabase::SimplifiedChinese).isEmpty()) {
            QTest::qSkip("no font for Chinese installed", __FILE__, __LINE__);
            return;
        }
        const MathFormula formula = m_typesetter.typeset(QStringLiteral("x = 如果"), px, Qt::black);
        QVERIFY(!formula.hasErrors());
        int fallbackGlyphs = 0;
        for (const PlacedGlyph &g : placedGlyphs(formula)) {
            if (g.font.familyName() != QLatin1String("Latin Modern Math") && g.glyph != 0
                && g.font.supportsCharacter(QChar(0x5982)))
                ++fallbackGlyphs;
        }
        // Exactly the two Han characters must come from a fallback font that covers the first of
        // them.
        QCOMPARE(fallbackGlyphs, 2);
    }

    void noMathFont()
    {
        // Neither path gives a math font: one does not exist and the other is a text file from the
        // test data.
        const MathTypesetter none({ QStringLiteral("/nonexistent/font.otf"),
            QStringLiteral(QUILLMOX_TEST_DATA "/README.md") });
        QVERIFY(!none.isValid());
        QVERIFY(!none.errorString().isEmpty());
        const MathFormula formula = none.typeset(QStringLiteral("x^2"), px, Qt::black);
        QVERIFY(!formula.isValid());
        QVERIFY(!formula.errorString().isEmpty());
        // An invalid formula keeps its source, has zero width, and can still be painted.
        QCOMPARE(formula.width(), 0.0);
        QCOMPARE(formula.source(), QStringLiteral("x^2"));
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        formula.paint(&painter, QPointF());
        // A default-constructed formula is invalid too.
        QVERIFY(!MathFormula().isValid());
    }

    void sourceIsTrimmedForCopy()
    {
        const MathFormula formula
            = m_typesetter.typeset(QStringLiteral("\n  \\frac{a}{b}\t\r\n"), px, Qt::black);
        // Leading and trailing newlines, spaces, tabs and carriage returns are removed from
        // source(); the next line requires an empty source to give a valid formula.
        QCOMPARE(formula.source(), QStringLiteral("\\frac{a}{b}"));
        QVERIFY(m_typesetter.typeset(QString(), px, Qt::black).isValid());
    }

    void cacheKeepsAndEvicts()
    {
        // A cache holding at most two formulas.
        MathFormulaCache cache(2);
        QCOMPARE(cache.capacity(), 2);
        const MathFormula first = cache.formula(QStringLiteral("a"), px, Qt::black);
        QVERIFY(first.isValid());
        // A second request with the same source, size and colour returns the stored formula: its
        // first glyph run compares equal.
        QCOMPARE(cache.formula(QStringLiteral("a"), px, Qt::black).glyphRuns().first().run,
            first.glyphRuns().first().run);
        QCOMPARE(cache.count(), 1);
        cache.formula(QStringLiteral("a"), px, Qt::white); // another colour: another entry
        QCOMPARE(cache.count(), 2);
        cache.formula(QStringLiteral("a"), 2 * px, Qt::black); // another size: evicts one
        QCOMPARE(cache.count(), 2);
        // The entry for the new size must match a fresh typeset at that size.
        QCOMPARE(cache.formula(QStringLiteral("a"), 2 * px, Qt::black).width(),
            m_typesetter.typeset(QStringLiteral("a"), 2 * px, Qt::black).width());
        cache.clear();
        QCOMPARE(cache.count(), 0);
    }

    // Display formulas of the kinds the corpus holds, painted in both appearances, ink only
    // inside their own box (view_renders writes the same pictures for people to look at).
    void paintsInsideItsBox_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("dark");
        const QVector<CorpusBlock> blocks = readCorpus();
        // Ten corpus indexes, each painted in both appearances. value() returns an empty block for
        // an index past the end of the corpus.
        for (int index : { 0, 7, 13, 20, 24, 28, 36, 59, 67, 70 }) {
            QTest::addRow("%02d light", index) << blocks.value(index).source << false;
            QTest::addRow("%02d dark", index) << blocks.value(index).source << true;
        }
    }

    void paintsInsideItsBox()
    {
        QFETCH(QString, source);
        QFETCH(bool, dark);
        const QColor ink = dark ? QColor(230, 230, 232) : QColor(Qt::black);
        const QColor background = dark ? QColor(30, 30, 32) : QColor(Qt::white);
        // Typeset at 24 px, smaller than the other tests.
        const MathFormula formula = m_typesetter.typeset(source, 24, ink);
        QVERIFY(formula.isValid());
        QVERIFY(formula.width() > 0 && formula.height() > 0);
        // A 16 px margin on each side leaves room to catch ink that falls outside the formula's
        // box.
        const int margin = 16;
        QImage image(
            QSize(qCeil(formula.width()), qCeil(formula.height())) + 2 * QSize(margin, margin),
            QImage::Format_ARGB32_Premultiplied);
        image.fill(background);
        QPainter painter(&image);
        formula.paint(&painter, QPointF(margin, margin));
        painter.end();
        QRect painted;
        // Any pixel that differs from the background counts as painted; their bounding rect is
        // built up pixel by pixel.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != background.rgb())
                    painted |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY(!painted.isEmpty());
        // Antialiasing may touch the pixel beside an edge.
        const QRect box = QRectF(margin, margin, formula.width(), formula.height())
                              .toAlignedRect()
                              .adjusted(-1, -1, 1, 1);
        // The failure message gives the painted rect and the allowed box, each as x,y followed by
        // width x height.
        QVERIFY2(box.contains(painted),
            qPrintable(QStringLiteral("ink at %1,%2 %3x%4 outside the box %5,%6 %7x%8")
                           .arg(painted.x())
                           .arg(painted.y())
                           .arg(painted.width())
                           .arg(painted.height())
                           .arg(box.x())
                           .arg(box.y())
                           .arg(box.width())
                           .arg(box.height())));
    }
};

// QTEST_MAIN creates the application object and runs every test slot; the moc include supplies the
// meta-object code for a QObject class defined in a .cpp file.
QTEST_MAIN(TestMathTypesetter)
#include "tst_mathtypesetter.moc"
