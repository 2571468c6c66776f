#include "MarkdownDocument.h"
#include "TextUnits.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quillmox {

namespace {

// The name the user knows the file by: its last path component, or the path itself when that
// is empty (a path ending in "/").
QString visibleFileName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// The largest document read. The viewer holds about twenty times a document's size while it
// shows it (its text, the parsed sections and their laid-out views), so a document of this size
// already takes over a gigabyte: more than that would crowd out everything else on an ordinary
// desktop.
constexpr qint64 maximumDocumentBytes = qint64(64) * 1024 * 1024;

QString tooLargeReason()
{
    return QCoreApplication::translate("MarkdownDocument", "it is larger than %1 MiB")
        .arg(maximumDocumentBytes / (1024 * 1024));
}

// Owns an open file descriptor and closes it when done.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) { }
    ~FileDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    bool isValid() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor;
};

// Whether open() failed because there is no file to read behind the path.
bool isMissing(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// Why open() failed, as a clause of the message. The two commonest reasons get words of our own;
// the rest are the system's.
QString openErrorReason(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QCoreApplication::translate("MarkdownDocument", "there is no such file");
    case ELOOP:
        return QCoreApplication::translate("MarkdownDocument", "too many levels of symbolic links");
    default:
        return qt_error_string(error);
    }
}

} // namespace

QStringList MarkdownDocument::readableContentTypes()
{
    return { QStringLiteral("md"), QStringLiteral("markdown") };
}

MarkdownDocumentRead MarkdownDocumentRead::success(MarkdownDocument document)
{
    MarkdownDocumentRead read;
    read.m_document = std::move(document);
    return read;
}

MarkdownDocumentRead MarkdownDocumentRead::failure(
    DocumentReadError error, const QString &fileName, const QString &reason)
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
            : QCoreApplication::translate(
                "MarkdownDocument", "The document is not valid UTF-8 text.");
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
                : QCoreApplication::translate(
                    "MarkdownDocument", "The document could not be read: %1.")
                      .arg(reason);
        }
        break;
    }
    return read;
}

bool isValidUtf8(const QByteArray &bytes)
{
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
        char32_t codePoint;
        const int length = readUtf8Sequence(p, end, &codePoint);
        if (length <= 0)
            return false;
        p += length;
    }
    return true;
}

namespace {

MarkdownDocumentRead decode(const QByteArray &bytes, const QString &fileName)
{
    if (bytes.size() > maximumDocumentBytes)
        return MarkdownDocumentRead::failure(
            DocumentReadError::Unreadable, fileName, tooLargeReason());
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
    const auto failure = [&name](DocumentReadError error, const QString &reason) {
        return MarkdownDocumentRead::failure(error, name, reason);
    };

    // The check and the read are about the same file: the descriptor is opened first and the
    // checks are made on it, so nothing renamed in between can slip through them. O_NONBLOCK
    // keeps the open itself from waiting, as it would for a pipe without a writer; for a regular
    // file it changes nothing.
    const FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.isValid()) {
        const int error = errno;
        return failure(
            isMissing(error) ? DocumentReadError::NotRegularFile : DocumentReadError::Unreadable,
            openErrorReason(error));
    }

    struct stat info { };
    if (::fstat(file.descriptor(), &info) != 0)
        return failure(DocumentReadError::Unreadable, qt_error_string(errno));
    if (S_ISDIR(info.st_mode))
        return failure(DocumentReadError::NotRegularFile,
            QCoreApplication::translate("MarkdownDocument", "it is a folder"));
    if (!S_ISREG(info.st_mode))
        return failure(DocumentReadError::NotRegularFile,
            QCoreApplication::translate("MarkdownDocument", "it is not a regular file"));
    if (info.st_size > maximumDocumentBytes)
        return failure(DocumentReadError::Unreadable, tooLargeReason());

    // The size is only a hint: files of the kernel's own (/proc) report none, and a file may grow
    // while it is read. Reading goes on in whole chunks (some kernel files take no other reads)
    // and stops as soon as the limit is passed.
    constexpr int chunkBytes = 64 * 1024;
    QByteArray bytes;
    bytes.reserve(int(info.st_size) + chunkBytes);
    for (;;) {
        const int offset = bytes.size();
        bytes.resize(offset + chunkBytes);
        const ssize_t got = ::read(file.descriptor(), bytes.data() + offset, chunkBytes);
        const int error = errno;
        bytes.resize(offset + int(qMax<ssize_t>(got, 0)));
        if (got < 0 && error == EINTR)
            continue;
        if (got < 0)
            return failure(DocumentReadError::Unreadable, qt_error_string(error));
        if (got == 0)
            break;
        if (bytes.size() > maximumDocumentBytes)
            return failure(DocumentReadError::Unreadable, tooLargeReason());
    }
    return decode(bytes, name);
}

} // namespace Quillmox
