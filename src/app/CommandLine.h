#pragma once

#include <QString>
#include <QStringList>

namespace Quillmox {

/// What `quillmox [FILE...]` was asked to do: open files (none at all is a request too), print
/// its help or its version, or nothing because the arguments are wrong. A plain value; parsing
/// needs no application object.
class CommandLine {
public:
    enum class Request { OpenFiles, ShowHelp, ShowVersion, Invalid };

    /// Parses the program's arguments, its own name first. Every file becomes an absolute, cleaned
    /// path against workingDirectory (a relative workingDirectory is taken as it stands). An
    /// unknown option, or an option given a value it does not take, gives Invalid and errorText().
    static CommandLine parse(const QStringList &arguments, const QString &workingDirectory);

    Request request() const { return m_request; }
    /// The files in the order given, absolute; empty unless request() is OpenFiles.
    QStringList files() const { return m_files; }
    /// Why the arguments are wrong, one line; empty unless request() is Invalid.
    QString errorText() const { return m_errorText; }

    /// The text printed for --help. Needs the application object (QCoreApplication) to exist.
    static QString helpText();
    /// The text printed for --version: the application's name and version.
    static QString versionText();

private:
    Request m_request = Request::OpenFiles;
    QStringList m_files;
    QString m_errorText;
};

} // namespace Quillmox
