/*
 * Turns file-name bytes into text and back with no loss, as the codec Qt uses for the locale.
 * install() puts it in place once, and only over a UTF-8 locale. convertToUnicode reads UTF-8
 * sequences through readUtf8Sequence and keeps each byte it cannot decode as an escape character.
 * convertFromUnicode writes UTF-8 and turns those escapes back into their bytes. Both carry a
 * cut-off sequence in the ConverterState from one piece of a stream to the next.
 */
#include "FileNameCodec.h"

#include "TextUnits.h"

#include <utility>

namespace Quillmox {

namespace {

constexpr int utf8Mib = 106;
constexpr char16_t escapeBase = 0xDC00;
constexpr uchar replacementByte = '?';

// A code point above U+FFFF takes two QChars; for example, U+1F600 becomes a high and a low
// surrogate.
void appendCodePoint(QString &text, char32_t codePoint)
{
    if (QChar::requiresSurrogates(codePoint)) {
        text.append(QChar(QChar::highSurrogate(codePoint)));
        text.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        text.append(QChar(char16_t(codePoint)));
    }
}

// Encodes one code point in one to four bytes; for example, U+00E9 gives 0xC0|(0xE9>>6) = 0xC3 and
// 0x80|(0xE9&0x3F) = 0xA9.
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
    // The lambda runs once per process; later calls only check that this codec is still the
    // locale's, so a codec set over it afterwards makes install() return false.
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
    // The stashed bytes go in front of the new ones, so the cut sequence is read whole.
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
        // A positive result is the number of bytes taken. Zero with a state sends the rest of the
        // input to the state, which also ends the loop. Without a state, zero falls to the escape
        // branch, one byte at a time.
        const int sequence = readUtf8Sequence(p, end, &codePoint);
        if (sequence > 0) {
            appendCodePoint(text, codePoint);
            p += sequence;
        } else if (sequence == 0 && state) {
            state->remainingChars = int(end - p);
            for (int i = 0; p < end; ++i, ++p)
                state->state_data[i] = *p;
        } else {
            // For example, byte 0xFF becomes U+DCFF.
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
            // With a state, a high surrogate in the last place waits for the next piece instead of
            // becoming '?'.
            if (i + 1 < length || state)
                pendingHigh = unit;
            else {
                bytes.append(char(replacementByte));
                ++invalid;
            }
        } else if (unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF) {
            // U+DCFF gives back byte 0xFF. Lone low surrogates below U+DC80 fall through to the
            // next branch.
            bytes.append(char(unit - escapeBase));
        } else if (QChar::isLowSurrogate(unit)) {
            bytes.append(char(replacementByte));
            ++invalid;
        } else {
            appendUtf8(bytes, unit);
        }
    }
    // pendingHigh can only be left over here when a state exists: without one, a final high
    // surrogate was already replaced.
    if (pendingHigh) {
        state->remainingChars = 1;
        state->state_data[0] = pendingHigh;
    }
    if (state)
        state->invalidChars += invalid;
    return bytes;
}

} // namespace Quillmox
