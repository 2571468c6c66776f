/*
 * Shows the update framework's windows: a busy progress dialog while a user-initiated check runs,
 * then at most one result window at a time. Both are tracked by QPointer, so a window the user
 * closes, which deletes itself, leaves a null pointer. Dismissing the progress dialog disconnects
 * it first, so closing it is not reported to the check as a cancel.
 */
#include "StandardUserDriver.h"

#include "UpdateFoundDialog.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>

#include <memory>
#include <utility>

namespace Quillmox {

StandardUserDriver::StandardUserDriver(QObject *parent) : QObject(parent) { }

StandardUserDriver::~StandardUserDriver()
{
    // Deleted at once: there may be no event loop left to run a deferred delete.
    if (QProgressDialog *progress = m_progress.data()) {
        // Disconnected before deletion so the check's cancel callback cannot run from the dialog
        // as it goes.
        progress->disconnect(this);
        delete progress;
    }
    // Deleting a null pointer does nothing, so this has no effect when no result window is open.
    delete m_result.data();
}

void StandardUserDriver::showUserInitiatedUpdateCheck(std::function<void()> cancel)
{
    // Only one progress dialog at a time: an earlier one is closed without reporting a cancel.
    dismissUserInitiatedUpdateCheck();
    // A range of 0 to 0 makes the progress dialog show a busy indicator instead of a percentage.
    auto *progress = new QProgressDialog(tr("Checking for updates…"), tr("Cancel"), 0, 0);
    progress->setWindowTitle(tr("Software Update"));
    progress->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is shown without delay. Auto close and auto reset are off, so it stays until
    // dismissed or closed by the user.
    progress->setMinimumDuration(0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // Cancel, the window's close button and Escape all stop the check, and it is told once.
    auto once = std::make_shared<std::function<void()>>(std::move(cancel));
    // std::exchange leaves the shared function empty after the first call, so whichever of
    // canceled or rejected comes second finds nothing to run.
    const auto cancelOnce = [once] {
        if (const std::function<void()> call = std::exchange(*once, nullptr))
            call();
    };
    connect(progress, &QProgressDialog::canceled, this, cancelOnce);
    connect(progress, &QDialog::rejected, this, cancelOnce);
    m_progress = progress;
    progress->show();
}

void StandardUserDriver::dismissUserInitiatedUpdateCheck()
{
    if (QProgressDialog *progress = m_progress.data()) {
        m_progress.clear();
        // Closing a progress dialog reports a cancel; the check is over, so nothing may hear it.
        progress->disconnect(this);
        progress->close();
    }
}

void StandardUserDriver::showUpdateNotFound(const QString &runningVersion)
{
    auto *box = new QMessageBox(
        QMessageBox::Information, tr("Software Update"), tr("You're up to date."), QMessageBox::Ok);
    box->setInformativeText(tr("%1 %2 is currently the newest version available.")
                                .arg(QGuiApplication::applicationDisplayName(), runningVersion));
    showResult(box);
}

void StandardUserDriver::showUpdateFound(const UpdateFeedItem &item, const QString &runningVersion,
    std::function<void(UpdateChoice)> reply)
{
    auto *dialog = new UpdateFoundDialog(item, runningVersion);
    // reply runs each time the dialog emits choiceMade; the driver is the connection's context, so
    // the connection ends with it.
    connect(dialog, &UpdateFoundDialog::choiceMade, this, std::move(reply));
    showResult(dialog);
}

void StandardUserDriver::showUpdaterError(const UpdateError &error)
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Software Update"),
        tr("The check for updates failed."), QMessageBox::Ok);
    box->setInformativeText(error.message);
    showResult(box);
}

void StandardUserDriver::showResult(QWidget *window)
{
    // The previous result window deletes itself on close, after which m_result reads null.
    if (m_result)
        m_result->close();
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_result = window;
    window->show();
    // Raised and activated so the result comes to the front.
    window->raise();
    window->activateWindow();
}

} // namespace Quillmox
