#include "Lines.h"

namespace Quillmox {

QStringList splitLines(QStringView text)
{
    // Each break code point is a grapheme cluster of its own, except CR LF which is one; so a
    // scan by code units that treats CR LF as one break gives the same lines as a scan by clusters.
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (!isLineBreak(c))
            continue;
        lines.append(text.mid(start, i - start).toString());
        if (c == u'\r' && i + 1 < size && text[i + 1].unicode() == u'\n')
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start).toString());
    return lines;
}

QString joinLines(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

} // namespace Quillmox
