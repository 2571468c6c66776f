#pragma once

// Shared by the application's widget tests: settings kept out of the user's home, files to open,
// and an application whose messages and Open dialog are answered by the test.

#include "DocumentController.h"
#include "QuillmoxApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace Quillmox::Test {

/// Points every settings object of the run (the zoom factor's, the updater's) at a fresh
/// temporary folder. Call before the first settings object is made.
inline void isolateAppSettings()
{
    static QTemporaryDir directory;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, directory.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, directory.path());
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmox"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillmox"));
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

/// A QuillmoxApp whose failure messages are collected instead of shown, and whose Open dialog
/// waits for the test to answer it.
struct AppHarness {
    AppHarness()
    {
        DocumentController *documents = app.documentController();
        documents->setMessageReporter(
            [this](const QString &message, const std::function<void()> &dismissed) {
                messages.append(message);
                dismissals.append(dismissed);
            });
        documents->setOpenDialog([this](QWidget *, const QString &directory,
                                     const std::function<void(const QStringList &)> &finished) {
            ++openDialogs;
            openDialogDirectory = directory;
            answerOpenDialog = finished;
        });
    }

    /// Answers every message shown so far, as the user closing the boxes.
    void dismissMessages()
    {
        const auto pending = std::exchange(dismissals, {});
        for (const auto &dismissed : pending)
            dismissed();
    }

    QuillmoxApp app;
    QSignalSpy quitRequests { &app, &QuillmoxApp::quitRequested };
    QStringList messages;
    QVector<std::function<void()>> dismissals;
    int openDialogs = 0;
    QString openDialogDirectory;
    std::function<void(const QStringList &)> answerOpenDialog;
};

} // namespace Quillmox::Test
