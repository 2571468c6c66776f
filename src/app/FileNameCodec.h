#pragma once

#include <QTextCodec>

namespace Quillmox {

/// The locale's text encoding when that is UTF-8, made lossless for file names. Linux file names
/// are bytes, and not every name is valid UTF-8; Qt's own UTF-8 codec turns each byte it cannot
/// decode into U+FFFD, so such a file could be listed but never opened again. This codec decodes
/// valid UTF-8 as that codec does and keeps every other byte b (0x80 to 0xFF) as the lone
/// surrogate U+DC00 + b, which valid UTF-8 never decodes to, and encodes those back to the byte.
/// Any bytes therefore decode to a text that encodes to the very same bytes.
///
/// Installed as the locale's codec (install()), it serves QFile::encodeName() and decodeName(),
/// and with them every file API of Qt, the program's arguments and the environment.
class FileNameCodec : public QTextCodec {
public:
    /// Makes this codec the locale's codec when the locale's is UTF-8; other locales are left as
    /// they are. Call once, first thing in main(). Returns whether it is installed now.
    static bool install();

    QByteArray name() const override;
    int mibEnum() const override;

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override;
    QByteArray convertFromUnicode(
        const QChar *in, int length, ConverterState *state) const override;

private:
    FileNameCodec() = default;
};

} // namespace Quillmox
