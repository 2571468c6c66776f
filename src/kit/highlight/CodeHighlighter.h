#pragma once

#include "CodeSpan.h"

#include <QString>
#include <QStringView>
#include <QVector>

namespace Quillmox {

/// Colours the code of one fence language, with KSyntaxHighlighting underneath. It turns code
/// into theme-free spans of token kinds; a view resolves them to colours through tokenStyle()
/// when it paints, so a change of appearance needs no new colouring. A small value: a view may
/// keep one per code block.
///
/// The language is looked up, by its first word in any case, as a syntax name ("Python",
/// "objective-c"), then in our table of fence aliases ("csharp", "objc", "golang", "shell" ...),
/// then as a file extension ("js", "c++", "rs" as x.js, x.c++, x.rs) and as a file name
/// ("Makefile"). Lookups are cached, and the syntax definitions are loaded once, on first use,
/// and kept for the life of the process.
///
/// Main thread only: the cache and the definitions are shared without locks.
class CodeHighlighter {
public:
    /// The highlighter for `language`, a fence's info string of which only the first word
    /// counts. Invalid when there is no language or no syntax knows it: such code stays plain.
    explicit CodeHighlighter(QStringView language);

    /// Whether a syntax colours this language.
    bool isValid() const { return m_syntax >= 0; }

    /// The name of the syntax that colours the language ("js" gives "JavaScript"); empty when
    /// the highlighter is invalid.
    QString syntaxName() const;

    /// The spans of `code`, in UTF-16 offsets into it: ordered, never overlapping, never crossing
    /// a line break, covering only text of a kind other than plain; neighbouring stretches of one
    /// kind are one span. The colouring state runs on from line to line, so a block comment
    /// keeps its kind across lines; a line longer than 10 000 code units is coloured over its
    /// first 10 000 only, so that no line can stall the caller. Empty code, or an invalid
    /// highlighter, gives no spans: the whole block is plain.
    QVector<CodeSpan> highlight(QStringView code) const;

private:
    int m_syntax = -1;
};

} // namespace Quillmox
