// Macros: a formula's own definitions, the few that packages define, and their expansion.
#include "MathParser.h"

namespace Quillmox {

namespace {

// Commands that packages define over others, expanded like a formula's own macros: amsmath's
// \varliminf, \varlimsup and \idotsint, and the bra-ket notation of the braket package.
struct BuiltinDefinition {
    // Name of the command as written after the backslash; builtinMacro compares it to the command
    // token's name.
    const char *name;
    // Count of arguments #1 to #n that the body takes: 0 for the three amsmath entries, 1 for the
    // bra-ket ones.
    int params;
    // TeX source of the replacement, lexed once by builtinMacro; #1 marks where the argument goes.
    const char *body;
};

const BuiltinDefinition builtinDefinitions[] = {
    { "varliminf", 0, "\\mathop{\\underline{\\operatorname{lim}}}" },
    { "varlimsup", 0, "\\mathop{\\overline{\\operatorname{lim}}}" },
    { "idotsint", 0, "\\mathop{\\int\\cdots\\int}\\nolimits" },
    { "bra", 1, "\\mathinner{\\langle{#1}|}" },
    { "ket", 1, "\\mathinner{|{#1}\\rangle}" },
    { "braket", 1, "\\mathinner{\\langle{#1}\\rangle}" },
};

} // namespace

// Looks a name up among the package definitions by a linear scan of a table built on the first
// call. Returns a pointer into that function-local static table, which lives until the program
// ends, or nullptr when the name matches no entry.
const MathParser::Macro *MathParser::builtinMacro(QStringView name)
{
    struct Table {
        // All bodies are appended in the first loop, before any is lexed in the second, so the
        // list does not grow while tokens refer to its texts.
        QStringList bodies; // the tokens below point into these texts
        std::vector<std::pair<QString, Macro>> macros;
    };
    // The lambda runs once, on the first call; C++ makes the initialisation of a function-local
    // static happen exactly once, even with concurrent callers.
    static const Table table = [] {
        Table t;
        for (const BuiltinDefinition &d : builtinDefinitions)
            t.bodies << QString::fromLatin1(d.body);
        // The indexes run in step: bodies[i] and builtinDefinitions[i] describe the same command.
        for (size_t i = 0; i < std::size(builtinDefinitions); ++i) {
            Macro macro;
            macro.params = builtinDefinitions[i].params;
            // Marks the macro so expand gives each produced token the position of the call rather
            // than a position in this table text.
            macro.builtin = true;
            MathLexer lexer(t.bodies.at(int(i)));
            // The End token is not stored; the body holds only the tokens before it.
            for (MathToken token = lexer.next(); token.type != MathToken::Type::End;
                 token = lexer.next())
                macro.body.push_back(token);
            t.macros.emplace_back(QString::fromLatin1(builtinDefinitions[i].name), macro);
        }
        return t;
    }();
    for (const auto &[macroName, macro] : table.macros) {
        if (name == macroName)
            return &macro;
    }
    return nullptr;
}

// Only command tokens can name macros. A formula's own definitions are looked up first, so a
// \newcommand or \let of \bra overrides the package one; otherwise the built-in table decides, and
// nullptr means no macro.
const MathParser::Macro *MathParser::macroFor(const MathToken &t) const
{
    if (t.type != TT::Command)
        return nullptr;
    // While the formula has defined nothing, this skips both the QString conversion of the name
    // and the hash lookup.
    if (!m_macros.isEmpty()) {
        const auto it = m_macros.constFind(t.name.toString());
        if (it != m_macros.constEnd())
            return &it.value();
    }
    return builtinMacro(t.name);
}

// Reads the macro's arguments from the input, puts them into the body and queues the result, so
// the next tokens read are the expansion. Each call adds its output to the running total in
// m_expandedTokens; once that passes maxExpandedTokens it returns false, so a definition such as
// \def\a{\a\a} stops there instead of growing without end.
bool MathParser::expand(const MathToken &t, const Macro &macro)
{
    ++m_expansions;
    std::vector<std::vector<MathToken>> args;
    for (int i = 0; i < macro.params; ++i) {
        // Only the first parameter can be optional. If the next non-space token is [, the
        // bracketed tokens are the argument; otherwise that token is put back and the stored
        // default is used.
        if (i == 0 && macro.hasDefault) {
            skipSpaces();
            MathToken open = rawNext();
            if (open.isChar('[')) {
                args.push_back(readBracketTokens());
            } else {
                pushBack(open);
                args.push_back(macro.defaultArg);
            }
            continue;
        }
        // Every other parameter takes one raw, unexpanded argument.
        args.push_back(readRawArgument());
    }
    std::vector<MathToken> out;
    out.reserve(macro.body.size());
    for (size_t i = 0; i < macro.body.size(); ++i) {
        const MathToken &b = macro.body[i];
        // #1 to #9 in the body become the tokens of argument n-1, and ## becomes a single #. A #
        // at the very end of the body, or before anything else, is copied as it stands.
        if (b.type == TT::Param && i + 1 < macro.body.size()) {
            const MathToken &n = macro.body[i + 1];
            if (n.type == TT::Char && n.ch >= '1' && n.ch <= '9') {
                // Example: #3 gives index 2. A number beyond the argument count, such as #4 in a
                // one-parameter macro, expands to nothing, but the digit is still consumed.
                const size_t index = size_t(n.ch - '1');
                if (index < args.size())
                    out.insert(out.end(), args[index].begin(), args[index].end());
                ++i;
                continue;
            }
            // ## yields a single Param token, which a definition nested in the body can then read
            // as its own #.
            if (n.type == TT::Param) {
                out.push_back(n);
                ++i;
                continue;
            }
        }
        // Tokens of a formula's own definitions point into its source, so an error in one shows
        // its own text; those of a package's definition take the place of the call.
        out.push_back(b);
        if (macro.builtin) {
            out.back().start = t.start;
            out.back().end = t.end;
        }
    }
    // The count is added before the check, so the total includes this expansion; on failure
    // nothing is queued.
    m_expandedTokens += int(out.size());
    if (m_expandedTokens > maxExpandedTokens)
        return false;
    // The tokens are pushed in reverse so that, taken from the back, the first body token comes
    // out first.
    for (auto it = out.rbegin(); it != out.rend(); ++it)
        m_pending.push_back(*it);
    return true;
}

// The tokens up to the ] that closes an optional argument whose [ was read, braces kept.
std::vector<MathToken> MathParser::readBracketTokens()
{
    std::vector<MathToken> out;
    // depth counts braces, so a ] inside a group, as in [{a]}], belongs to the argument. The
    // closing ] is consumed and not returned.
    int depth = 0;
    for (;;) {
        MathToken t = rawNext();
        // Reaching End also returns what has been read, so an unclosed [ takes the rest of the
        // input; End is not put back.
        if (t.type == TT::End || (depth == 0 && t.isChar(']')))
            return out;
        if (t.type == TT::BeginGroup)
            ++depth;
        else if (t.type == TT::EndGroup)
            --depth;
        out.push_back(t);
    }
}

MathToken MathParser::rawNextNonSpace()
{
    MathToken t = rawNext();
    while (t.type == TT::Space)
        t = rawNext();
    return t;
}

// The command's Definition entry chooses the syntax to read and whether an existing name is kept.
// A malformed definition appends an error node, and whatever defineMacro put back stays in the
// input.
void MathParser::definitionCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    const MathCommand::Definition &definition = command.get<MathCommand::Definition>();
    if (!defineMacro(definition.syntax, definition.existing))
        list.push_back(makeError(t, QStringLiteral("bad macro definition"), peek().start));
}

// Handles \let\name=\target and \let\name\target; the = is optional and spaces around it are
// skipped. The new macro takes no arguments and its body is the single target token, so \name is
// replaced by that token and whatever the token means is decided only when it is read.
void MathParser::letCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    const MathToken nameTok = rawNextNonSpace();
    MathToken target = rawNextNonSpace();
    if (target.isChar('='))
        target = rawNextNonSpace();
    // A name that is not a command, or input that ends before the target, is an error; the target
    // token is put back so it is parsed in the normal way.
    if (nameTok.type != TT::Command || target.type == TT::End) {
        pushBack(target);
        list.push_back(makeError(t, QStringLiteral("bad \\let"), peek().start));
        return;
    }
    Macro macro;
    macro.body.push_back(target);
    m_macros.insert(nameTok.name.toString(), macro);
}

// \DeclareMathOperator{\name}{text} defines \name as \operatorname{text} (and * as
// \operatorname*).
void MathParser::declareOperatorCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    // Static, so the QStringView stored in op.name below still points at live text after this call
    // returns.
    static const QString operatorName = QStringLiteral("operatorname");
    const bool limits = readStar();
    std::vector<MathToken> nameTokens = readRawArgument();
    std::vector<MathToken> body = readRawArgument();
    // By this point both arguments have been consumed. The first must be exactly one command
    // token, as in {\Tr}; {Tr} or {\a\b} is rejected.
    if (nameTokens.size() != 1 || nameTokens[0].type != TT::Command) {
        list.push_back(makeError(t, QStringLiteral("bad operator definition"), peek().start));
        return;
    }
    // Each made token copies t, so it carries the position of the \DeclareMathOperator call; only
    // its type and character change.
    const auto token = [&t](TT type, char32_t ch = 0) {
        MathToken out = t;
        out.type = type;
        out.ch = ch;
        return out;
    };
    Macro macro;
    // Example: \DeclareMathOperator*{\argmax}{arg\,max} stores the body \operatorname*{arg\,max}.
    MathToken op = token(TT::Command);
    op.name = QStringView(operatorName);
    macro.body.push_back(op);
    if (limits)
        macro.body.push_back(token(TT::Char, '*'));
    macro.body.push_back(token(TT::BeginGroup, '{'));
    macro.body.insert(macro.body.end(), body.begin(), body.end());
    macro.body.push_back(token(TT::EndGroup, '}'));
    m_macros.insert(nameTokens[0].name.toString(), macro);
}

// The name a definition defines: \name, or {\name} after \newcommand and its kin.
MathToken MathParser::readDefinedName(MathCommand::Definition::Syntax syntax)
{
    skipSpaces();
    MathToken nameTok = rawNextNonSpace();
    // Only LaTeX syntax unwraps braces, so {\name} yields \name. If the token after the name is
    // not }, it is put back rather than consumed. With TeX syntax a { stays as it is, and
    // defineMacro rejects it.
    if (syntax == MathCommand::Definition::Syntax::LaTeX && nameTok.type == TT::BeginGroup) {
        MathToken inner = rawNextNonSpace();
        MathToken close = rawNextNonSpace();
        if (close.type != TT::EndGroup)
            pushBack(close);
        nameTok = inner;
    }
    return nameTok;
}

// \newcommand's [count][default] after the name.
void MathParser::readParameterSpec(Macro &macro)
{
    skipSpaces();
    MathToken open = rawNext();
    // Without [ the macro gets no parameters and no default; the token that was read is put back.
    if (!open.isChar('[')) {
        pushBack(open);
        return;
    }
    QString count;
    // Reading stops at ] or End. Only character tokens go into the count text.
    for (;;) {
        MathToken c = rawNext();
        if (c.type == TT::End || c.isChar(']'))
            break;
        if (c.type == TT::Char)
            count += QChar(char16_t(c.ch));
    }
    // The text is trimmed and clamped to 0..9: [2] gives 2, [12] gives 9, and text that is not an
    // integer gives 0.
    macro.params = qBound(0, count.trimmed().toInt(), 9);
    skipSpaces();
    MathToken open2 = rawNext();
    // A second bracket group makes the first parameter optional and stores its default. With [0]
    // the default is read but never used, because expand's loop then runs no times.
    if (open2.isChar('[')) {
        macro.hasDefault = true;
        macro.defaultArg = readBracketTokens();
    } else {
        pushBack(open2);
    }
}

// Reads a definition from the input and stores it in m_macros. It returns false only when no
// command name follows, and then reads neither the parameters nor the body. With Existing::Keep, a
// name that is already a formula macro, a package macro, a table command or a symbol is left
// unchanged, but the definition is still consumed and true returned.
bool MathParser::defineMacro(
    MathCommand::Definition::Syntax syntax, MathCommand::Definition::Existing existing)
{
    const MathToken nameTok = readDefinedName(syntax);
    if (nameTok.type != TT::Command || nameTok.name.isEmpty()) {
        pushBack(nameTok);
        return false;
    }
    Macro macro;
    // Each #n sets params to n, so the last one written wins: \def\a#1#2 gives 2. A # followed by
    // a non-digit drops both tokens.
    if (syntax == MathCommand::Definition::Syntax::TeX) {
        // \def\name#1#2{body}: undelimited parameters only.
        for (;;) {
            MathToken p = rawNext();
            if (p.type == TT::Param) {
                MathToken n = rawNext();
                if (n.type == TT::Char && n.ch >= '1' && n.ch <= '9')
                    macro.params = int(n.ch - '0');
                continue;
            }
            pushBack(p);
            break;
        }
    } else {
        readParameterSpec(macro);
    }
    // The body is stored unexpanded, so macros inside it expand each time this macro is used.
    macro.body = readRawArgument();
    const QString name = nameTok.name.toString();
    if (existing == MathCommand::Definition::Existing::Keep
        && (m_macros.contains(name) || builtinMacro(name) || commands().contains(name)
            || MathSymbols::symbol(name).found))
        return true;
    // QHash::insert replaces any earlier definition of the same name.
    m_macros.insert(name, macro);
    return true;
}

} // namespace Quillmox
