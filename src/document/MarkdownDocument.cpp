#include "MarkdownDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace Quillmox {

namespace {

// The name the user knows the file by: its last path component, or the path itself when that
// is empty (a path ending in "/").
QString visibleFileName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// Past this size a decoded text would come near the largest string Qt can allocate (two bytes
// per UTF-16 unit), and a failed allocation must not become a crash.
constexpr qint64 maximumDocumentBytes = qint64(512) * 1024 * 1024;

} // namespace

QStringList MarkdownDocument::readableContentTypes()
{
    return {QStringLiteral("md"), QStringLiteral("markdown")};
}

MarkdownDocumentRead MarkdownDocumentRead::success(MarkdownDocument document)
{
    MarkdownDocumentRead read;
    read.m_document = std::move(document);
    return read;
}

MarkdownDocumentRead MarkdownDocumentRead::failure(DocumentReadError error, const QString &fileName,
                                                   const QString &reason)
{
    MarkdownDocumentRead read;
    read.m_error = error;
    if (error == DocumentReadError::None) {
        // A failure without a reason is a caller's slip; report it as unreadable rather than
        // handing out an "invalid" result that claims to be valid.
        read.m_error = DocumentReadError::Unreadable;
    }
    const bool named = !fileName.isEmpty();
    switch (read.m_error) {
    case DocumentReadError::NotUtf8:
        read.m_errorString = named
            ? QCoreApplication::translate("MarkdownDocument", "“%1” is not valid UTF-8 text.")
                  .arg(fileName)
            : QCoreApplication::translate("MarkdownDocument",
                                          "The document is not valid UTF-8 text.");
        break;
    case DocumentReadError::NotRegularFile:
    case DocumentReadError::Unreadable:
    case DocumentReadError::None:
        if (named) {
            read.m_errorString = reason.isEmpty()
                ? QCoreApplication::translate("MarkdownDocument", "“%1” could not be read.")
                      .arg(fileName)
                : QCoreApplication::translate("MarkdownDocument", "“%1” could not be read: %2.")
                      .arg(fileName, reason);
        } else {
            read.m_errorString = reason.isEmpty()
                ? QCoreApplication::translate("MarkdownDocument", "The document could not be read.")
                : QCoreApplication::translate("MarkdownDocument",
                                              "The document could not be read: %1.")
                      .arg(reason);
        }
        break;
    }
    return read;
}

bool isValidUtf8(const QByteArray &bytes)
{
    // The well-formed byte sequences of the Unicode standard (its table of UTF-8 byte ranges):
    // the second byte's range depends on the lead byte, which rules out overlong forms,
    // surrogates and code points past U+10FFFF without decoding anything.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const unsigned char *const end = p + bytes.size();
    while (p < end) {
        // Documents are mostly ASCII: test eight bytes at a time for a set high bit.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            if (word & Q_UINT64_C(0x8080808080808080))
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int continuationBytes;
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuationBytes = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuationBytes = 2;
            if (lead == 0xE0)
                secondLow = 0xA0; // below: overlong
            else if (lead == 0xED)
                secondHigh = 0x9F; // above: surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuationBytes = 3;
            if (lead == 0xF0)
                secondLow = 0x90; // below: overlong
            else if (lead == 0xF4)
                secondHigh = 0x8F; // above: past U+10FFFF
        } else {
            return false; // a continuation byte without a lead, C0, C1 or F5..FF
        }
        if (end - p <= continuationBytes)
            return false;
        if (p[1] < secondLow || p[1] > secondHigh)
            return false;
        for (int i = 2; i <= continuationBytes; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += continuationBytes + 1;
    }
    return true;
}

namespace {

MarkdownDocumentRead decode(const QByteArray &bytes, const QString &fileName)
{
    if (bytes.size() > maximumDocumentBytes)
        return MarkdownDocumentRead::failure(
            DocumentReadError::Unreadable, fileName,
            QCoreApplication::translate("MarkdownDocument", "it is too large"));
    if (!isValidUtf8(bytes))
        return MarkdownDocumentRead::failure(DocumentReadError::NotUtf8, fileName);

    // The decoder's behaviour stands: QString::fromUtf8 drops one byte-order mark at the very
    // start, so the text begins with what follows it (a frontmatter marker or a heading). The
    // pointer-and-size overload: the QByteArray one stops at the first NUL byte, which is valid
    // UTF-8 and must survive.
    QString decoded = QString::fromUtf8(bytes.constData(), bytes.size());
    return MarkdownDocumentRead::success(MarkdownDocument(std::move(decoded)));
}

} // namespace

MarkdownDocumentRead readMarkdownDocument(const QByteArray &bytes)
{
    return decode(bytes, QString());
}

MarkdownDocumentRead readMarkdownDocumentFile(const QString &path)
{
    const QString name = visibleFileName(path);
    const QFileInfo info(path);
    if (!info.exists())
        return MarkdownDocumentRead::failure(
            DocumentReadError::NotRegularFile, name,
            QCoreApplication::translate("MarkdownDocument", "there is no such file"));
    // isFile() follows symbolic links and is false for folders, devices, sockets and pipes; a
    // pipe would otherwise block the read.
    if (info.isDir())
        return MarkdownDocumentRead::failure(
            DocumentReadError::NotRegularFile, name,
            QCoreApplication::translate("MarkdownDocument", "it is a folder"));
    if (!info.isFile())
        return MarkdownDocumentRead::failure(
            DocumentReadError::NotRegularFile, name,
            QCoreApplication::translate("MarkdownDocument", "it is not a regular file"));

    if (info.size() > maximumDocumentBytes)
        return MarkdownDocumentRead::failure(
            DocumentReadError::Unreadable, name,
            QCoreApplication::translate("MarkdownDocument", "it is too large"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return MarkdownDocumentRead::failure(DocumentReadError::Unreadable, name,
                                             file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return MarkdownDocumentRead::failure(DocumentReadError::Unreadable, name,
                                             file.errorString());

    // The size was checked before reading, but the file may have grown since.
    return decode(bytes, name);
}

} // namespace Quillmox
