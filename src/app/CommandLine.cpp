#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

namespace Quillmox {

namespace {

// The parser with Quillmox's options; built afresh where needed, since a parser keeps the
// state of its last parse.
struct Parser {
    Parser() : help(describe(parser)), version(parser.addVersionOption()) { }

    static QCommandLineOption describe(QCommandLineParser &parser)
    {
        parser.setApplicationDescription(
            QCoreApplication::translate("CommandLine", "A fast, read-only Markdown viewer."));
        parser.addPositionalArgument(QStringLiteral("file"),
            QCoreApplication::translate("CommandLine",
                "Markdown files to open, each in its own window. A file that is open already "
                "comes to the front; when Quillmox is running, the files open there."),
            QStringLiteral("[FILE...]"));
        return parser.addHelpOption();
    }

    QCommandLineParser parser;
    QCommandLineOption help;
    QCommandLineOption version;
};

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments, const QString &workingDirectory)
{
    CommandLine result;
    Parser p;
    if (!p.parser.parse(arguments)) {
        result.m_request = Request::Invalid;
        result.m_errorText = p.parser.errorText();
        return result;
    }
    // addHelpOption() also lists --help-all; Quillmox takes no options of Qt's own, so it is
    // answered with the same help.
    if (p.parser.isSet(p.help) || p.parser.isSet(QStringLiteral("help-all"))) {
        result.m_request = Request::ShowHelp;
        return result;
    }
    if (p.parser.isSet(p.version)) {
        result.m_request = Request::ShowVersion;
        return result;
    }
    const QDir base(workingDirectory);
    const QStringList positional = p.parser.positionalArguments();
    for (const QString &file : positional)
        result.m_files.append(QDir::cleanPath(base.absoluteFilePath(file)));
    return result;
}

QString CommandLine::helpText()
{
    return Parser().parser.helpText();
}

QString CommandLine::versionText()
{
    return QCoreApplication::applicationName() + QLatin1Char(' ')
        + QCoreApplication::applicationVersion();
}

} // namespace Quillmox
