#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Quillmox {

/// Why a file could not be opened as a document.
enum class DocumentReadError {
    None,
    NotRegularFile, ///< a folder, a device, or no file at all
    Unreadable, ///< the file exists but its bytes could not be read
    NotUtf8, ///< the bytes are not valid UTF-8
};

/// One opened Markdown file: its whole text, decoded strictly as UTF-8 with the line breaks as
/// they are in the file. A plain immutable value; the viewer never writes a document back.
class MarkdownDocument {
public:
    MarkdownDocument() = default;
    explicit MarkdownDocument(QString markdown) : markdown(std::move(markdown)) { }

    /// The file name extensions of the documents Quillmox opens: "md", then "markdown".
    static QStringList readableContentTypes();

    QString markdown;
};

/// The outcome of reading a file: a document, or the reason it could not be read.
class MarkdownDocumentRead {
public:
    bool isValid() const { return m_error == DocumentReadError::None; }
    DocumentReadError error() const { return m_error; }
    /// The document; the empty document when isValid() is false.
    const MarkdownDocument &document() const { return m_document; }
    /// A sentence for the user that names the file (when known) and the reason; empty when valid.
    QString errorString() const { return m_errorString; }

    static MarkdownDocumentRead success(MarkdownDocument document);
    /// fileName is the name shown to the user (empty when unknown); reason, when not empty, is a
    /// short clause appended to the message, such as the system's error text.
    static MarkdownDocumentRead failure(
        DocumentReadError error, const QString &fileName, const QString &reason = QString());

private:
    MarkdownDocument m_document;
    DocumentReadError m_error = DocumentReadError::None;
    QString m_errorString;
};

/// Decodes the bytes as UTF-8, failing with NotUtf8 on any ill-formed sequence (nothing is
/// repaired or replaced). A byte-order mark at the very start is the decoder's to drop, so it is
/// not part of the text. Empty bytes give a document with empty text.
MarkdownDocumentRead readMarkdownDocument(const QByteArray &bytes);
/// Reads the file at path (in the locale's file-name encoding): NotRegularFile when it is missing
/// or no regular file (a folder, a pipe, a device), Unreadable when it cannot be opened or read or
/// holds more than the largest document the viewer reads (64 MiB), otherwise as
/// readMarkdownDocument. Nothing about the path can make it wait: what is read is the file that
/// was checked, and a file that reports no size is read no further than the limit.
MarkdownDocumentRead readMarkdownDocumentFile(const QString &path);

/// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
/// U+10FFFF).
bool isValidUtf8(const QByteArray &bytes);

} // namespace Quillmox
