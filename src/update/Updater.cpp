/*
 * Runs update checks from the settings to the user driver: startUpdater() accepts or rejects the
 * feed address and arms a single-shot timer, startCheck() runs one FeedFetcher at a time, and
 * onFeedFetched() parses the feed, compares its newest release with the running version and hands
 * the outcome to the driver. The atomic can-check flag, changed only through
 * setCanCheckForUpdates(), is false before start, without a feed and while a fetch runs, and it is
 * what refuses a second check. Each finished check records its time and reschedules the timer, so
 * automatic checks follow from the last one.
 */
#include "Updater.h"

#include "FeedFetcher.h"
#include "UpdateFeed.h"
#include "UpdateLog.h"
#include "UpdateVersion.h"
#include "UserDriver.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMutexLocker>
#include <QSettings>

#ifndef QUILLMOX_UPDATE_FEED_URL
// With no address given at build time the default is empty, which startUpdater() treats as no
// feed.
#define QUILLMOX_UPDATE_FEED_URL ""
#endif

namespace Quillmox {

using namespace std::chrono_literals;

namespace {

constexpr auto initialCheckDelay = 10s;
// Held in milliseconds so it can be subtracted from and compared with the elapsed time in
// automaticCheckDelay().
constexpr auto checkInterval = std::chrono::milliseconds(24h);
constexpr int defaultTimeoutMilliseconds = 30000;

const auto groupName = QStringLiteral("Updater");
const auto feedUrlKey = QStringLiteral("feedURL");
const auto automaticKey = QStringLiteral("automaticallyChecksForUpdates");
const auto skippedKey = QStringLiteral("skippedVersion");
const auto lastCheckKey = QStringLiteral("lastUpdateCheckTime");
const auto timeoutKey = QStringLiteral("checkTimeout");

// A fresh QSettings per use: all of them share one in-process cache, so this is cheap and
// always sees what any other part of the application wrote.
struct UpdaterSettings : QSettings {
    // Every key used in this file is read and written inside the "Updater" group.
    UpdaterSettings() { beginGroup(groupName); }
};

} // namespace

Updater::Updater(UserDriver *userDriver, QObject *parent)
    : QObject(parent), m_userDriver(userDriver)
{
    m_automaticCheckTimer.setSingleShot(true);
    connect(&m_automaticCheckTimer, &QTimer::timeout, this, &Updater::checkForUpdatesInBackground);
}

Updater::~Updater()
{
    // A fetch still running is deleted at once with the updater, and a user-initiated progress
    // display for it is closed.
    if (m_fetcher) {
        delete m_fetcher.data();
        if (m_checkKind == CheckKind::UserInitiated)
            m_userDriver->dismissUserInitiatedUpdateCheck();
    }
}

void Updater::startUpdater()
{
    if (m_started)
        return;
    m_started = true;
    // m_feedUrl is assigned only here, so later changes to the setting do not reach this updater's
    // checks.
    m_feedUrl = feedUrl();
    // An address names a feed only with a server in it: "https://" alone, a relative address or
    // a local file is none, and the commands stay off as with no address at all.
    if (!m_feedUrl.isValid() || m_feedUrl.host().isEmpty()) {
        if (!m_feedUrl.isEmpty())
            qCDebug(lcUpdate, "\"%s\" names no update server; update checks stay off",
                qUtf8Printable(m_feedUrl.toDisplayString()));
        else
            qCDebug(lcUpdate, "no update feed configured; update checks stay off");
        // Clearing it makes later calls to scheduleAutomaticCheck() see an empty address and keep
        // the timer stopped.
        m_feedUrl.clear();
        return;
    }
    setCanCheckForUpdates(true);
    scheduleAutomaticCheck();
}

QUrl Updater::feedUrl() const
{
    const UpdaterSettings settings;
    // A present key wins even when its value is empty, so an empty "feedURL" turns off a built-in
    // address.
    const QString text = settings.contains(feedUrlKey)
        ? settings.value(feedUrlKey).toString()
        : QString::fromUtf8(QUILLMOX_UPDATE_FEED_URL);
    // In strict mode, text that is not a valid URL gives an invalid address, which startUpdater()
    // rejects.
    return QUrl(text.trimmed(), QUrl::StrictMode);
}

QMetaObject::Connection Updater::observeCanCheckForUpdates(
    const QObject *context, std::function<void(bool)> observer)
{
    // Holding the lock across the first call and the connect keeps any change from slipping
    // between them: the change waits, then reaches the observer through the new connection. The
    // direct connection runs the observer on the emitting thread, inside setCanCheckForUpdates()'s
    // lock.
    const QMutexLocker lock(&m_canCheckMutex);
    observer(m_canCheckForUpdates.load());
    return connect(this, &Updater::canCheckForUpdatesChanged, context, std::move(observer),
        Qt::DirectConnection);
}

bool Updater::automaticallyChecksForUpdates() const
{
    return UpdaterSettings().value(automaticKey, false).toBool();
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    UpdaterSettings().setValue(automaticKey, on);
    scheduleAutomaticCheck();
}

QDateTime Updater::lastUpdateCheckDate() const
{
    return UpdaterSettings().value(lastCheckKey).toDateTime();
}

QString Updater::skippedVersion() const
{
    return UpdaterSettings().value(skippedKey).toString();
}

QString Updater::runningVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(QUILLMOX_VERSION) : version;
}

std::chrono::milliseconds Updater::automaticCheckDelay(
    const QDateTime &lastCheck, const QDateTime &now)
{
    // A missing time, or one later than now, gives the short delay.
    if (!lastCheck.isValid() || lastCheck > now)
        return initialCheckDelay;
    const auto since = std::chrono::milliseconds(lastCheck.msecsTo(now));
    if (since >= checkInterval)
        return initialCheckDelay;
    // Example: a check 23 h ago leaves 1 h; one 23 h 59 min 55 s ago leaves 5 s, which is raised
    // to 10 s.
    return std::max<std::chrono::milliseconds>(checkInterval - since, initialCheckDelay);
}

void Updater::checkForUpdates()
{
    startCheck(CheckKind::UserInitiated);
}

void Updater::checkForUpdatesInBackground()
{
    startCheck(CheckKind::Background);
}

void Updater::startCheck(CheckKind kind)
{
    if (!canCheckForUpdates()) {
        // A due automatic check that finds a check running waits for the next slot.
        if (kind == CheckKind::Background)
            scheduleAutomaticCheck();
        return;
    }
    m_checkKind = kind;
    // The flag goes false before anything else, so a check asked for while this one is set up or
    // running is refused.
    setCanCheckForUpdates(false);

    // A missing, non-numeric, zero or negative timeout falls back to 30000 ms in the start call
    // below.
    const int timeout = UpdaterSettings().value(timeoutKey, defaultTimeoutMilliseconds).toInt();
    m_fetcher = new FeedFetcher(this);
    connect(m_fetcher, &FeedFetcher::finished, this, &Updater::onFeedFetched);
    if (kind == CheckKind::UserInitiated)
        m_userDriver->showUserInitiatedUpdateCheck([self = QPointer<Updater>(this)] {
            if (self)
                self->cancelCheck();
        });
    m_fetcher->start(m_feedUrl, timeout > 0 ? timeout : defaultTimeoutMilliseconds);
}

void Updater::cancelCheck()
{
    if (!m_fetcher)
        return;
    m_fetcher->cancel();
    qCDebug(lcUpdate, "update check cancelled");
    // Read before endCheck(), whose flag change reaches observers at once; an observer that starts
    // a new check there would overwrite m_checkKind.
    const bool userInitiated = m_checkKind == CheckKind::UserInitiated;
    endCheck();
    if (userInitiated)
        m_userDriver->dismissUserInitiatedUpdateCheck();
}

void Updater::onFeedFetched(const QByteArray &body, const UpdateError &error)
{
    // Copied before endCheck() for the same reason: a check started by an observer of the flag
    // change would overwrite m_checkKind.
    const CheckKind kind = m_checkKind;
    endCheck();
    // The time is written before rescheduling, so the next automatic check comes a full day later,
    // whether this check succeeded or failed.
    UpdaterSettings().setValue(lastCheckKey, QDateTime::currentDateTimeUtc());
    scheduleAutomaticCheck();
    if (kind == CheckKind::UserInitiated)
        m_userDriver->dismissUserInitiatedUpdateCheck();

    // Background failures never reach the driver; only user-initiated checks report errors.
    if (error.isError()) {
        if (kind == CheckKind::UserInitiated)
            reportError(error);
        return;
    }
    const UpdateFeed feed = UpdateFeed::parse(body);
    if (!feed.isValid()) {
        if (kind == CheckKind::UserInitiated)
            reportError({ UpdateError::MalformedFeed, feed.errorString() });
        return;
    }
    const QString running = runningVersion();
    const UpdateVersion installed = UpdateVersion::fromString(running);
    // Without a dotted running version nothing can be compared, so no release is announced.
    if (!installed.isValid()) {
        if (kind == CheckKind::UserInitiated)
            reportError({ UpdateError::UnknownRunningVersion,
                tr("The running version \"%1\" is not a dotted version number.").arg(running) });
        return;
    }

    const UpdateFeedItem *newest = feed.newestItem();
    // An empty feed, or a newest release that is not strictly newer, counts as no update.
    const bool newer = newest && newest->version > installed;
    // Skipping silences the automatic checks only: a user who asks is shown what there is.
    const bool skipped = newer && UpdateVersion::fromString(skippedVersion()) == newest->version;
    if (newer && (kind == CheckKind::UserInitiated || !skipped)) {
        // The version text and link are copied out because the reply may come after this function
        // returns, when the feed and the item it points into are gone.
        const QString version = newest->version.toString();
        const QUrl link = newest->link;
        QPointer<Updater> self(this);
        m_userDriver->showUpdateFound(*newest, running, [self, version, link](UpdateChoice c) {
            if (self)
                self->handleChoice(version, link, c);
        });
    } else if (kind == CheckKind::UserInitiated) {
        // A background check that finds nothing newer stays silent.
        m_userDriver->showUpdateNotFound(running);
    }
}

void Updater::endCheck()
{
    // deleteLater() because endCheck() runs from inside the fetcher's finished signal, and
    // deleting it now would destroy the object still emitting.
    if (m_fetcher)
        m_fetcher->deleteLater();
    // An empty pointer is what marks no check running for cancelCheck() and the destructor.
    m_fetcher.clear();
    setCanCheckForUpdates(true);
}

void Updater::reportError(const UpdateError &error)
{
    qCDebug(lcUpdate, "update check failed: %s", qUtf8Printable(error.message));
    m_userDriver->showUpdaterError(error);
}

void Updater::handleChoice(const QString &version, const QUrl &link, UpdateChoice choice)
{
    switch (choice) {
    case UpdateChoice::OpenDownloadPage:
        // The release page goes to the browser only over https, whatever the feed says.
        if (link.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
            QDesktopServices::openUrl(link);
        else
            qCWarning(lcUpdate, "not opening a release page that is not https: %s",
                qUtf8Printable(link.toDisplayString()));
        break;
    case UpdateChoice::SkipThisVersion:
        // The skip is stored as the version's text and compared by value later, so skipping "1.2"
        // also silences a feed that writes "1.2.0".
        UpdaterSettings().setValue(skippedKey, version);
        break;
    case UpdateChoice::RemindMeLater:
        break;
    }
}

void Updater::setCanCheckForUpdates(bool canCheck)
{
    const QMutexLocker lock(&m_canCheckMutex);
    // exchange() returns the old value, so the signal goes out only on a real change, and it goes
    // out under the lock, so observers receive values in order.
    if (m_canCheckForUpdates.exchange(canCheck) != canCheck)
        emit canCheckForUpdatesChanged(canCheck);
}

void Updater::scheduleAutomaticCheck()
{
    // Stopping the timer here covers an updater not yet started, a missing feed and checks turned
    // off alike.
    if (!m_started || m_feedUrl.isEmpty() || !automaticallyChecksForUpdates()) {
        m_automaticCheckTimer.stop();
        return;
    }
    const auto delay = automaticCheckDelay(lastUpdateCheckDate(), QDateTime::currentDateTimeUtc());
    // Starting a running single-shot timer replaces its pending timeout, so rescheduling never
    // leaves two checks due.
    m_automaticCheckTimer.start(delay);
}

} // namespace Quillmox
