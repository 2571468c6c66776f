#include "CodeHighlighter.h"

// The only place in Quillmox that sees KSyntaxHighlighting: everything past this file deals in
// CodeSpan and TokenKind.
#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>

namespace Quillmox {

namespace {

Q_LOGGING_CATEGORY(lcHighlight, "quillmox.kit.highlight", QtWarningMsg)

using KSyntaxHighlighting::Definition;
using KSyntaxHighlighting::Format;
using KSyntaxHighlighting::Repository;
using KSyntaxHighlighting::State;
using TextStyle = KSyntaxHighlighting::Theme::TextStyle;

// KSyntaxHighlighting 5.103 has no alias table of its own, so fence words that are neither a
// syntax name nor a file extension it knows (or whose extension picks the wrong syntax, as "asm"
// and "cfg" do) are listed here. Words that already resolve ("js", "py", "c++", "rs", "yml" ...)
// are left out so this stays the list of exceptions.
struct FenceAlias {
    const char *fence;
    const char *syntax;
};

constexpr FenceAlias fenceAliases[] = {
    { "apache", "Apache Configuration" },
    { "apacheconf", "Apache Configuration" },
    { "asm", "Intel x86 (NASM)" },
    { "batch", "MS-DOS Batch" },
    { "cfg", "INI Files" },
    { "cmd", "MS-DOS Batch" },
    { "csharp", "C#" },
    { "delphi", "Pascal" },
    { "docker", "Dockerfile" },
    { "elisp", "Common Lisp" },
    { "emacs-lisp", "Common Lisp" },
    { "erb", "Ruby/Rails/RHTML" },
    { "fortran", "Fortran (Free Format)" },
    { "gitignore", "Git Ignore" },
    { "golang", "Go" },
    { "gql", "GraphQL" },
    { "hcl", "Terraform" },
    { "json5", "JSON" },
    { "jsonc", "JSON" },
    { "make", "Makefile" },
    { "mysql", "SQL (MySQL)" },
    { "nasm", "Intel x86 (NASM)" },
    { "node", "JavaScript" },
    { "obj-c", "Objective-C" },
    { "objc", "Objective-C" },
    { "objc++", "Objective-C++" },
    { "objcpp", "Objective-C++" },
    { "objectivec", "Objective-C" },
    { "ocaml", "Objective Caml" },
    { "pgsql", "SQL (PostgreSQL)" },
    { "plist", "XML" },
    { "plsql", "SQL (Oracle)" },
    { "posh", "PowerShell" },
    { "postgres", "SQL (PostgreSQL)" },
    { "postgresql", "SQL (PostgreSQL)" },
    { "pwsh", "PowerShell" },
    { "py3", "Python" },
    { "python3", "Python" },
    { "shell", "Bash" },
    { "shellscript", "Bash" },
    { "udiff", "Diff" },
    { "vbnet", "MonoBasic" },
    { "xhtml", "HTML" },
};

// KSyntaxHighlighting's default text styles onto our token kinds. The styles are what every
// syntax definition promises about its formats, so this one table colours all ~360 languages.
//
//   Normal                      -> Plain         text of no particular kind
//   Keyword, ControlFlow        -> Keyword       `def`, `class`, `if`, `return`
//   Function                    -> Function      definitions and calls
//   Variable                    -> Variable      `$x` in shells and PHP, `self`, Python's True
//   Operator                    -> Plain         the palette gives operators no colour
//   BuiltIn                     -> Builtin       `len`, `console`, `std::vector`
//   Extension                   -> ClassName     well-known library classes (QString, boost)
//   DataType                    -> ClassName     `int`, `u32`, `Option`, JSON keys
//   Preprocessor                -> Preprocessor  `#include`, `#define`, Rust macros
//   Import                      -> Directive     the include target, `import`/`from`, @rules
//   Attribute                   -> Attribute     decorators, `#[derive]`, `__attribute__`
//   Char, SpecialChar           -> Char          'a', and escapes such as \n inside strings
//   String, VerbatimString      -> String        quoted strings, here-docs, template literals
//   SpecialString               -> Regex         regular expressions, TeX math
//   DecVal, BaseN, Float        -> Number
//   Constant                    -> Literal       true, None, nullptr, CSS colours
//   Comment                     -> Comment
//   Documentation               -> DocComment    doc comments and docstrings
//   Annotation, CommentVar      -> DocComment    @param and its name inside doc comments
//   Information                 -> Attribute     @note, CSS pseudo-classes, code in Markdown
//   Warning                     -> Constant      Ruby symbols, Perl's special variables
//   RegionMarker, Alert         -> Mark          region markers, TODO and FIXME in comments
//   Error                       -> Plain         a read-only view has no use for error marks
//   Others                      -> Plain         the catch-all; see the refinements below
TokenKind kindForStyle(TextStyle style)
{
    switch (style) {
    case TextStyle::Normal:
    case TextStyle::Operator:
    case TextStyle::Error:
    case TextStyle::Others:
        return TokenKind::Plain;
    case TextStyle::Keyword:
    case TextStyle::ControlFlow:
        return TokenKind::Keyword;
    case TextStyle::Function:
        return TokenKind::Function;
    case TextStyle::Variable:
        return TokenKind::Variable;
    case TextStyle::BuiltIn:
        return TokenKind::Builtin;
    case TextStyle::Extension:
    case TextStyle::DataType:
        return TokenKind::ClassName;
    case TextStyle::Preprocessor:
        return TokenKind::Preprocessor;
    case TextStyle::Import:
        return TokenKind::Directive;
    case TextStyle::Attribute:
    case TextStyle::Information:
        return TokenKind::Attribute;
    case TextStyle::Char:
    case TextStyle::SpecialChar:
        return TokenKind::Char;
    case TextStyle::String:
    case TextStyle::VerbatimString:
        return TokenKind::String;
    case TextStyle::SpecialString:
        return TokenKind::Regex;
    case TextStyle::DecVal:
    case TextStyle::BaseN:
    case TextStyle::Float:
        return TokenKind::Number;
    case TextStyle::Constant:
        return TokenKind::Literal;
    case TextStyle::Comment:
        return TokenKind::Comment;
    case TextStyle::Documentation:
    case TextStyle::Annotation:
    case TextStyle::CommentVar:
        return TokenKind::DocComment;
    case TextStyle::Warning:
        return TokenKind::Constant;
    case TextStyle::RegionMarker:
    case TextStyle::Alert:
        return TokenKind::Mark;
    }
    return TokenKind::Plain;
}

// A default style loses a few meanings the palette has a colour for, so some formats are
// recognised by the name their definitions give them: markup tags (drawn as Keyword by HTML,
// XML and their kin), markup attributes and links (left in Others), and the added and removed
// lines of a diff (borrowed Variable and String). JSON and Elixir give their braces, colons and
// commas a colour of their own; punctuation is plain in our palette, so those go back to it.
TokenKind kindForFormat(const Format &format)
{
    const TextStyle style = format.textStyle();
    const QString name = format.name();
    if (name.startsWith(QLatin1String("Style_Seperator_"))
        || name == QLatin1String("Separator Pair") || name == QLatin1String("Separator Array"))
        return TokenKind::Plain;
    if (style == TextStyle::Keyword
        && (name == QLatin1String("Element") || name == QLatin1String("Tag")))
        return TokenKind::Tag;
    if (style == TextStyle::Others) {
        if (name == QLatin1String("Attribute") || name == QLatin1String("Attribute Name")
            || name == QLatin1String("XML Attribute"))
            return TokenKind::AttrName;
        if (name.contains(QLatin1String("Link"), Qt::CaseInsensitive))
            return TokenKind::Url;
    }
    if (name == QLatin1String("Added line") || name == QLatin1String("Changed line (new)"))
        return TokenKind::Inserted;
    if (name == QLatin1String("Removed line") || name == QLatin1String("Changed line (old)"))
        return TokenKind::Deleted;
    return kindForStyle(style);
}

// The same line breaks as the document model's line rule, so a code block's lines here are the
// lines the model cut it into.
constexpr bool isLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

QStringView firstWord(QStringView info)
{
    info = info.trimmed();
    const auto space = std::find_if(info.begin(), info.end(), [](QChar c) { return c.isSpace(); });
    return info.left(int(space - info.begin()));
}

// The long-lived half: loading the definitions reads ~360 syntax files' headers, far too slow
// to repeat per code block, and a Definition compiles its rules on first use, so both the
// repository and every lookup are kept for the life of the process.
class SyntaxCatalogue {
public:
    static SyntaxCatalogue &instance()
    {
        static SyntaxCatalogue catalogue;
        return catalogue;
    }

    // The syntax that colours the fence language, as an index for syntax(), or -1 for none.
    int syntaxFor(QStringView language)
    {
        const QString word = firstWord(language).toString();
        if (word.isEmpty())
            return -1;
        const auto cached = m_syntaxByWord.constFind(word);
        if (cached != m_syntaxByWord.cend())
            return *cached;
        // Fence words come from documents, so a hostile one could grow the cache without end;
        // the syntaxes themselves are few and stay, so indices handed out remain valid.
        if (m_syntaxByWord.size() >= maxCachedWords)
            m_syntaxByWord.clear();
        const Definition definition = resolve(word);
        int index = -1;
        // "None" is the definition KSyntaxHighlighting keeps for unhighlighted text.
        if (definition.isValid() && definition.name() != QLatin1String("None")) {
            index = int(m_syntaxes.indexOf(definition));
            if (index < 0) {
                index = int(m_syntaxes.size());
                m_syntaxes.append(definition);
            }
        } else {
            qCDebug(lcHighlight, "no syntax for the code language \"%s\"", qUtf8Printable(word));
        }
        m_syntaxByWord.insert(word, index);
        return index;
    }

    const Definition &syntax(int index) const { return m_syntaxes.at(index); }

    TokenKind kindOf(const Format &format)
    {
        const int id = format.id();
        if (id >= m_kindsByFormatId.size()) {
            const int known = m_kindsByFormatId.size();
            m_kindsByFormatId.resize(id + 1);
            std::fill(m_kindsByFormatId.begin() + known, m_kindsByFormatId.end(), unknownKind);
        }
        auto &slot = m_kindsByFormatId[id];
        if (slot == unknownKind)
            slot = static_cast<signed char>(kindForFormat(format));
        return static_cast<TokenKind>(slot);
    }

private:
    static constexpr int maxCachedWords = 1024;
    static constexpr signed char unknownKind = -1;

    SyntaxCatalogue()
    {
        // Syntax names are matched in any case ("python", "Objective-C"); hidden definitions
        // exist only to be included by others and are never a fence's language.
        const auto definitions = m_repository.definitions();
        for (const Definition &definition : definitions) {
            if (!definition.isHidden())
                m_byLowerName.insert(definition.name().toLower(), definition);
        }
    }

    Definition resolve(const QString &word) const
    {
        const QString lower = word.toLower();
        Definition definition = m_byLowerName.value(lower);
        if (definition.isValid())
            return definition;
        for (const FenceAlias &alias : fenceAliases) {
            if (lower == QLatin1String(alias.fence))
                return m_repository.definitionForName(QString::fromLatin1(alias.syntax));
        }
        // A word with a path separator is no extension or file name; keep it out of the
        // file-name matcher rather than let it pick a file name out of a path.
        if (lower.contains(QLatin1Char('/')) || lower.contains(QLatin1Char('\\')))
            return {};
        definition = m_repository.definitionForFileName(QLatin1String("x.") + lower);
        if (!definition.isValid())
            definition = m_repository.definitionForFileName(word);
        if (!definition.isValid() && lower != word)
            definition = m_repository.definitionForFileName(lower);
        return definition;
    }

    Repository m_repository;
    QHash<QString, Definition> m_byLowerName;
    QVector<Definition> m_syntaxes;
    QHash<QString, int> m_syntaxByWord;
    // Format ids are small and unique within the repository, so a flat table beats a hash.
    QVector<signed char> m_kindsByFormatId;
};

// KSyntaxHighlighting's time for one line grows about with the square of its length (a 10 000
// unit line takes milliseconds, a 200 000 unit one a second), so one minified megabyte would
// stall the window. Like Kate's line length limit, colouring stops there: the rest of such a
// line stays plain, and the lines after it go on from the state the coloured part left.
constexpr int maxColouredLineLength = 10000;

// highlightLine is protected, so the adapter is a highlighter of its own that writes what it is
// told into spans instead of into a document.
class SpanCollector final : public KSyntaxHighlighting::AbstractHighlighter {
public:
    SpanCollector(SyntaxCatalogue &catalogue, const Definition &definition) : m_catalogue(catalogue)
    {
        setDefinition(definition);
    }

    QVector<CodeSpan> collect(QStringView code)
    {
        m_spans.clear();
        State state;
        const int size = int(code.size());
        int lineStart = 0;
        for (;;) {
            int lineEnd = lineStart;
            while (lineEnd < size && !isLineBreak(code[lineEnd].unicode()))
                ++lineEnd;
            m_lineStart = lineStart;
            m_lineLength = std::min(lineEnd - lineStart, maxColouredLineLength);
            state = highlightLine(code.mid(lineStart, m_lineLength), state);
            if (lineEnd == size)
                break;
            lineStart = lineEnd + 1;
            if (code[lineEnd] == QLatin1Char('\r') && lineStart < size
                && code[lineStart] == QLatin1Char('\n'))
                ++lineStart;
        }
        return std::move(m_spans);
    }

protected:
    void applyFormat(int offset, int length, const Format &format) override
    {
        if (length <= 0)
            return;
        // Formats arrive in order within the line; clamping keeps the span contract even if a
        // definition's rules ever report a stretch outside the line or behind the last one.
        qint64 start = std::max(offset, 0);
        const qint64 end = std::min<qint64>(qint64(offset) + length, m_lineLength);
        if (start >= end) {
            qCWarning(lcHighlight, "format outside its line ignored: %d+%d", offset, length);
            return;
        }
        const TokenKind kind = m_catalogue.kindOf(format);
        if (kind == TokenKind::Plain)
            return;
        start += m_lineStart;
        const qint64 absoluteEnd = end + m_lineStart;
        if (!m_spans.isEmpty()) {
            CodeSpan &last = m_spans.last();
            start = std::max<qint64>(start, last.end());
            if (start >= absoluteEnd)
                return;
            if (last.kind == kind && last.end() == start) {
                last.length = int(absoluteEnd - last.start);
                return;
            }
        }
        m_spans.append({ int(start), int(absoluteEnd - start), kind });
    }

private:
    SyntaxCatalogue &m_catalogue;
    QVector<CodeSpan> m_spans;
    int m_lineStart = 0;
    int m_lineLength = 0;
};

} // namespace

CodeHighlighter::CodeHighlighter(QStringView language)
    : m_syntax(SyntaxCatalogue::instance().syntaxFor(language))
{
}

QString CodeHighlighter::syntaxName() const
{
    return isValid() ? SyntaxCatalogue::instance().syntax(m_syntax).name() : QString();
}

QVector<CodeSpan> CodeHighlighter::highlight(QStringView code) const
{
    if (!isValid() || code.isEmpty())
        return {};
    SyntaxCatalogue &catalogue = SyntaxCatalogue::instance();
    return SpanCollector(catalogue, catalogue.syntax(m_syntax)).collect(code);
}

} // namespace Quillmox
