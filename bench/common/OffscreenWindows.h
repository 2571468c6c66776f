#pragma once

// For the benchmarks that open windows in their own process: the offscreen platform, settings
// kept out of the user's home, and waiting on the event loop.

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace Quillmox::Bench {

/// Selects the offscreen platform and points the settings (the zoom setting) at a temporary
/// folder for as long as it lives; make it before the QApplication.
class OffscreenWindows {
public:
    OffscreenWindows()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }

private:
    QTemporaryDir m_settings;
};

/// Runs the event loop until `done` holds (or a minute passes).
template<typename Done> void spinUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// The main() of a benchmark on offscreen windows: runs the registered benchmarks in an
/// application, then `report` (its goal figures, say) while the application still lives.
template<typename Report> int runOnOffscreenWindows(int argc, char **argv, Report report)
{
    const OffscreenWindows offscreen;
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    report();
    return 0;
}

} // namespace Quillmox::Bench
