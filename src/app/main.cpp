// quillmox FILE: opens one Markdown file in a document window.

#include "DocumentWindow.h"
#include "MarkdownDocument.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>

using namespace Quillmox;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillmox"));
    QApplication::setApplicationName(QStringLiteral("Quillmox"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMOX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QApplication::translate("main", "A fast, read-only Markdown viewer"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("file"), QApplication::translate("main", "The Markdown file to open."));
    parser.process(application);
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        parser.showHelp(2);

    const QFileInfo file(files.first());
    const MarkdownDocumentRead read = readMarkdownDocumentFile(file.filePath());
    if (!read.isValid()) {
        QMessageBox::critical(
            nullptr, QApplication::translate("main", "Quillmox"), read.errorString());
        return 1;
    }
    DocumentWindow window(read.document(), QUrl::fromLocalFile(file.absoluteFilePath()));
    window.show();
    return application.exec();
}
