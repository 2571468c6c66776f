/*
 * Tests CodeHighlighter: how a fence word resolves to a syntax name, which token kinds highlight()
 * gives chosen fragments, where it gives no spans at all, and that its spans stay well formed on
 * huge or odd input and after its caches are used. brokenPromise checks every rule a span list
 * must keep in one pass and kindsOver names the kinds over a stretch, so most checks compare two
 * strings and a failure reads as text. Offsets are UTF-16 code units of the whole text passed to
 * highlight().
 */
#include "CodeHighlighter.h"

#include <QtTest>

using namespace Quillmox;

// TokenKind needs a metatype to serve as a test column and to be read back with QFETCH.
Q_DECLARE_METATYPE(Quillmox::TokenKind)

namespace {

// LF, VT, FF and CR (0x0A to 0x0D), NEL, LS and PS; a span holding any of them would reach across
// a line.
bool isBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Every promise of highlight() about its spans at once; empty when all hold, else the first
// broken one, so a failure says what went wrong.
QString brokenPromise(const QString &code, const QVector<CodeSpan> &spans)
{
    // previousEnd starts at 0, so a span with a negative start is reported as overlapping.
    int previousEnd = 0;
    for (int i = 0; i < spans.size(); ++i) {
        const CodeSpan &s = spans[i];
        const QString where = QStringLiteral("span %1 (%2+%3)").arg(i).arg(s.start).arg(s.length);
        if (s.length <= 0)
            return where + QStringLiteral(" is empty");
        if (s.start < previousEnd)
            return where + QStringLiteral(" overlaps or precedes the one before");
        // end() is start + length, so a span may end exactly at the code's size.
        if (s.end() > code.size())
            return where + QStringLiteral(" runs past the code");
        if (s.kind == TokenKind::Plain)
            return where + QStringLiteral(" is plain");
        // Touching neighbours of one kind must be a single span; a gap or a change of kind between
        // them is allowed.
        if (i > 0 && spans[i - 1].end() == s.start && spans[i - 1].kind == s.kind)
            return where + QStringLiteral(" should have joined its neighbour of the same kind");
        // Each unit inside the span is tested, so a break anywhere in it fails.
        for (int j = s.start; j < s.end(); ++j) {
            if (isBreak(code[j]))
                return where + QStringLiteral(" crosses a line break");
        }
        previousEnd = s.end();
    }
    return {};
}

// The kinds that cover each code unit of the stretch, in order and without repeats ("plain"
// where no span covers it): "keyword" when one kind covers it all.
QString kindsOver(const QVector<CodeSpan> &spans, int start, int length)
{
    QStringList kinds;
    for (int i = start; i < start + length; ++i) {
        // A unit covered by no span counts as plain; if spans overlap, the last one that covers it
        // wins.
        TokenKind kind = TokenKind::Plain;
        for (const CodeSpan &s : spans) {
            if (s.start <= i && i < s.end())
                kind = s.kind;
        }
        const QString name = tokenKindName(kind);
        // Only repeats in a row merge, so comment, plain, comment stays "comment+plain+comment";
        // over "def f" with a keyword span on 0 to 3 the result is "keyword+plain".
        if (kinds.isEmpty() || kinds.last() != name)
            kinds << name;
    }
    return kinds.join(QLatin1Char('+'));
}

} // namespace

class TestCodeHighlighter : public QObject {
    Q_OBJECT

private slots:
    void resolvesLanguage_data()
    {
        QTest::addColumn<QString>("fence");
        QTest::addColumn<QString>("syntax");

        // Rows are named by their fence text, so a failure names the fence that resolved wrongly.
        const auto row = [](const char *fence, const char *syntax) {
            QTest::addRow("%s", fence) << QString::fromUtf8(fence) << QString::fromUtf8(syntax);
        };
        // Syntax names, in any case.
        row("Python", "Python");
        row("python", "Python");
        row("PYTHON", "Python");
        row("javascript", "JavaScript");
        row("typescript", "TypeScript");
        row("rust", "Rust");
        row("kotlin", "Kotlin");
        row("ruby", "Ruby");
        row("perl", "Perl");
        row("haskell", "Haskell");
        row("latex", "LaTeX");
        row("markdown", "Markdown");
        row("powershell", "PowerShell");
        row("objective-c", "Objective-C");
        row("dockerfile", "Dockerfile");
        row("c#", "C#");
        row("elixir", "Elixir");
        row("erlang", "Erlang");
        row("clojure", "Clojure");
        row("julia", "Julia");
        row("protobuf", "Protobuf");
        row("terraform", "Terraform");
        // File extensions.
        row("py", "Python");
        // Extensions are matched in any case too, as PY shows.
        row("PY", "Python");
        row("js", "JavaScript");
        row("ts", "TypeScript");
        row("jsx", "JavaScript React (JSX)");
        row("tsx", "TypeScript React (TSX)");
        row("sh", "Bash");
        row("bash", "Bash");
        row("zsh", "Zsh");
        // Punctuation such as "+" and "#" stays part of the word.
        row("c++", "C++");
        row("cpp", "C++");
        row("cxx", "C++");
        row("c", "C");
        // Upper and lower case name the same syntax, here C.
        row("C", "C");
        row("rs", "Rust");
        row("yml", "YAML");
        row("yaml", "YAML");
        row("json", "JSON");
        row("go", "Go");
        row("java", "Java");
        row("kt", "Kotlin");
        row("swift", "Swift");
        row("rb", "Ruby");
        row("php", "PHP (HTML)");
        row("sql", "SQL");
        row("html", "HTML");
        row("xml", "XML");
        row("svg", "XML");
        row("css", "CSS");
        row("scss", "SCSS");
        row("diff", "Diff");
        row("patch", "Diff");
        row("cmake", "CMake");
        row("toml", "TOML");
        row("ini", "INI Files");
        row("lua", "Lua");
        row("pl", "Perl");
        row("r", "R Script");
        row("R", "R Script");
        row("hs", "Haskell");
        row("scala", "Scala");
        row("dart", "Dart");
        row("cs", "C#");
        row("m", "Objective-C");
        row("md", "Markdown");
        row("tex", "LaTeX");
        row("ps1", "PowerShell");
        row("bat", "MS-DOS Batch");
        row("vb", "MonoBasic");
        row("tf", "Terraform");
        row("proto", "Protobuf");
        // File names.
        row("Makefile", "Makefile");
        row("makefile", "Makefile");
        // A whole file name resolves as well as an extension.
        row("CMakeLists.txt", "CMake");
        // Our alias table, every entry, so a misspelt syntax name shows up here.
        row("apache", "Apache Configuration");
        row("apacheconf", "Apache Configuration");
        row("asm", "Intel x86 (NASM)");
        row("batch", "MS-DOS Batch");
        row("cfg", "INI Files");
        row("cmd", "MS-DOS Batch");
        row("csharp", "C#");
        row("delphi", "Pascal");
        row("docker", "Dockerfile");
        row("elisp", "Common Lisp");
        row("emacs-lisp", "Common Lisp");
        row("erb", "Ruby/Rails/RHTML");
        row("fortran", "Fortran (Free Format)");
        row("gitignore", "Git Ignore");
        row("golang", "Go");
        row("gql", "GraphQL");
        row("hcl", "Terraform");
        row("json5", "JSON");
        row("jsonc", "JSON");
        row("make", "Makefile");
        row("mysql", "SQL (MySQL)");
        row("nasm", "Intel x86 (NASM)");
        row("node", "JavaScript");
        row("obj-c", "Objective-C");
        row("objc", "Objective-C");
        row("OBJC", "Objective-C");
        row("objc++", "Objective-C++");
        row("objcpp", "Objective-C++");
        row("objectivec", "Objective-C");
        row("ocaml", "Objective Caml");
        row("pgsql", "SQL (PostgreSQL)");
        row("plist", "XML");
        row("plsql", "SQL (Oracle)");
        row("posh", "PowerShell");
        row("postgres", "SQL (PostgreSQL)");
        row("postgresql", "SQL (PostgreSQL)");
        row("pwsh", "PowerShell");
        row("py3", "Python");
        row("python3", "Python");
        row("shell", "Bash");
        row("shellscript", "Bash");
        row("udiff", "Diff");
        row("vbnet", "MonoBasic");
        row("xhtml", "HTML");
        // The info string beyond its first word does not count.
        row("python title=\"demo.py\"", "Python");
        row("  js  ", "JavaScript");
        // The comma is not a separator: "rust,ignore" as a whole finds no syntax.
        row("rust,ignore", "");
        // Nothing to colour with.
        row("", "");
        row("   ", "");
        // Plain-text words and math resolve to no syntax at all.
        row("text", "");
        row("txt", "");
        row("plaintext", "");
        row("none", "");
        row("None", "");
        row("math", "");
        row("no-such-language", "");
        // Words that hold a path resolve to nothing.
        row("x/y.py", "");
        row("../../etc/passwd", "");
    }

    void resolvesLanguage()
    {
        QFETCH(QString, fence);
        QFETCH(QString, syntax);
        const CodeHighlighter highlighter(fence);
        QCOMPARE(highlighter.syntaxName(), syntax);
        // isValid holds exactly when a syntax name was found.
        QCOMPARE(highlighter.isValid(), !syntax.isEmpty());
        // A second lookup comes from the cache and must agree.
        QCOMPARE(CodeHighlighter(fence).syntaxName(), syntax);
    }

    void coloursTokens_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<TokenKind>("kind");

        // Each row gives a fence word, the code, one fragment of it, and the single kind expected
        // over every unit of that fragment.
        const auto row = [](const char *name, const char *language, const char *code,
                             const char *fragment, TokenKind kind) {
            QTest::newRow(name) << QString::fromUtf8(language) << QString::fromUtf8(code)
                                << QString::fromUtf8(fragment) << kind;
        };
        using K = TokenKind;
        row("python keyword", "py", "def f(): return 1", "def", K::Keyword);
        row("python control flow is a keyword", "py", "def f(): return 1", "return", K::Keyword);
        row("python number", "py", "def f(): return 1", "1", K::Number);
        row("python string", "py", "x = \"hi\"  # note", "\"hi\"", K::String);
        row("python comment", "py", "x = \"hi\"  # note", "# note", K::Comment);
        // The escape is its own Char span, so the string around it splits in two.
        row("python escape in a string", "py", "x = \"a\\nb\"", "\\n", K::Char);
        row("python TODO in a comment is a mark", "py", "# TODO: fix", "TODO", K::Mark);
        row("python decorator", "python", "@cache\ndef f(): pass", "@cache", K::Attribute);
        row("python import", "py", "import os", "import", K::Directive);
        row("javascript keyword", "js", "const a = 'x'; // c", "const", K::Keyword);
        row("javascript string", "js", "const a = 'x'; // c", "'x'", K::String);
        row("javascript comment", "js", "const a = 'x'; // c", "// c", K::Comment);
        // The pattern and its flags make one Regex span.
        row("javascript regex is one span", "js", "let r = /ab/g;", "/ab/g", K::Regex);
        row("typescript type", "ts", "let n: number = 42;", "number", K::ClassName);
        row("typescript number", "ts", "let n: number = 42;", "42", K::Number);
        row("shell builtin", "sh", "echo $HOME # c", "echo", K::Builtin);
        row("shell variable", "sh", "echo $HOME # c", "$HOME", K::Variable);
        row("shell comment", "bash", "echo $HOME # c", "# c", K::Comment);
        row("c++ preprocessor", "c++", "#include <vector>", "#include", K::Preprocessor);
        row("c++ include target", "cpp", "#include <vector>", "<vector>", K::Directive);
        row("c++ data type", "cpp", "int main() { return 0; }", "int", K::ClassName);
        row("c char literal", "c", "char c = 'a';", "'a'", K::Char);
        row("rust keyword", "rs", "fn main() { let s = \"x\"; }", "fn", K::Keyword);
        row("rust string", "rust", "fn main() { let s = \"x\"; }", "\"x\"", K::String);
        row("go keyword", "go", "func f() string { return \"s\" } // c", "func", K::Keyword);
        row("go comment", "go", "func f() string { return \"s\" } // c", "// c", K::Comment);
        row("java annotation", "java", "@Override\npublic void run() {}", "@Override",
            K::Attribute);
        row("java keyword", "java", "@Override\npublic void run() {}", "public", K::Keyword);
        row("kotlin keyword", "kotlin", "fun main() { val x = 1 }", "fun", K::Keyword);
        // The module name after import is a Directive, not the import keyword.
        row("swift import", "swift", "import Glibc\nlet x = \"s\"", "Glibc", K::Directive);
        row("swift string", "swift", "import Glibc\nlet x = \"s\"", "\"s\"", K::String);
        row("ruby keyword", "ruby", "def f; end # c", "def", K::Keyword);
        row("ruby comment", "rb", "def f; end # c", "# c", K::Comment);
        row("ruby symbol", "rb", "x = :sym", ":sym", K::Constant);
        row("php keyword", "php", "<?php echo \"x\"; ?>", "echo", K::Keyword);
        row("php string", "php", "<?php echo \"x\"; ?>", "\"x\"", K::String);
        row("sql keyword", "sql", "SELECT name FROM users WHERE id = 1; -- c", "SELECT",
            K::Keyword);
        row("sql comment", "sql", "SELECT name FROM users WHERE id = 1; -- c", "-- c", K::Comment);
        row("html tag", "html", "<a href=\"x\">t</a><!-- c -->", "<a", K::Tag);
        row("html attribute", "html", "<a href=\"x\">t</a><!-- c -->", "href", K::AttrName);
        row("html attribute value", "html", "<a href=\"x\">t</a><!-- c -->", "\"x\"", K::String);
        row("html comment", "html", "<a href=\"x\">t</a><!-- c -->", "<!-- c -->", K::Comment);
        row("xml element", "xml", "<root attr=\"v\"/>", "root", K::Tag);
        row("xml attribute", "xml", "<root attr=\"v\"/>", "attr", K::AttrName);
        row("css property", "css", "a { color: red; } /* c */", "color", K::Keyword);
        row("css colour value", "css", "a { color: red; } /* c */", "red", K::Literal);
        row("css comment", "css", "a { color: red; } /* c */", "/* c */", K::Comment);
        row("json string", "json", "{\"k\": 1, \"s\": \"v\", \"b\": true}", "\"v\"", K::String);
        row("json number", "json", "{\"k\": 1, \"s\": \"v\", \"b\": true}", "1", K::Number);
        row("json true", "json", "{\"k\": 1, \"s\": \"v\", \"b\": true}", "true", K::Keyword);
        // A Plain row expects no span over any unit of the fragment.
        row("json punctuation is plain", "json", "{\"k\": [1, 2]}", ": [", K::Plain);
        row("yaml string", "yml", "key: 'v' # c", "'v'", K::String);
        row("yaml comment", "yaml", "key: 'v' # c", "# c", K::Comment);
        row("diff removed line", "diff", "--- a\n+++ b\n-old\n+new", "-old", K::Deleted);
        row("diff added line", "diff", "--- a\n+++ b\n-old\n+new", "+new", K::Inserted);
        row("dockerfile instruction", "dockerfile", "FROM debian:12\nRUN echo hi", "RUN",
            K::Keyword);
        row("cmake comment", "cmake", "add_library(x STATIC a.cpp) # c", "# c", K::Comment);
        row("toml string", "toml", "[table]\nkey = \"v\"", "\"v\"", K::String);
        row("ini section", "ini", "[section]\nkey=value", "[section]", K::Keyword);
        row("lua keyword", "lua", "local x = \"s\" -- c", "local", K::Keyword);
        row("lua comment", "lua", "local x = \"s\" -- c", "-- c", K::Comment);
        row("perl keyword", "perl", "my $x = 1; # c", "my", K::Keyword);
        row("r comment", "r", "x <- \"s\" # c", "# c", K::Comment);
        row("haskell string", "haskell", "main = putStrLn \"hi\" -- c", "\"hi\"", K::String);
        row("haskell comment", "hs", "main = putStrLn \"hi\" -- c", "-- c", K::Comment);
        row("scala keyword", "scala", "object A { val s = \"x\" }", "object", K::Keyword);
        row("dart string", "dart", "void main() { var s = \"x\"; }", "\"x\"", K::String);
        row("c# keyword", "csharp", "public class A { string s = \"x\"; }", "public", K::Keyword);
        row("objective-c keyword", "objc", "@interface A : NSObject\n@end", "@interface",
            K::Keyword);
        row("markdown link text", "md", "See [the docs](http://x.y).", "the docs", K::Url);
        row("latex command", "tex", "\\section{A} % c", "\\section", K::Keyword);
        row("latex comment", "tex", "\\section{A} % c", "% c", K::Comment);
        row("powershell variable", "powershell", "$x = \"s\" # c", "$x", K::Variable);
        row("makefile string", "makefile", "all:\n\techo \"hi\"", "\"hi\"", K::String);

        // The colouring state runs on from line to line.
        row("c block comment continues on the next line", "c++", "/* a\n b */ int x;", " b */",
            K::Comment);
        row("code after a block comment is coloured again", "c++", "/* a\n b */ int x;", "int",
            K::ClassName);
        // Lines two and three lie inside the triple-quoted string, which is coloured as a comment.
        row("python docstring over three lines", "py",
            "def f():\n    \"\"\"one\n    two\n    \"\"\"\n    return 1", "two", K::Comment);
        row("python keyword after a docstring", "py",
            "def f():\n    \"\"\"one\n    two\n    \"\"\"\n    return 1", "return", K::Keyword);
        row("html comment over lines", "html", "<!--\nhidden\n-->\n<p>x</p>", "hidden", K::Comment);
        row("html tag after a comment over lines", "html", "<!--\nhidden\n-->\n<p>x</p>", "<p",
            K::Tag);

        // Offsets are UTF-16 code units of the whole text, whatever breaks its lines.
        row("comment after CR LF", "cpp", "int a;\r\n// c", "// c", K::Comment);
        row("comment after a lone CR", "cpp", "int a;\r// c", "// c", K::Comment);
        // U+2028 ends a line as CR LF and a lone CR do.
        row("comment after a line separator", "cpp", "int a;\xe2\x80\xa8// c", "// c", K::Comment);
        // A non-BMP character takes two units, so everything after it must be offset by two, not
        // one.
        row("string holding a non-BMP character", "py", "s = \"\xf0\x9f\x98\x80\" # c",
            "\"\xf0\x9f\x98\x80\"", K::String);
        row("comment after a non-BMP character", "py", "s = \"\xf0\x9f\x98\x80\" # c", "# c",
            K::Comment);
    }

    void coloursTokens()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(QString, fragment);
        QFETCH(TokenKind, kind);

        const QVector<CodeSpan> spans = CodeHighlighter(language).highlight(code);
        // Every span list is checked for well-formed spans before the fragment itself.
        QCOMPARE(brokenPromise(code, spans), QString());
        // indexOf finds the first occurrence, so each fragment must appear first where it is
        // meant.
        const int at = code.indexOf(fragment);
        QVERIFY2(at >= 0, "the fragment is not in the code");
        QCOMPARE(kindsOver(spans, at, fragment.size()), QString(tokenKindName(kind)));
    }

    void givesNoSpans_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");

        // The same Python sample colours under "py", so any spans here would come from the fence.
        const QString python = QStringLiteral("def f():\n    return \"x\"  # c\n");
        QTest::newRow("no language") << QString() << python;
        QTest::newRow("blank language") << QStringLiteral("  ") << python;
        QTest::newRow("unknown language") << QStringLiteral("no-such-language") << python;
        QTest::newRow("plain text") << QStringLiteral("text") << python;
        // Under the math fence even TeX-like code gets no spans.
        QTest::newRow("math") << QStringLiteral("math") << QStringLiteral("x^2 + \\alpha");
        QTest::newRow("empty code") << QStringLiteral("py") << QString();
        // Line breaks alone give no spans, whatever mix of LF and CR LF.
        QTest::newRow("only line breaks") << QStringLiteral("py") << QStringLiteral("\n\r\n\n");
        // Names and operators are plain, so Python text can come back with no spans.
        QTest::newRow("python names and operators")
            << QStringLiteral("py") << QStringLiteral("a = b + c");
    }

    void givesNoSpans()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QCOMPARE(CodeHighlighter(language).highlight(code).size(), 0);
    }

    // Inputs a document may hold that no tokenizer expects; each must come back with spans that
    // keep their promises.
    void survivesHostileCode_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");

        // Each long row is close to 200000 units: "x = 1 + " is 8 units repeated 25000 times, and
        // "<div>" is 5 units repeated 40000 times.
        const int longLine = 200000;
        QTest::newRow("very long python line")
            << QStringLiteral("py") << QStringLiteral("x = 1 + ").repeated(longLine / 8);
        // A quote followed by 200000 letters opens a string that never closes.
        const QString unterminated = QLatin1Char('"') + QString(longLine, QLatin1Char('a'));
        QTest::newRow("very long unterminated string") << QStringLiteral("js") << unterminated;
        QTest::newRow("very long json array")
            << QStringLiteral("json")
            << QString(QLatin1Char('[') + QStringLiteral("1, \"a\", ").repeated(longLine / 8));
        QTest::newRow("deeply nested html")
            << QStringLiteral("html") << QStringLiteral("<div>").repeated(longLine / 5);
        QTest::newRow("very long markdown line")
            << QStringLiteral("md") << QStringLiteral("*a* `b` [c](d) ").repeated(longLine / 15);
        // 2000 lines that each open a block comment and never close one.
        QTest::newRow("unterminated block comment")
            << QStringLiteral("c") << QStringLiteral("/*\n").repeated(2000);
        QTest::newRow("many short lines")
            << QStringLiteral("cpp") << QStringLiteral("int x = 0; // c\n").repeated(5000);
        // std::size counts every unit in the table, so none is lost to a terminator.
        static const char16_t oddUnits[] = { 'a', 0x0000, 'b', 0x0001, '"', 0xD800, '"', 0xDC00,
            '#', 0x0085, 'x', 0x000C, 'y', 0x2029, 'z' };
        QTest::newRow("control characters and lone surrogates")
            << QStringLiteral("py") << QString::fromUtf16(oddUnits, int(std::size(oddUnits)));
        // Shell code with CR LF, lone CR, LF, VT and FF breaks plus an open quote at the end.
        QTest::newRow("mixed line breaks")
            << QStringLiteral("sh") << QStringLiteral("a\r\n\rb\n\x0b#c\x0c\"d");
    }

    void survivesHostileCode()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        const QVector<CodeSpan> spans = CodeHighlighter(language).highlight(code);
        QCOMPARE(brokenPromise(code, spans), QString());
    }

    void coloursOnAfterAVeryLongLine()
    {
        // The long line is cut short for speed; its start and the lines after it keep colour.
        const QString code = QStringLiteral("x = 1 + ").repeated(50000) + QStringLiteral("\n# c");
        // 50000 repeats of the 8-unit phrase make one line of 400000 units before the comment
        // line.
        const QVector<CodeSpan> spans = CodeHighlighter(QStringLiteral("py")).highlight(code);
        QCOMPARE(brokenPromise(code, spans), QString());
        // Offset 4 is the "1" of the first "x = 1 + ", which must still be a number.
        QCOMPARE(kindsOver(spans, 4, 1), QStringLiteral("number"));
        // The last three units are "# c" on the line after the long one.
        QCOMPARE(kindsOver(spans, code.size() - 3, 3), QStringLiteral("comment"));
    }

    void keepsWorkingPastTheLookupCache()
    {
        // The cache of fence words is bounded and starts over when full; highlighters made
        // before must still colour, and lookups after must still find their syntax.
        const CodeHighlighter python(QStringLiteral("python"));
        // 3000 distinct unknown words go through the lookup one after another.
        for (int i = 0; i < 3000; ++i)
            CodeHighlighter(QStringLiteral("unknown-%1").arg(i));
        QCOMPARE(python.syntaxName(), QStringLiteral("Python"));
        // "# c" gives exactly one span, the comment.
        QCOMPARE(python.highlight(QStringLiteral("# c")).size(), 1);
        QCOMPARE(CodeHighlighter(QStringLiteral("py")).syntaxName(), QStringLiteral("Python"));
    }

    void highlightsTheSameCodeTheSameWay()
    {
        // The definitions and formats are cached after first use; a second run over the same
        // code must not see any state left behind by the first.
        const QString code = QStringLiteral("/* a\n b */ int x = 1; // c\n\"s\"");
        const QVector<CodeSpan> first = CodeHighlighter(QStringLiteral("cpp")).highlight(code);
        // Python on an unclosed triple-quoted string runs between the two C++ runs, so any state
        // it left behind would change the second result.
        CodeHighlighter(QStringLiteral("py")).highlight(QStringLiteral("'''open"));
        // The spans of both runs must be equal, start, length and kind.
        QCOMPARE(CodeHighlighter(QStringLiteral("cpp")).highlight(code), first);
    }
};

QTEST_GUILESS_MAIN(TestCodeHighlighter)
#include "tst_codehighlighter.moc"
