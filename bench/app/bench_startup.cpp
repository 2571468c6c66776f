// What starting Quillmox costs the user, measured on whole processes: from launching `quillmox
// FILE` to its first painted frame, and its resident memory then, for docs/sample.md (goals: under
// 250 ms and 70 MB) and the generated 1 MB document (goal: drawn under 450 ms); and a second
// launch that hands a file to the running instance and exits (goal: under 100 ms). Each process
// runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise, with its own settings and
// runtime folders, and reports its first frame through the quiet "quillmox.app.startup" log.
//
// On a real display: the benchmark starts an X server (Xvfb, 1600 x 1000) and a window manager
// (openbox) of its own and launches, alternating, Quillmox and a bare Qt Widgets program (one
// QLabel showing the same file's first 3000 characters) on a README-sized document; goals: at most
// 1.3 times the bare program's time to its first painted frame, and resident memory then under
// 70 MB and within 20 MB of the bare program's, both against the bare program run without the
// GL integration as Quillmox runs (the floor; a bare program as Qt starts it by default is
// measured too, for comparison). Without Xvfb or openbox that part is skipped.
//
// A summary of the figures beside their goals ends the output.

#include "GeneratedDocument.h"
#include "GoalFigures.h"
#include "ResidentMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

QTemporaryDir &scratch()
{
    static QTemporaryDir directory;
    return directory;
}

QString sampleFile()
{
    return QStringLiteral(QUILLMOX_SOURCE_DIR "/docs/sample.md");
}

QString generatedFile()
{
    static const QString path = [] {
        QString file = scratch().filePath(QStringLiteral("generated-1MB.md"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(Quillmox::Bench::generatedDocument(1 << 20).toUtf8());
        return file;
    }();
    return path;
}

/// A README-sized document (about 30 KB: headings, lists, tables, quotes and coloured code).
QString readmeSizedFile()
{
    static const QString path = [] {
        QString file = scratch().filePath(QStringLiteral("readme-30KB.md"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(Quillmox::Bench::generatedDocument(30 * 1024).toUtf8());
        return file;
    }();
    return path;
}

/// An X server with a window manager, started for the benchmark and ended with it. Invalid when
/// Xvfb or openbox is not installed or the server does not come up.
class RealDisplay {
public:
    RealDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString manager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || manager.isEmpty()) {
            m_error = "Xvfb and openbox are needed (make bench installs them)";
            return;
        }
        // The first display number that no server holds.
        int number = 90;
        while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
            || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            ++number;
        m_name = QStringLiteral(":%1").arg(number);
        m_server.start(xvfb,
            { m_name, QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp") });
        QElapsedTimer clock;
        clock.start();
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        while (!QFile::exists(socket) && clock.elapsed() < 10000
            && m_server.state() != QProcess::NotRunning)
            QThread::msleep(10);
        if (!QFile::exists(socket)) {
            m_error = "Xvfb did not start";
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_name);
        m_manager.setProcessEnvironment(environment);
        m_manager.start(manager, {});
        // openbox takes the screen within a few hundred milliseconds; windows mapped before that
        // would be measured without decorations.
        m_manager.waitForFinished(1000);
        if (m_manager.state() == QProcess::NotRunning) {
            m_error = "openbox did not start";
            return;
        }
        m_valid = true;
    }

    ~RealDisplay()
    {
        for (QProcess *process : { &m_manager, &m_server }) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }

    bool isValid() const { return m_valid; }
    const char *errorText() const { return m_error; }
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QProcess m_manager;
    QString m_name;
    const char *m_error = nullptr;
    bool m_valid = false;
};

/// One running quillmox process with folders of its own, as a user's first launch. With a
/// display name it runs there on the xcb platform, else offscreen (unless QT_QPA_PLATFORM says
/// otherwise). Another program can stand in for quillmox when it announces its first frame the
/// same way.
class Launch {
public:
    enum class Gl { AsConfigured, Off };

    explicit Launch(const QString &runtimeDirectory, const QString &display = QString(),
        const QString &program = QStringLiteral(QUILLMOX_APP_BINARY), Gl gl = Gl::AsConfigured)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (gl == Gl::Off)
            environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        if (!display.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), display);
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        } else if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        environment.insert(
            QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillmox.app.startup.info=true"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory);
        environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), scratch().filePath(QStringLiteral("config")));
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(program);
    }

    ~Launch()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void start(const QStringList &files)
    {
        m_process.setArguments(files);
        m_clock.start();
        m_process.start();
    }

    /// Milliseconds from the launch to the first frame of the file's window; -1 when it never
    /// came within a minute.
    double waitForFirstFrame(const QString &file)
    {
        const QByteArray line = "first frame painted: " + QFile::encodeName(file);
        while (!m_log.contains(line)) {
            if (m_clock.elapsed() > 60000 || m_process.state() == QProcess::NotRunning)
                return -1;
            m_process.waitForReadyRead(10);
            m_log += m_process.readAllStandardError();
        }
        return double(m_clock.nsecsElapsed()) / 1e6;
    }

    /// Milliseconds from the launch until the process ended with status 0; -1 otherwise.
    double waitForExit()
    {
        if (!m_process.waitForFinished(60000) || m_process.exitStatus() != QProcess::NormalExit
            || m_process.exitCode() != 0)
            return -1;
        return double(m_clock.nsecsElapsed()) / 1e6;
    }

    double residentMegabytes() const
    {
        return Quillmox::Bench::residentMegabytes(m_process.processId());
    }

private:
    QProcess m_process;
    QElapsedTimer m_clock;
    QByteArray m_log;
};

QString freshRuntimeDirectory()
{
    static int n = 0;
    QString path = scratch().filePath(QStringLiteral("runtime-%1").arg(++n));
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void BM_LaunchToFirstFrame(benchmark::State &state)
{
    const bool generated = state.range(0) == 1;
    const QString file = generated ? generatedFile() : sampleFile();
    const char *name = generated ? "generated 1 MB" : "sample.md";
    const double goal = generated ? 450 : 250;
    double total = 0;
    double resident = 0;
    for (auto _ : state) {
        Launch launch(freshRuntimeDirectory());
        launch.start({ file });
        const double ms = launch.waitForFirstFrame(file);
        if (ms < 0) {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(ms / 1000);
        total += ms;
        resident = std::max(resident, launch.residentMegabytes());
    }
    const double mean = total / double(state.iterations());
    state.counters["first_frame_ms"] = mean;
    state.counters["goal_ms"] = goal;
    state.counters["resident_MB"] = resident;
    state.SetLabel(name);
    Quillmox::Bench::goalFigures()[std::string("launch to first frame, ") + name] = { mean, goal };
    // Only the sample has a memory goal; the 1 MB document's figure is for comparison.
    Quillmox::Bench::goalFigures()[std::string("resident at first frame, ") + name]
        = { resident, generated ? 0.0 : 70.0, "MB" };
}

void BM_SecondLaunchHandOver(benchmark::State &state)
{
    const QString runtime = freshRuntimeDirectory();
    Launch primary(runtime);
    primary.start({ sampleFile() });
    if (primary.waitForFirstFrame(sampleFile()) < 0) {
        state.SkipWithError("the first instance did not start");
        return;
    }
    double total = 0;
    double toFrameTotal = 0;
    int n = 0;
    for (auto _ : state) {
        // A file of its own each time, so the running instance opens a new window for it.
        const QString file = scratch().filePath(QStringLiteral("handed-%1.md").arg(++n));
        QFile::remove(file);
        QFile::copy(QStringLiteral(QUILLMOX_SOURCE_DIR "/docs/other.md"), file);
        Launch second(runtime);
        QElapsedTimer clock;
        clock.start();
        second.start({ file });
        const double ms = second.waitForExit();
        if (ms < 0) {
            state.SkipWithError("the second launch did not hand over and exit with status 0");
            return;
        }
        state.SetIterationTime(ms / 1000);
        total += ms;
        if (primary.waitForFirstFrame(file) < 0) {
            state.SkipWithError("the running instance did not open the file handed over");
            return;
        }
        toFrameTotal += double(clock.nsecsElapsed()) / 1e6;
    }
    const double mean = total / double(state.iterations());
    state.counters["hand_over_ms"] = mean;
    state.counters["goal_ms"] = 100;
    state.counters["to_window_painted_ms"] = toFrameTotal / double(state.iterations());
    Quillmox::Bench::goalFigures()["second launch hands over and exits"] = { mean, 100 };
    Quillmox::Bench::goalFigures()["second launch until its window is painted"]
        = { toFrameTotal / double(state.iterations()), 0 };
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// Quillmox and the bare program in turn on one real display, each from launch to its first
/// painted frame, with the resident memory at that moment. The bare program runs twice: as any Qt
/// program starts (its xcb platform loads the GL driver) and, the floor the goals are set
/// against, without the GL integration, as Quillmox runs.
void BM_RealDisplayLaunch(benchmark::State &state)
{
    const RealDisplay display;
    if (!display.isValid()) {
        state.SkipWithError(display.errorText());
        return;
    }
    const QString file = readmeSizedFile();
    struct Program {
        QString path;
        bool withoutGL;
        std::vector<double> times;
        std::vector<double> resident;
    };
    Program programs[] = { { QStringLiteral(QUILLMOX_APP_BINARY), false, {}, {} },
        { QStringLiteral(QUILLMOX_BARE_BINARY), true, {}, {} },
        { QStringLiteral(QUILLMOX_BARE_BINARY), false, {}, {} } };
    const auto launch = [&](Program &program, bool measured) {
        Launch run(freshRuntimeDirectory(), display.name(), program.path,
            program.withoutGL ? Launch::Gl::Off : Launch::Gl::AsConfigured);
        run.start({ file });
        const double ms = run.waitForFirstFrame(file);
        if (ms < 0 || !measured)
            return ms;
        program.times.push_back(ms);
        program.resident.push_back(run.residentMegabytes());
        return ms;
    };
    // One launch of each before measuring: the first run of a program on a fresh server reads
    // fonts and libraries from disk that later runs (and users) find in the page cache.
    for (Program &program : programs)
        launch(program, false);
    for (auto _ : state) {
        for (Program &program : programs) {
            const double ms = launch(program, true);
            if (ms < 0) {
                state.SkipWithError("a program showed no first frame");
                return;
            }
            if (&program == &programs[0])
                state.SetIterationTime(ms / 1000);
        }
    }
    const double ours = median(programs[0].times);
    const double bare = median(programs[1].times);
    const double oursMB = median(programs[0].resident);
    const double bareMB = median(programs[1].resident);
    state.counters["first_frame_ms"] = ours;
    state.counters["bare_first_frame_ms"] = bare;
    state.counters["resident_MB"] = oursMB;
    state.counters["bare_resident_MB"] = bareMB;
    state.SetLabel("README-sized, real display");
    auto &figures = Quillmox::Bench::goalFigures();
    figures["real display: launch to first frame"] = { ours, 0 };
    figures["real display: bare Qt, first frame"] = { bare, 0 };
    figures["real display: bare Qt with GL, first frame"] = { median(programs[2].times), 0 };
    figures["real display: time / bare Qt's"] = { ours / bare, 1.3, "x" };
    figures["real display: resident at first frame"] = { oursMB, 70.0, "MB" };
    figures["real display: bare Qt, resident"] = { bareMB, 0, "MB" };
    figures["real display: bare Qt with GL, resident"] = { median(programs[2].resident), 0, "MB" };
    figures["real display: resident above bare Qt's"] = { oursMB - bareMB, 20.0, "MB" };
}

BENCHMARK(BM_LaunchToFirstFrame)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_SecondLaunchHandOver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RealDisplayLaunch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Quillmox::Bench::printGoalFigures("Start-up (whole processes)", 48);
    return 0;
}
