#pragma once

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

    // Tokens
    MathToken rawNext();
    MathToken next();
    MathToken peek();
    void pushBack(const MathToken &t);
    void skipSpaces();
    bool expand(const MathToken &t, const Macro &macro);
    const Macro *macroFor(const MathToken &t) const;
    static const Macro *builtinMacro(QStringView name);
    std::vector<MathToken> readRawArgument();
    QString readRawGroupText(bool *ok = nullptr);
    QString readOptionalRawText(bool *present = nullptr);
    bool peekChar(char32_t c);
    bool consumeKeyword(QLatin1String word);

    // Nodes
    std::unique_ptr<MathNode> makeNode(MathNode::Kind kind, const MathToken &at);
    std::unique_ptr<MathNode> makeError(const MathToken &at, const QString &message, int end = -1);
    std::unique_ptr<MathNode> makeErrorText(
        const QString &text, int start, int end, const QString &message);
    std::unique_ptr<MathNode> makeChar(char32_t ch, const MathToken &at);
    std::unique_ptr<MathNode> makeGroup(
        MathList list, const MathToken &at, MathAtomClass cls = MathAtomClass::Ord);

    // Math mode
    MathList parseList(unsigned stops);
    void skipGroupAfterOverflow(unsigned stops);
    MathList parseGroupBody(const MathToken &open);
    MathList parseArgument(const MathToken &owner, bool *missing = nullptr);
    bool parseOptionalArgument(MathList &out);
    void parseScript(MathList &list, const MathToken &t);
    void parsePrimes(MathList &list, const MathToken &t);
    void handleCommand(
        MathList &list, const MathToken &t, int &infixAt, std::unique_ptr<MathNode> &infix);
    void handleChar(MathList &list, const MathToken &t);
    std::unique_ptr<MathNode> parseLeftRight(const MathToken &t);
    std::unique_ptr<MathNode> parseRadical(const MathToken &t, bool texRoot);
    std::unique_ptr<MathNode> parseLimitsOver(const MathToken &t, bool under, bool relation);
    std::unique_ptr<MathNode> parseTextBox(const MathToken &t, int kind);
    std::unique_ptr<MathNode> parseReference(const MathToken &t, bool parenthesised);
    QString referenceText(const QString &name, bool parenthesised, bool *found);
    void parseRowStart(MathArrayRow &row, bool textLines, MathList &errors);
    bool parseMultiColumn(MathArrayRow &row, MathList &cell);
    char32_t readDelimiter(bool *ok);
    std::unique_ptr<MathNode> parseEnvironment(const MathToken &t);
    std::unique_ptr<MathNode> parseTextArgument(const MathToken &t, quint8 face);
    void parseTextInto(
        std::vector<MathTextPiece> &pieces, quint8 face, unsigned stops, QRgb color, bool hasColor);
    bool defineMacro(bool isDef, bool onlyIfNew);
    qreal readDimensionTokens(bool *ok, bool *isMu);
    void finishRow(MathArrayRow &row, bool numbered);
    bool parseColor(const QString &spec, const QString &model, QRgb *out);
    MathList makeTagList(const QString &text, const MathToken &at);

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
    bool m_overflow = false;
    int m_delimEnd = 0; // source end of the last delimiter readDelimiter took
    MathSymbols::Variant m_variant = MathSymbols::Variant::Normal;
    RowState m_row;
};

} // namespace Quillmox
