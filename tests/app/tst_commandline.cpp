/*
 * Checks CommandLine::parse against a table of argument lists. Each row gives the expected
 * request, the absolute, cleaned file paths resolved against a fixed folder, and implies whether
 * an error text is expected. A second test checks the version and help texts. The program name is
 * prepended in parse, so rows list only the arguments.
 */
#include "CommandLine.h"
#include "TestText.h"

#include <QtTest>

using namespace Quillmox;

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("request");
        QTest::addColumn<QStringList>("files");

        // Requests travel through the table as int, and parse casts the parsed request the same
        // way before comparing.
        const auto open = int(CommandLine::Request::OpenFiles);
        QTest::newRow("no file") << QStringList() << open << QStringList();
        QTest::newRow("relative files in order")
            << Test::list({ "b.md", "docs/a.md" }) << open
            << Test::list({ "/home/user/b.md", "/home/user/docs/a.md" });
        QTest::newRow("absolute file kept")
            << Test::list({ "/tmp/x.markdown" }) << open << Test::list({ "/tmp/x.markdown" });
        QTest::newRow("dots cleaned") << Test::list({ "./docs/../a.md", "/tmp//b.md" }) << open
                                      << Test::list({ "/home/user/a.md", "/tmp/b.md" });
        // After "--" every argument counts as a file, so option-like names are resolved against
        // the folder like any other name.
        QTest::newRow("a file named like an option after --")
            << Test::list({ "--", "--help", "-v" }) << open
            << Test::list({ "/home/user/--help", "/home/user/-v" });
        QTest::newRow("non-ASCII name")
            << Test::list({ "Über.md" }) << open << Test::list({ "/home/user/Über.md" });
        QTest::newRow("--help") << Test::list({ "--help" }) << int(CommandLine::Request::ShowHelp)
                                << QStringList();
        QTest::newRow("--help-all")
            << Test::list({ "--help-all" }) << int(CommandLine::Request::ShowHelp) << QStringList();
        // A help flag anywhere wins over files given beside it: the file list comes back empty.
        QTest::newRow("-h among files")
            << Test::list({ "a.md", "-h" }) << int(CommandLine::Request::ShowHelp) << QStringList();
        QTest::newRow("--version") << Test::list({ "--version" })
                                   << int(CommandLine::Request::ShowVersion) << QStringList();
        // An unknown option makes the whole line invalid, and the file that follows it is dropped
        // too.
        QTest::newRow("unknown option") << Test::list({ "--bogus", "a.md" })
                                        << int(CommandLine::Request::Invalid) << QStringList();
        QTest::newRow("value given to a flag")
            << Test::list({ "--version=2" }) << int(CommandLine::Request::Invalid) << QStringList();
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, request);
        QFETCH(QStringList, files);

        // Relative names resolve against the second argument rather than the process's current
        // folder, so b.md reliably becomes /home/user/b.md.
        const CommandLine commandLine = CommandLine::parse(
            Test::list({ "quillmox" }) + arguments, QStringLiteral("/home/user"));
        QCOMPARE(int(commandLine.request()), request);
        QCOMPARE(commandLine.files(), files);
        // An error text appears for Invalid rows and is absent for every other request.
        QCOMPARE(commandLine.errorText().isEmpty(), request != int(CommandLine::Request::Invalid));
    }

    void texts()
    {
        // The version text is built from the application name and version set here: "Quillmox" and
        // "1.2.3" give "Quillmox 1.2.3".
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

// A core application without widgets is enough for parsing and for the texts.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
