/*
 * Stores link reference definitions, each keyed by its CommonMark-normalized label and held as a
 * ready line of Markdown, and hands back the lines a piece of text can use. Both lookups find
 * labels with the same scan for innermost unescaped bracket pairs, so a label is compared the same
 * way where it is defined and where it is used. escaped makes the written URL and title read back
 * literally.
 */
#include "LinkReferences.h"

#include <QSet>

namespace Quillmox {

namespace {

// CommonMark's bound on the characters between a label's brackets.
constexpr int MaximumLabelLength = 999;

bool isAsciiPunctuation(char c)
{
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`')
        || (c >= '{' && c <= '~');
}

// Every ASCII punctuation character backslash-escaped: read back by cmark, the text is exactly
// this again, whatever it holds (no entity, bracket, quote or markup keeps a meaning).
QByteArray escaped(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        if (isAsciiPunctuation(c))
            out += '\\';
        out += c;
    }
    return out;
}

// Calls `found(start, end)` for every innermost pair of unescaped brackets: what a link label can
// be (it holds no unescaped bracket).
template<typename Found> void forEachBracketed(const QByteArray &text, Found found)
{
    const char *data = text.constData();
    const int size = text.size();
    int open = -1;
    for (int i = 0; i < size; ++i) {
        const char c = data[i];
        // A backslash hides the next byte, so an escaped bracket neither opens nor closes a label.
        // A new '[' replaces the earlier one, which keeps only innermost pairs: in "[a [b] c]"
        // only "b" is found.
        if (c == '\\') {
            ++i;
        } else if (c == '[') {
            open = i + 1;
        } else if (c == ']' && open >= 0) {
            if (i - open <= MaximumLabelLength)
                found(open, i);
            open = -1;
        }
    }
}

} // namespace

QString LinkReferences::normalizedLabel(const QByteArray &label)
{
    const QString folded = QString::fromUtf8(label).toCaseFolded();
    QString out;
    out.reserve(folded.size());
    bool space = false;
    for (QChar c : folded) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
            || c == QLatin1Char('\r')) {
            // A run of white space becomes one space only between other characters, so leading and
            // trailing space vanish: "  Foo\t Bar " gives "foo bar".
            space = !out.isEmpty();
            continue;
        }
        if (space)
            out += QLatin1Char(' ');
        space = false;
        out += c;
    }
    return out;
}

void LinkReferences::add(const QByteArray &label, const QByteArray &url, const QByteArray &title)
{
    const QString key = normalizedLabel(label);
    // A label that is empty after normalizing, such as one of spaces only, is never stored.
    if (key.isEmpty() || m_definitions.contains(key))
        return;
    // The URL goes between angle brackets with its punctuation escaped, so a space or '>' in it
    // cannot end it early.
    QByteArray line = '[' + label + "]: <" + escaped(url) + '>';
    if (!title.isEmpty())
        line += " \"" + escaped(title) + '"';
    m_definitions.insert(key, line);
}

QByteArray LinkReferences::definitionsUsedBy(const QByteArray &markdown) const
{
    QByteArray out;
    if (m_definitions.isEmpty() || !markdown.contains('['))
        return out;
    QSet<QString> written;
    forEachBracketed(markdown, [&](int start, int end) {
        const QString key = normalizedLabel(markdown.mid(start, end - start));
        const auto found = m_definitions.constFind(key);
        // Each definition is written once, in the order its label first appears in the text.
        if (found == m_definitions.cend() || written.contains(key))
            return;
        written.insert(key);
        out += *found;
        out += '\n';
    });
    return out;
}

QVector<QByteArray> LinkReferences::definitionCandidates(const QByteArray &markdown)
{
    QVector<QByteArray> labels;
    QSet<QString> seen;
    forEachBracketed(markdown, [&](int start, int end) {
        // Only a ']' followed directly by ':' marks a candidate, so "[x] :" is not one.
        if (end + 1 >= markdown.size() || markdown.at(end + 1) != ':')
            return;
        const QByteArray label = markdown.mid(start, end - start);
        const QString key = normalizedLabel(label);
        if (key.isEmpty() || seen.contains(key))
            return;
        seen.insert(key);
        labels.append(label);
    });
    return labels;
}

} // namespace Quillmox
