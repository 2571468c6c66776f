#include "CommandLine.h"

#include <QtTest>

using namespace Quillmox;

namespace {

QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("request");
        QTest::addColumn<QStringList>("files");

        const auto open = int(CommandLine::Request::OpenFiles);
        QTest::newRow("no file") << QStringList() << open << QStringList();
        QTest::newRow("relative files in order")
            << strings({ "b.md", "docs/a.md" }) << open
            << strings({ "/home/user/b.md", "/home/user/docs/a.md" });
        QTest::newRow("absolute file kept")
            << strings({ "/tmp/x.markdown" }) << open << strings({ "/tmp/x.markdown" });
        QTest::newRow("dots cleaned") << strings({ "./docs/../a.md", "/tmp//b.md" }) << open
                                      << strings({ "/home/user/a.md", "/tmp/b.md" });
        QTest::newRow("a file named like an option after --") << strings(
            { "--", "--help", "-v" }) << open << strings({ "/home/user/--help", "/home/user/-v" });
        QTest::newRow("non-ASCII name")
            << strings({ "Über.md" }) << open << strings({ "/home/user/Über.md" });
        QTest::newRow("--help") << strings({ "--help" }) << int(CommandLine::Request::ShowHelp)
                                << QStringList();
        QTest::newRow("-h among files")
            << strings({ "a.md", "-h" }) << int(CommandLine::Request::ShowHelp) << QStringList();
        QTest::newRow("--version")
            << strings({ "--version" }) << int(CommandLine::Request::ShowVersion) << QStringList();
        QTest::newRow("unknown option") << strings({ "--bogus", "a.md" })
                                        << int(CommandLine::Request::Invalid) << QStringList();
        QTest::newRow("value given to a flag")
            << strings({ "--version=2" }) << int(CommandLine::Request::Invalid) << QStringList();
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, request);
        QFETCH(QStringList, files);

        const CommandLine commandLine
            = CommandLine::parse(strings({ "quillmox" }) + arguments, QStringLiteral("/home/user"));
        QCOMPARE(int(commandLine.request()), request);
        QCOMPARE(commandLine.files(), files);
        QCOMPARE(commandLine.errorText().isEmpty(), request != int(CommandLine::Request::Invalid));
    }

    void texts()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Quillmox"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
        QCOMPARE(CommandLine::versionText(), QStringLiteral("Quillmox 1.2.3"));
        const QString help = CommandLine::helpText();
        QVERIFY(help.contains(QStringLiteral("[FILE...]")));
        QVERIFY(help.contains(QStringLiteral("--version")));
        // A second parser's help is the same: nothing of an earlier parse leaks into it.
        CommandLine::parse({ QStringLiteral("quillmox"), QStringLiteral("--bogus") }, QString());
        QCOMPARE(CommandLine::helpText(), help);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
