#include "FileNameCodec.h"

#include <utility>

namespace Quillmox {

namespace {

constexpr int utf8Mib = 106;
constexpr char16_t escapeBase = 0xDC00;
constexpr uchar replacementByte = '?';

// The length of the well-formed UTF-8 sequence at p (1 to 4) and its code point; 0 when the bytes
// up to end are the start of one that is cut off there; -1 when p starts no well-formed sequence.
int readSequence(const uchar *p, const uchar *end, char32_t *codePoint)
{
    const uchar lead = *p;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    int length;
    uchar secondLow = 0x80;
    uchar secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        *codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        *codePoint = lead & 0x0F;
        if (lead == 0xE0)
            secondLow = 0xA0; // below: overlong
        else if (lead == 0xED)
            secondHigh = 0x9F; // above: surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        *codePoint = lead & 0x07;
        if (lead == 0xF0)
            secondLow = 0x90; // below: overlong
        else if (lead == 0xF4)
            secondHigh = 0x8F; // above: past U+10FFFF
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (p + i == end)
            return 0;
        const uchar low = i == 1 ? secondLow : 0x80;
        const uchar high = i == 1 ? secondHigh : 0xBF;
        if (p[i] < low || p[i] > high)
            return -1;
        *codePoint = (*codePoint << 6) | (p[i] & 0x3F);
    }
    return length;
}

void appendCodePoint(QString &text, char32_t codePoint)
{
    if (QChar::requiresSurrogates(codePoint)) {
        text.append(QChar(QChar::highSurrogate(codePoint)));
        text.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        text.append(QChar(char16_t(codePoint)));
    }
}

void appendUtf8(QByteArray &bytes, char32_t codePoint)
{
    if (codePoint < 0x80) {
        bytes.append(char(codePoint));
    } else if (codePoint < 0x800) {
        bytes.append(char(0xC0 | (codePoint >> 6)));
        bytes.append(char(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        bytes.append(char(0xE0 | (codePoint >> 12)));
        bytes.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        bytes.append(char(0x80 | (codePoint & 0x3F)));
    } else {
        bytes.append(char(0xF0 | (codePoint >> 18)));
        bytes.append(char(0x80 | ((codePoint >> 12) & 0x3F)));
        bytes.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        bytes.append(char(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace

bool FileNameCodec::install()
{
    static FileNameCodec *const installed = [] {
        QTextCodec *locale = QTextCodec::codecForLocale();
        if (!locale || locale->mibEnum() != utf8Mib)
            return static_cast<FileNameCodec *>(nullptr);
        // Qt keeps every codec made and deletes them when it unloads.
        auto *codec = new FileNameCodec;
        QTextCodec::setCodecForLocale(codec);
        return codec;
    }();
    return installed && QTextCodec::codecForLocale() == installed;
}

QByteArray FileNameCodec::name() const
{
    return QByteArrayLiteral("UTF-8 (file names kept)");
}

int FileNameCodec::mibEnum() const
{
    // Not an IANA number: codecForMib(106) must still find Qt's own UTF-8 codec.
    return -106;
}

QString FileNameCodec::convertToUnicode(const char *in, int length, ConverterState *state) const
{
    // A sequence cut off at the end of one piece of a stream waits in the state for the next.
    QByteArray joined;
    if (state && state->remainingChars > 0) {
        for (int i = 0; i < state->remainingChars; ++i)
            joined.append(char(state->state_data[i]));
        joined.append(in, length);
        in = joined.constData();
        length = joined.size();
        state->remainingChars = 0;
    }

    QString text;
    text.reserve(length);
    const auto *p = reinterpret_cast<const uchar *>(in);
    const uchar *const end = p + length;
    while (p < end) {
        char32_t codePoint = 0;
        const int sequence = readSequence(p, end, &codePoint);
        if (sequence > 0) {
            appendCodePoint(text, codePoint);
            p += sequence;
        } else if (sequence == 0 && state) {
            state->remainingChars = int(end - p);
            for (int i = 0; p < end; ++i, ++p)
                state->state_data[i] = *p;
        } else {
            text.append(QChar(char16_t(escapeBase + *p)));
            ++p;
        }
    }
    return text;
}

QByteArray FileNameCodec::convertFromUnicode(
    const QChar *in, int length, ConverterState *state) const
{
    QByteArray bytes;
    bytes.reserve(length);
    // A high surrogate at the end of one piece of a stream waits in the state for its partner.
    char16_t pendingHigh = 0;
    if (state && state->remainingChars > 0) {
        pendingHigh = char16_t(state->state_data[0]);
        state->remainingChars = 0;
    }
    int invalid = 0;
    for (int i = 0; i < length; ++i) {
        const char16_t unit = in[i].unicode();
        if (pendingHigh) {
            const char16_t high = std::exchange(pendingHigh, 0);
            if (QChar::isLowSurrogate(unit)) {
                appendUtf8(bytes, QChar::surrogateToUcs4(high, unit));
                continue;
            }
            bytes.append(char(replacementByte));
            ++invalid;
        }
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 < length || state)
                pendingHigh = unit;
            else {
                bytes.append(char(replacementByte));
                ++invalid;
            }
        } else if (unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF) {
            bytes.append(char(unit - escapeBase));
        } else if (QChar::isLowSurrogate(unit)) {
            bytes.append(char(replacementByte));
            ++invalid;
        } else {
            appendUtf8(bytes, unit);
        }
    }
    if (pendingHigh) {
        state->remainingChars = 1;
        state->state_data[0] = pendingHigh;
    }
    if (state)
        state->invalidChars += invalid;
    return bytes;
}

} // namespace Quillmox
