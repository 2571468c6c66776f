/*
 * Reads one piece of raw HTML at the start of a byte range, following CommonMark's tag grammar.
 * read first recognises comments, CDATA sections, processing instructions and declarations and
 * hides each up to its terminator. Otherwise it scans a tag name and its attributes, and accepts
 * the tag only if a '>' closes it. Every character test is on ASCII bytes, so UTF-8 text passes
 * through as ordinary characters. parseSize separately turns an attribute value into a pixel
 * count.
 */
#include "HtmlInMarkdown.h"

#include <algorithm>
#include <cstring>

namespace Quillmox {

namespace {

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isAttributeNameStart(char c)
{
    return isAsciiAlpha(c) || c == '_' || c == ':';
}

bool isAttributeNameChar(char c)
{
    return isAttributeNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

char toLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The offset just past the first `terminator` at or after `from`, or `size` when there is none.
qsizetype skipPast(const char *data, qsizetype size, qsizetype from, const char *terminator)
{
    // With no terminator the whole rest of the input is taken, so an unclosed comment hides
    // everything after it.
    const qsizetype n = qsizetype(std::strlen(terminator));
    const char *end = data + size;
    const char *hit = std::search(data + from, end, terminator, terminator + n);
    return hit == end ? size : (hit - data) + n;
}

} // namespace

QByteArray HtmlInMarkdown::Markup::attribute(const char *name) const
{
    for (const Attribute &a : attributes) {
        // An attribute without a value comes back as a non-null empty array, so a caller can tell
        // "<details open>" (empty, non-null) from an absent attribute (null).
        if (a.name == name)
            return a.value.isNull() ? QByteArray("") : a.value;
    }
    return QByteArray();
}

bool HtmlInMarkdown::Markup::hasAttribute(const char *name) const
{
    return std::any_of(attributes.cbegin(), attributes.cend(),
        [name](const Attribute &a) { return a.name == name; });
}

HtmlInMarkdown::Markup HtmlInMarkdown::read(const char *data, qsizetype size)
{
    Markup m;
    if (size < 2 || data[0] != '<')
        return m;

    auto startsWith = [&](const char *prefix) {
        const qsizetype n = qsizetype(std::strlen(prefix));
        return size >= n && std::memcmp(data, prefix, size_t(n)) == 0;
    };
    if (startsWith("<!--")) {
        m.kind = Kind::Hidden;
        m.length = skipPast(data, size, 4, "-->");
        return m;
    }
    if (startsWith("<![CDATA[")) {
        m.kind = Kind::Hidden;
        m.length = skipPast(data, size, 9, "]]>");
        return m;
    }
    if (data[1] == '?') {
        m.kind = Kind::Hidden;
        m.length = skipPast(data, size, 2, "?>");
        return m;
    }
    // "<!" followed by a letter is a declaration such as a doctype; "<!" followed by anything else
    // falls through and fails the letter test below, leaving the '<' as text.
    if (data[1] == '!' && size > 2 && isAsciiAlpha(data[2])) {
        m.kind = Kind::Hidden;
        m.length = skipPast(data, size, 2, ">");
        return m;
    }

    qsizetype i = 1;
    bool closing = false;
    if (data[i] == '/') {
        closing = true;
        ++i;
    }
    if (i >= size || !isAsciiAlpha(data[i]))
        return m;
    const qsizetype nameStart = i;
    // A name is a letter followed by letters, digits and hyphens, lower-cased byte by byte, so
    // "<DIV>" and "<div>" give the same name.
    while (
        i < size && (isAsciiAlpha(data[i]) || (data[i] >= '0' && data[i] <= '9') || data[i] == '-'))
        ++i;
    QByteArray name;
    name.reserve(int(i - nameStart));
    for (qsizetype k = nameStart; k < i; ++k)
        name.append(toLower(data[k]));
    if (i < size && !isSpace(data[i]) && data[i] != '>' && data[i] != '/')
        return m; // "<a.b" and the like: not a tag

    // Attributes: name, optionally "=" and a quoted or bare value.
    bool selfClosing = false;
    QVector<Attribute> attributes;
    while (i < size) {
        while (i < size && isSpace(data[i]))
            ++i;
        if (i >= size)
            return Markup(); // unclosed: text after all
        if (data[i] == '>') {
            ++i;
            break;
        }
        if (data[i] == '/') {
            if (i + 1 < size && data[i + 1] == '>') {
                selfClosing = true;
                i += 2;
                break;
            }
            ++i;
            continue;
        }
        // CommonMark's attribute grammar: a name that cannot start or hold '<' keeps a failed
        // read short, so scanning a block of stray '<' stays linear.
        const qsizetype attrStart = i;
        if (!isAttributeNameStart(data[i]))
            return Markup();
        while (i < size && isAttributeNameChar(data[i]))
            ++i;
        const qsizetype attrEnd = i;
        while (i < size && isSpace(data[i]))
            ++i;
        qsizetype valueStart = -1;
        qsizetype valueEnd = -1;
        // White space may surround the '='. A quoted value runs to its matching quote and may hold
        // anything. A bare value stops at white space or at any of the characters CommonMark
        // forbids in it, and must not be empty.
        if (i < size && data[i] == '=') {
            ++i;
            while (i < size && isSpace(data[i]))
                ++i;
            if (i >= size)
                return Markup();
            if (data[i] == '"' || data[i] == '\'') {
                const char quote = data[i];
                valueStart = ++i;
                while (i < size && data[i] != quote)
                    ++i;
                if (i >= size)
                    return Markup();
                valueEnd = i++;
            } else {
                valueStart = i;
                while (i < size && !isSpace(data[i]) && !std::strchr("\"'=<>`", data[i]))
                    ++i;
                valueEnd = i;
                if (valueEnd == valueStart)
                    return Markup();
            }
        }
        // End tags and attributes past the limit are still scanned, so the tag's length and
        // validity stay the same, but only a start tag's first 32 attributes are kept.
        if (!closing && attributes.size() < MaximumAttributes) {
            Attribute a;
            a.name = QByteArray(data + attrStart, int(attrEnd - attrStart)).toLower();
            if (valueStart >= 0)
                a.value = QByteArray(data + valueStart, int(valueEnd - valueStart));
            attributes.append(std::move(a));
        }
    }
    // The loop also ends when the input runs out right after an attribute, as in "<img src=a". The
    // last byte taken is then not '>', so the whole construct is text.
    if (i > size || data[i - 1] != '>')
        return Markup();
    m.kind = closing ? Kind::EndTag : Kind::StartTag;
    m.length = i;
    m.name = std::move(name);
    m.selfClosing = selfClosing && !closing;
    m.attributes = std::move(attributes);
    return m;
}

int HtmlInMarkdown::parseSize(const QByteArray &value)
{
    // Only plain digits count after trimming and dropping one trailing "px": " 120px " gives 120,
    // while "12.5", "-3", "50%" or an empty value give 0.
    QByteArray v = value.trimmed();
    if (v.endsWith("px"))
        v.chop(2);
    // At most six digits keep the result below a million, so the sum cannot overflow an int;
    // "1234567" gives 0.
    if (v.isEmpty() || v.size() > 6)
        return 0;
    int n = 0;
    for (char c : qAsConst(v)) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace Quillmox
