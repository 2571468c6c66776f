// What starting Quillmox costs the user, measured on whole processes: from launching `quillmox
// FILE` to its first painted frame, and its resident memory then, for docs/sample.md (goals: under
// 250 ms and 70 MB) and the generated 1 MB document (goal: drawn under 450 ms); and a second
// launch that hands a file to the running instance and exits (goal: under 100 ms). Each process
// runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise, with its own settings and
// runtime folders, and reports its first frame through the quiet "quillmox.app.startup" log. A
// summary of the figures beside their goals ends the output.

#include "GeneratedDocument.h"
#include "GoalFigures.h"
#include "ResidentMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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

/// One running quillmox process with folders of its own, as a user's first launch.
class Launch {
public:
    explicit Launch(const QString &runtimeDirectory)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(
            QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillmox.app.startup.info=true"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory);
        environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), scratch().filePath(QStringLiteral("config")));
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(QStringLiteral(QUILLMOX_APP_BINARY));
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

BENCHMARK(BM_LaunchToFirstFrame)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_SecondLaunchHandOver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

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
