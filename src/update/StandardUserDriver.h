#pragma once

#include "UserDriver.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QWidget>

namespace Quillmox {

/// The framework's own user interface: a progress dialog with Cancel while a user-initiated
/// check runs, then "You're up to date.", the update window, or an error message. The windows
/// are top-level, not blocking, and delete themselves when closed; at most one result window
/// is open at a time, a newer one replacing the older.
class StandardUserDriver : public QObject, public UserDriver {
    Q_OBJECT

public:
    explicit StandardUserDriver(QObject *parent = nullptr);
    ~StandardUserDriver() override;

    void showUserInitiatedUpdateCheck(std::function<void()> cancel) override;
    void dismissUserInitiatedUpdateCheck() override;
    void showUpdateNotFound(const QString &runningVersion) override;
    void showUpdateFound(const UpdateFeedItem &item, const QString &runningVersion,
        std::function<void(UpdateChoice)> reply) override;
    void showUpdaterError(const UpdateError &error) override;

    /// The progress dialog of a running user-initiated check, else null.
    QProgressDialog *progressDialog() const { return m_progress; }

    /// The window showing the last result while it is open, else null.
    QWidget *resultWindow() const { return m_result; }

private:
    void showResult(QWidget *window);

    QPointer<QProgressDialog> m_progress;
    QPointer<QWidget> m_result;
};

} // namespace Quillmox
