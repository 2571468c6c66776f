#pragma once

#include "UpdateError.h"
#include "UserDriver.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>

namespace Quillmox {

class FeedFetcher;

/// The updater: reads the update feed, compares its newest release with the running version
/// and tells its user driver what to show. It never downloads or runs a release; at most it
/// opens the release page in the browser when the user asks.
///
/// Its settings live in the "Updater" group of the application's QSettings:
/// "feedURL" (the feed address; when the key is absent, the address built in through the CMake
/// variable QUILLMOX_UPDATE_FEED_URL; empty: no feed), "automaticallyChecksForUpdates" (off when
/// absent), "skippedVersion", "lastUpdateCheckTime" and "checkTimeout" (milliseconds, 30000
/// when absent). Without a feed the updater never reports that it can check; an address without
/// a host ("https://", a relative address, a local file) is no feed.
///
/// Lives on the main thread; only canCheckForUpdates() and its observation may be used from
/// other threads.
class Updater : public QObject {
    Q_OBJECT

public:
    /// The driver is not owned and must outlive the updater.
    explicit Updater(UserDriver *userDriver, QObject *parent = nullptr);
    ~Updater() override;

    /// Reads the feed address and starts the updater: from here on it can check when a feed
    /// is configured, and runs its automatic checks when they are on. A second call does
    /// nothing.
    void startUpdater();

    /// The feed address from the settings, or the built-in default; empty when none.
    QUrl feedUrl() const;

    /// Whether a check can start now: started, with a feed, and no check running. Safe from
    /// any thread.
    bool canCheckForUpdates() const { return m_canCheckForUpdates.load(); }

    /// Calls observer at once with canCheckForUpdates(), then with every new value, on the
    /// thread that changes it, until context is destroyed or the returned connection is
    /// disconnected. Values reach the observer in the order they were set, none is missed. The
    /// observer must not block on the thread that changes the flag.
    QMetaObject::Connection observeCanCheckForUpdates(
        const QObject *context, std::function<void(bool)> observer);

    /// Whether the updater checks by itself (about 10 s after start when the last check is a
    /// day old, then daily), read from the settings.
    bool automaticallyChecksForUpdates() const;

    /// Stores the choice (even when unchanged) and starts or stops the automatic checks.
    void setAutomaticallyChecksForUpdates(bool on);

    /// When the last check finished; invalid when there has been none.
    QDateTime lastUpdateCheckDate() const;

    /// The version the user chose to skip; empty when none.
    QString skippedVersion() const;

    /// The version the updater compares the feed with: the application's version, or the
    /// version Quillmox was built as when the application sets none.
    static QString runningVersion();

    /// How long to wait before the next automatic check, given when the last one finished:
    /// 10 s when there was none, when it is a day old or more, or when it lies in the future;
    /// else the rest of the day since it, but at least 10 s.
    static std::chrono::milliseconds automaticCheckDelay(
        const QDateTime &lastCheck, const QDateTime &now);

public slots:
    /// A user-initiated check, shown by the user driver from progress to result. Does nothing
    /// while canCheckForUpdates() is false.
    void checkForUpdates();

    /// A silent check: the driver hears only of a newer version that is not skipped. Does
    /// nothing while canCheckForUpdates() is false.
    void checkForUpdatesInBackground();

signals:
    /// The flag changed; may be emitted on any thread.
    void canCheckForUpdatesChanged(bool canCheck);

private:
    enum class CheckKind { UserInitiated, Background };

    void startCheck(CheckKind kind);
    void cancelCheck();
    void onFeedFetched(const QByteArray &body, const UpdateError &error);
    void endCheck();
    void reportError(const UpdateError &error);
    void handleChoice(const QString &version, const QUrl &link, UpdateChoice choice);
    void setCanCheckForUpdates(bool canCheck);
    void scheduleAutomaticCheck();

    UserDriver *m_userDriver;
    QPointer<FeedFetcher> m_fetcher;
    CheckKind m_checkKind = CheckKind::Background;
    QTimer m_automaticCheckTimer;
    QUrl m_feedUrl;
    bool m_started = false;
    std::atomic<bool> m_canCheckForUpdates { false };
    // Orders flag changes against new observers, so that an observer's first value is never
    // older than one it is given later.
    mutable QMutex m_canCheckMutex;
};

} // namespace Quillmox
