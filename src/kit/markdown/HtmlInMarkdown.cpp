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
    const qsizetype n = qsizetype(std::strlen(terminator));
    const char *end = data + size;
    const char *hit = std::search(data + from, end, terminator, terminator + n);
    return hit == end ? size : (hit - data) + n;
}

// Names from the block-level start condition of CommonMark HTML blocks: in running text their
// tags separate words (as the element's box would), where inline tags join them.
bool isBlockLevel(const QByteArray &name)
{
    static const char *const names[] = { "address", "article", "aside", "blockquote", "body",
        "caption", "center", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset",
        "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header",
        "hr", "html", "legend", "li", "main", "menu", "nav", "ol", "p", "pre", "section", "summary",
        "table", "tbody", "td", "tfoot", "th", "thead", "tr", "ul" };
    return std::any_of(
        std::begin(names), std::end(names), [&name](const char *n) { return name == n; });
}

} // namespace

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
    if (data[1] == '!' && size > 2 && isAsciiAlpha(data[2])) {
        m.kind = Kind::Hidden;
        m.length = skipPast(data, size, 2, ">");
        return m;
    }

    qsizetype i = 1;
    if (data[i] == '/') {
        m.closing = true;
        ++i;
    }
    if (i >= size || !isAsciiAlpha(data[i]))
        return m;
    const qsizetype nameStart = i;
    while (
        i < size && (isAsciiAlpha(data[i]) || (data[i] >= '0' && data[i] <= '9') || data[i] == '-'))
        ++i;
    m.name.reserve(int(i - nameStart));
    for (qsizetype k = nameStart; k < i; ++k)
        m.name.append(toLower(data[k]));
    if (i < size && !isSpace(data[i]) && data[i] != '>' && data[i] != '/')
        return m; // "<a.b" and the like: not a tag

    const bool isImage = !m.closing && m.name == "img";
    // Attributes: name, optionally "=" and a quoted or bare value.
    while (i < size) {
        while (i < size && (isSpace(data[i]) || data[i] == '/'))
            ++i;
        if (i >= size)
            return Markup(); // unclosed: text after all
        if (data[i] == '>') {
            ++i;
            break;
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
        QByteArray value;
        if (i < size && data[i] == '=') {
            ++i;
            while (i < size && isSpace(data[i]))
                ++i;
            if (i >= size)
                return Markup();
            qsizetype valueStart = i;
            qsizetype valueEnd = i;
            if (data[i] == '"' || data[i] == '\'') {
                const char quote = data[i];
                valueStart = ++i;
                while (i < size && data[i] != quote)
                    ++i;
                if (i >= size)
                    return Markup();
                valueEnd = i++;
            } else {
                while (i < size && !isSpace(data[i]) && !std::strchr("\"'=<>`", data[i]))
                    ++i;
                valueEnd = i;
                if (valueEnd == valueStart)
                    return Markup();
            }
            if (isImage)
                value = QByteArray(data + valueStart, int(valueEnd - valueStart));
        }
        if (isImage && attrEnd > attrStart) {
            QByteArray attr(data + attrStart, int(attrEnd - attrStart));
            attr = attr.toLower();
            if (attr == "src")
                m.src = value;
            else if (attr == "alt")
                m.alt = value;
            else if (attr == "title")
                m.title = value;
            else if (attr == "width")
                m.width = value;
            else if (attr == "height")
                m.height = value;
        }
    }
    if (i > size || data[i - 1] != '>')
        return Markup();
    m.length = i;

    if (m.name == "br")
        m.kind = Kind::LineBreak;
    else if (isImage)
        m.kind = Kind::Image;
    else if (m.name == "script" || m.name == "style")
        m.kind = m.closing ? Kind::HidingEnd : Kind::HidingStart;
    else if (isBlockLevel(m.name))
        m.kind = Kind::BlockTag;
    else
        m.kind = Kind::OtherTag;
    return m;
}

qsizetype HtmlInMarkdown::findHidingEnd(const char *data, qsizetype size, const QByteArray &name)
{
    const qsizetype n = name.size();
    for (qsizetype i = 0; i + 2 + n <= size; ++i) {
        if (data[i] != '<' || data[i + 1] != '/')
            continue;
        bool same = true;
        for (qsizetype k = 0; k < n && same; ++k)
            same = toLower(data[i + 2 + k]) == name.at(int(k));
        if (same)
            return i;
    }
    return size;
}

int HtmlInMarkdown::parseSize(const QByteArray &value)
{
    QByteArray v = value.trimmed();
    if (v.endsWith("px"))
        v.chop(2);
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
