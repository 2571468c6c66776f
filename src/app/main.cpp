// quillmox [FILE...]: the application's entry. Each user runs one instance: a second launch hands
// its files to the running one and exits.

#include "AppLog.h"
#include "CommandLine.h"
#include "FileNameCodec.h"
#include "HandOverMessage.h"
#include "InstanceClient.h"
#include "InstanceLocation.h"
#include "InstanceLock.h"
#include "InstanceServer.h"
#include "QuillmoxApp.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Quillmox;

namespace {

constexpr int handOverTimeoutMilliseconds = 3000;

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

bool hasControlCharacter(const QString &path)
{
    return std::any_of(
        path.cbegin(), path.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The path as it can be shown on a terminal: control characters are written as escapes, so a
// name cannot move the cursor or change colours.
QString printablePath(const QString &path)
{
    QString printable;
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control)
            printable += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            printable += c;
    }
    return printable;
}

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmox"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillmox"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLMOX_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmox"));
    // Before anything reads a file name, the arguments included: names that are not UTF-8 must
    // survive being decoded.
    FileNameCodec::install();

    // The command line and the hand-over come before the application object: asking for help or
    // handing files over needs no display, and a second launch is over sooner without one.
    const CommandLine commandLine
        = CommandLine::parse(argumentsOf(argc, argv), QDir::currentPath());
    switch (commandLine.request()) {
    case CommandLine::Request::ShowHelp: {
        QCoreApplication core(argc, argv);
        print(stdout, CommandLine::helpText());
        return 0;
    }
    case CommandLine::Request::ShowVersion:
        print(stdout, CommandLine::versionText() + QLatin1Char('\n'));
        return 0;
    case CommandLine::Request::Invalid:
        print(stderr,
            QStringLiteral("quillmox: %1\nTry \"quillmox --help\" for more information.\n")
                .arg(commandLine.errorText()));
        return 1;
    case CommandLine::Request::OpenFiles:
        break;
    }

    QStringList files = commandLine.files();
    const InstanceLocation location = InstanceLocation::forCurrentUser();
    std::unique_ptr<InstanceLock> lock;
    if (location.isValid()) {
        lock = std::make_unique<InstanceLock>(location.lockPath());
        if (lock->state() == InstanceLock::State::HeldElsewhere) {
            // A name with a control character cannot travel to the running instance, and a
            // second instance must not open it either: it is refused here, the others go.
            QStringList handed;
            QStringList refused;
            for (const QString &file : qAsConst(files))
                (HandOverMessage::isAcceptablePath(file) ? handed : refused).append(file);
            const auto refuse = [&refused] {
                for (const QString &file : qAsConst(refused))
                    print(stderr,
                        QStringLiteral("quillmox: %1: not opened: the running Quillmox cannot be "
                                       "handed a name %2\n")
                            .arg(printablePath(file),
                                hasControlCharacter(file)
                                    ? QStringLiteral("with a control character")
                                    : QStringLiteral("this long")));
                return refused.isEmpty() ? 0 : 1;
            };
            if (handed.isEmpty() && !refused.isEmpty())
                return refuse();
            const auto result = InstanceClient::handOver(
                location.serverName(), handed, handOverTimeoutMilliseconds);
            if (result == InstanceClient::Result::Delivered)
                return refuse();
            print(stderr,
                QStringLiteral("quillmox: the running Quillmox did not take the files; "
                               "opening them in a new one\n"));
        } else if (lock->state() == InstanceLock::State::Failed) {
            qCWarning(lcApp, "running alone: cannot lock %s: %s",
                qUtf8Printable(location.lockPath()), qUtf8Printable(lock->errorString()));
        }
    } else {
        qCWarning(lcApp, "running alone: %s", qUtf8Printable(location.errorString()));
    }

    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quillmox/quillmox.svg")));
    // The application ends when nothing is left to show (DocumentController), which also counts
    // the Open dialog and messages about files that could not be opened.
    QApplication::setQuitOnLastWindowClosed(false);

    InstanceServer server;
    if (lock && lock->isLocked() && !server.listen(location.serverName()))
        qCWarning(lcApp, "second launches cannot reach this instance: %s",
            qUtf8Printable(server.errorString()));

    QuillmoxApp app;
    QObject::connect(
        &server, &InstanceServer::openRequested, &app, &QuillmoxApp::openHandedOverFiles);
    QObject::connect(&app, &QuillmoxApp::quitRequested, &application, &QCoreApplication::quit,
        Qt::QueuedConnection);
    app.start(files);
    QApplication::exec();
    return 0;
}
