#pragma once

#include "MathCommand.h"
#include "MathLexer.h"
#include "MathNode.h"
#include "MathNumbering.h"
#include "MathSymbols.h"

#include <QHash>
#include <QString>

#include <vector>

namespace Quillmox {

/// Reads the TeX source of a formula into a math list, the way TeX's math mode with amsmath
/// does: symbols, scripts, fractions, roots, delimiters, accents, fonts, text, spacing,
/// environments and per-formula macros. Bad input never stops it: an unknown command, an
/// unbalanced brace or a stray & becomes an Error node in place and the rest is read as usual.
/// Budgets on macro expansion, nesting and size turn runaway input into an error too.
class MathParser {
public:
    /// Limits that keep hostile input cheap; generous for anything a person writes.
    static constexpr int maxDepth = 64;
    static constexpr int maxNodes = 20000;
    static constexpr int maxExpansions = 2000;
    static constexpr int maxExpandedTokens = 50000;
    static constexpr int maxRows = 2000;
    static constexpr int maxColumns = 100;
    static constexpr qreal maxDimension = 100; // em

    /// A label set by \label on a numbered or tagged line, and what \ref shows for it.
    struct Label {
        QString name;
        int number = 0; // the line's number; 0 for a line with a \tag
        QString tag; // the \tag's text, for a tagged line
    };

    /// A parser for a formula whose first numbered line takes numbering.first, and whose \ref
    /// and \eqref look their labels up in numbering.labels.
    explicit MathParser(const QString &source, const MathNumbering &numbering = MathNumbering());

    /// The whole formula. Top-level \\ lines and & columns (which renderers accept outside any
    /// environment) become one aligned block.
    MathList parse();
    /// How many Error nodes the parse produced.
    int errorCount() const { return m_errorCount; }
    /// After parse(): the lines that took a number, the labels set and the names referred to.
    int equationCount() const { return m_equationNumber; }
    const std::vector<Label> &labels() const { return m_labels; }
    const QStringList &references() const { return m_references; }

private:
    using Kind = MathNode::Kind;
    using TT = MathToken::Type;
    using V = MathSymbols::Variant;

    enum Stop : unsigned {
        StopGroup = 1, // }
        StopAlign = 2, // &
        StopRow = 4, // \\ \cr \newline
        StopEnd = 8, // \end
        StopRight = 16, // \right and \middle
        StopBracket = 32, // ]
        StopMathShift = 64, // $
        StopParen = 128, // \) closing \( in text
        StopOf = 256 // \of closing the degree of \root
    };

    struct Macro {
        int params = 0;
        bool hasDefault = false;
        std::vector<MathToken> defaultArg;
        std::vector<MathToken> body;
        bool builtin = false; // a package's definition: its tokens point at the call
    };

    struct RowState {
        bool noNumber = false;
        bool hasTag = false;
        bool tagStar = false;
        MathList tag;
        QString tagText; // the \tag's text, for \ref
        QStringList labels;
    };

    struct RootShift {
        bool active = false; // inside the degree of a root, where \leftroot and \uproot work
        qreal left = 0, up = 0; // mu
    };

    struct Infix {
        int at = -1; // where the numerator ends in the list
        std::unique_ptr<MathNode> node; // the fraction \over and its kin started
    };

    /// Whether a line of an environment takes the next equation number.
    enum class Numbering : quint8 { None, Numbered };
    /// Whether \intertext may start a line of an environment.
    enum class TextLines : quint8 { No, Allowed };

    static const QHash<QString, MathCommand> &commands();
    friend class MathCommandTable;
    static bool isLetter(char32_t ch)
    {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    }
    /// "13mm", "-1.ex", "0.4pt", "  -.5 em plus 1fil": the first dimension, in em.
    static qreal parseDimension(QStringView s, bool *ok);

    /// Whether tokens read back as text keep their braces.
    enum class Braces : quint8 { Kept, Dropped };

    // Tokens (MathParser.cpp)
    MathToken rawNext();
    MathToken next();
    MathToken peek();
    void pushBack(const MathToken &t);
    void skipSpaces();
    std::vector<MathToken> readRawArgument();
    static QString tokensText(const std::vector<MathToken> &tokens, Braces braces);
    QString readRawGroupText(bool *ok = nullptr);
    QString readOptionalRawText(bool *present = nullptr);
    bool peekChar(char32_t c);
    bool readStar();
    bool readOpenBracket();

    // Nodes (MathParser.cpp)
    std::unique_ptr<MathNode> makeNode(MathNode::Kind kind, const MathToken &at);
    std::unique_ptr<MathNode> makeError(const MathToken &at, const QString &message, int end = -1);
    std::unique_ptr<MathNode> makeErrorText(
        const QString &text, int start, int end, const QString &message);
    std::unique_ptr<MathNode> makeChar(char32_t ch, const MathToken &at);
    std::unique_ptr<MathNode> makeGroup(
        MathList list, const MathToken &at, MathAtomClass cls = MathAtomClass::Ord);
    std::unique_ptr<MathNode> makeSpace(const MathToken &at, qreal em);

    // Math mode (MathParser.cpp)
    MathList parseList(unsigned stops);
    bool stopsAt(const MathToken &t, unsigned stops) const;
    void skipGroupAfterOverflow(unsigned stops);
    MathList parseGroupBody(const MathToken &open);
    MathList parseArgument(const MathToken &owner, bool *missing = nullptr);
    bool parseOptionalArgument(MathList &out);
    MathNode *scriptTarget(MathList &list, const MathToken &t, bool sup);
    void parseScript(MathList &list, const MathToken &t);
    void parsePrimes(MathList &list, const MathToken &t);
    void handleCommand(MathList &list, const MathToken &t);
    void handleChar(MathList &list, const MathToken &t);
    MathList finishInfix(MathList list, Infix infix);
    void ignoredCommand(MathList &list, const MathToken &t, const MathCommand &command);

    // Symbols, operators, accents and stacked material (MathParserOperators.cpp)
    bool handleSymbol(MathList &list, const MathToken &t);
    void limitsCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void wrapCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void extensibleArrowCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void annotationCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void sideSetCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void notCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void binaryModuloCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void moduloCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void spacedRelationCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void dotsCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void operatorNameCommand(MathList &list, const MathToken &t, const MathCommand &command);

    // Fractions and roots (MathParserFractions.cpp)
    void fractionCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void continuedFractionCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void generalFractionCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void infixFractionCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void radicalCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void rootShiftCommand(MathList &list, const MathToken &t, const MathCommand &command);
    std::unique_ptr<MathNode> parseRadical(const MathToken &t, MathCommand::Radical::Syntax syntax);

    // Delimiters (MathParserDelimiters.cpp)
    void leftCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void unmatchedDelimiterCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void bigDelimiterCommand(MathList &list, const MathToken &t, const MathCommand &command);
    char32_t delimiterOf(const MathToken &t) const;
    char32_t readDelimiter(bool *ok);
    std::unique_ptr<MathNode> parseLeftRight(const MathToken &t);

    // Fonts, styles and colours (MathParserFonts.cpp)
    void alphabetCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void alphabetSwitchCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void styleCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void sizeCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void atomClassCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void colorCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void textColorCommand(MathList &list, const MathToken &t, const MathCommand &command);
    bool readColor(QRgb *out);
    bool parseColor(const QString &spec, const QString &model, QRgb *out);
    std::unique_ptr<MathNode> makeColorSwitch(const MathToken &t, QRgb rgb);

    // Spacing and boxes (MathParserSpacing.cpp)
    void spaceCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void hspaceCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void kernCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void hfillCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void phantomCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void smashCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void mathStrutCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void strutCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void ruleCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void lapCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void textBoxCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void raiseBoxCommand(MathList &list, const MathToken &t, const MathCommand &command);
    qreal readHSpace(bool *ok);
    qreal readDimensionTokens(bool *ok, bool *isMu);
    bool consumeKeyword(QLatin1String word);

    // Macros (MathParserMacros.cpp)
    bool expand(const MathToken &t, const Macro &macro);
    std::vector<MathToken> readBracketTokens();
    MathToken rawNextNonSpace();
    const Macro *macroFor(const MathToken &t) const;
    static const Macro *builtinMacro(QStringView name);
    void definitionCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void letCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void declareOperatorCommand(MathList &list, const MathToken &t, const MathCommand &command);
    bool defineMacro(
        MathCommand::Definition::Syntax syntax, MathCommand::Definition::Existing existing);
    MathToken readDefinedName(MathCommand::Definition::Syntax syntax);
    void readParameterSpec(Macro &macro);

    // Tags, labels and references (MathParserTags.cpp)
    void tagCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void noTagCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void labelCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void referenceCommand(MathList &list, const MathToken &t, const MathCommand &command);
    QString referenceText(const QString &name, MathCommand::Reference::Form form, bool *found);
    void finishRow(MathArrayRow &row, Numbering numbering);
    std::unique_ptr<MathNode> makeText(const QString &text, const MathToken &at);

    // Text mode (MathParserText.cpp)
    struct TextRun;
    void textCommand(MathList &list, const MathToken &t, const MathCommand &command);
    std::unique_ptr<MathNode> parseTextArgument(const MathToken &t, quint8 face);
    void parseTextInto(TextRun &run, unsigned stops);
    bool parseTextToken(TextRun &run, const MathToken &t, unsigned stops);
    void parseTextCommand(TextRun &run, const MathToken &t);
    bool parseTextGroup(TextRun &run);
    bool parseTextFace(TextRun &run, const QString &name);
    bool parseTextSymbol(TextRun &run, const QString &name);
    bool parseTextSpacing(TextRun &run, const MathToken &t, const QString &name);
    bool parseTextColor(TextRun &run, const MathToken &t, const QString &name);
    bool parseTextReference(TextRun &run, const MathToken &t, const QString &name);
    void parseTextMath(TextRun &run, const MathToken &t, unsigned stops);
    QString readTextLigature(const MathToken &t);
    void appendTextError(TextRun &run, const MathToken &t, const QString &message);

    // Environments (MathParserEnvironments.cpp)
    struct Environment;
    void beginCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void endCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void substackCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void rowBreakCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void intertextCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void multiColumnCommand(MathList &list, const MathToken &t, const MathCommand &command);
    void clineCommand(MathList &list, const MathToken &t, const MathCommand &command);
    std::unique_ptr<MathNode> parseEnvironment(const MathToken &t);
    void configureEnvironment(Environment &env);
    void parseEnvironmentRows(Environment &env);
    void finishEnvironmentRows(Environment &env, MathArrayRow &row);
    std::unique_ptr<MathNode> wrapEnvironment(Environment &env);
    void parseRowStart(MathArrayRow &row, TextLines textLines, MathList &errors);
    bool parseMultiColumn(MathArrayRow &row, MathList &cell);
    void readRowGap(MathArrayRow &row);
    void addAlignGroups(MathArray &array, const MathToken &at);

    QString m_source;
    MathLexer m_lexer;
    std::vector<MathToken> m_pending; // back() is the next token
    QHash<QString, Macro> m_macros;
    int m_expansions = 0;
    int m_expandedTokens = 0;
    int m_depth = 0;
    int m_nodes = 0;
    int m_errorCount = 0;
    int m_equationNumber = 0;
    MathNumbering m_numbering;
    std::vector<Label> m_labels;
    QStringList m_references;
    RootShift m_rootShift;
    Infix m_infix; // of the list being read
    bool m_overflow = false;
    int m_delimEnd = 0; // source end of the last delimiter readDelimiter took
    MathSymbols::Variant m_variant = MathSymbols::Variant::Normal;
    RowState m_row;
};

} // namespace Quillmox
