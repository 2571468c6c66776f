#include "Lines.h"

namespace Quillmox {

QVector<QStringView> splitLineViews(QStringView text)
{
    // Each break code point is a grapheme cluster of its own, except CR LF which is one; so a
    // scan by code units that treats CR LF as one break gives the same lines as a scan by clusters.
    QVector<QStringView> lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype end = indexOfLineBreak(text, 0); end < size;
         end = indexOfLineBreak(text, start)) {
        lines.append(text.mid(start, end - start));
        const bool crlf
            = text[end].unicode() == u'\r' && end + 1 < size && text[end + 1].unicode() == u'\n';
        start = end + (crlf ? 2 : 1);
    }
    lines.append(text.mid(start));
    return lines;
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    for (QStringView line : splitLineViews(text))
        lines.append(line.toString());
    return lines;
}

qsizetype indexOfLineBreak(QStringView text, qsizetype from)
{
    const char16_t *const data = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = qMax<qsizetype>(from, 0); i < size; ++i) {
        const char16_t c = data[i];
        // Printable ASCII and most of Latin-1 lie between the two groups of breaks: one
        // unsigned compare lets them pass.
        if (char16_t(c - 0x0E) < 0x85 - 0x0E)
            continue;
        if (isLineBreak(c))
            return i;
    }
    return size;
}

QString withLfBreaks(QStringView text)
{
    const qsizetype size = text.size();
    qsizetype end = indexOfLineBreak(text, 0);
    while (end < size && text[end] == QLatin1Char('\n'))
        end = indexOfLineBreak(text, end + 1);
    if (end == size)
        return text.toString(); // LF breaks only: the text is already in joined form
    QString out;
    out.reserve(int(size));
    qsizetype start = 0;
    for (;;) {
        end = indexOfLineBreak(text, start);
        out.append(text.mid(start, end - start));
        if (end == size)
            break;
        out.append(QLatin1Char('\n'));
        start = end + 1;
        if (text[end] == QLatin1Char('\r') && start < size && text[start] == QLatin1Char('\n'))
            ++start;
    }
    return out;
}

QString joinLines(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

} // namespace Quillmox
