/*
 * Decodes percent escapes by building UTF-8 bytes: plain runs go in as their UTF-8 encoding and
 * each escape as its one byte. The bytes are then checked and decoded together, so several escapes
 * can spell one multi-byte character.
 */
#include "PercentDecoding.h"

#include "MarkdownDocument.h"

namespace Quillmox {

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> percentDecoded(QStringView text)
{
    if (!text.contains(QLatin1Char('%')))
        return text.toString();
    QByteArray bytes;
    bytes.reserve(int(text.size()));
    // The start of the plain run not yet copied into bytes. A run is copied only when an escape or
    // the end is reached.
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSurrogate()) {
            // A lone surrogate has no UTF-8 form, so the text cannot be decoded.
            if (!c.isHighSurrogate() || i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return std::nullopt;
            ++i;
            continue;
        }
        if (c != QLatin1Char('%'))
            continue;
        // Both digits must be present and hexadecimal. "%4" at the end or "%G1" gives no value,
        // while "%41" adds byte 0x41.
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0)
            return std::nullopt;
        bytes += text.mid(plainStart, i - plainStart).toUtf8();
        bytes += char(high * 16 + low);
        i += 2;
        plainStart = i + 1;
    }
    bytes += text.mid(plainStart).toUtf8();
    if (!isValidUtf8(bytes))
        return std::nullopt;
    // QString::fromUtf8 drops a byte-order mark at the start; here it is decoded text.
    const bool byteOrderMark = bytes.startsWith("\xEF\xBB\xBF");
    const QString decoded = QString::fromUtf8(bytes);
    return byteOrderMark ? QChar(0xFEFF) + decoded : decoded;
}

} // namespace Quillmox
