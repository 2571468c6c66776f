#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

namespace Quillmox {

/// The link reference definitions of a whole document (`[label]: url "title"`), so that a parse
/// of one part of it (a section, a chunk) resolves reference links against all of them, as
/// CommonMark makes definitions document-wide. A plain value, cheap to copy.
///
/// `MarkdownParser::collectLinkReferences` fills it from cmark-gfm's own reading of the document:
/// definitions inside code blocks do not count, the first definition of a label wins, and labels
/// match without regard to case and white space. A parse is handed only the definitions of the
/// labels its text could use, written ahead of its text as Markdown definitions; the definitions
/// themselves show nothing.
class LinkReferences {
public:
    LinkReferences() = default;

    bool isEmpty() const { return m_definitions.isEmpty(); }
    int size() const { return m_definitions.size(); }

    /// Adds a definition unless its label is defined already (the first one wins). `label` is
    /// the label as written (without brackets); `url` and `title` as cmark reads them
    /// (unescaped).
    void add(const QByteArray &label, const QByteArray &url, const QByteArray &title);

    /// Markdown definitions, one after the other, of every defined label that `markdown` (UTF-8)
    /// holds between brackets; empty when it holds none.
    QByteArray definitionsUsedBy(const QByteArray &markdown) const;

    /// The labels of `markdown` (UTF-8) that stand as a definition's would, `[label]:`, each
    /// once, in order of appearance: all that can be defined there, and more.
    static QVector<QByteArray> definitionCandidates(const QByteArray &markdown);

    /// A label as CommonMark compares it: case-folded, white space collapsed, trimmed.
    static QString normalizedLabel(const QByteArray &label);

    friend bool operator==(const LinkReferences &a, const LinkReferences &b)
    {
        return a.m_definitions == b.m_definitions;
    }
    friend bool operator!=(const LinkReferences &a, const LinkReferences &b) { return !(a == b); }

private:
    // Normalized label -> the definition as a line of Markdown.
    QHash<QString, QByteArray> m_definitions;
};

} // namespace Quillmox
