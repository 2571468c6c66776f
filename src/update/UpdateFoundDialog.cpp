/*
 * Builds the update announcement window from one feed item and the running version, and turns its
 * three buttons and any other way of closing into a single choiceMade() signal. The constructor
 * lays out a bold heading, a version line and, when there are any, read-only plain-text notes.
 * choose() and the finished handler share the m_chosen flag, so exactly one answer leaves however
 * the window ends.
 */
#include "UpdateFoundDialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace Quillmox {

namespace {

// Notes are shown as plain text: feed mark-up could otherwise pull in images or style the
// dialog, and nothing in them needs to be clickable.
QString notesAsPlainText(const QString &description)
{
    // Rich text is converted to its plain text and trimmed; text that Qt does not take for mark-up
    // is returned unchanged, white space and all.
    if (Qt::mightBeRichText(description))
        return QTextDocumentFragment::fromHtml(description).toPlainText().trimmed();
    return description;
}

} // namespace

UpdateFoundDialog::UpdateFoundDialog(
    const UpdateFeedItem &item, const QString &runningVersion, QWidget *parent)
    : QDialog(parent)
{
    const QString appName = QGuiApplication::applicationDisplayName();
    setWindowTitle(tr("Software Update"));

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(tr("A new version of %1 is available!").arg(appName), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setObjectName(QStringLiteral("heading"));
    layout->addWidget(heading);

    auto *versions = new QLabel(tr("%1 %2 is now available; you have %3.")
                                    .arg(appName, item.version.toString(), runningVersion),
        this);
    versions->setObjectName(QStringLiteral("versions"));
    versions->setWordWrap(true);
    layout->addWidget(versions);

    const QString notes = notesAsPlainText(item.description);
    if (!notes.isEmpty()) {
        auto *notesView = new QPlainTextEdit(notes, this);
        notesView->setObjectName(QStringLiteral("notes"));
        notesView->setReadOnly(true);
        // Stretch factor 1 gives the notes any extra height when the dialog is resized.
        layout->addWidget(notesView, 1);
    }

    auto *buttons = new QDialogButtonBox(this);
    m_skipButton = buttons->addButton(tr("Skip This Version"), QDialogButtonBox::DestructiveRole);
    m_laterButton = buttons->addButton(tr("Remind Me Later"), QDialogButtonBox::RejectRole);
    m_openButton = buttons->addButton(tr("Open Download Page"), QDialogButtonBox::AcceptRole);
    m_openButton->setDefault(true);
    // Only an https release page is opened; without one the button cannot act.
    m_openButton->setEnabled(
        item.link.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0);
    layout->addWidget(buttons);

    connect(m_openButton, &QPushButton::clicked, this,
        [this] { choose(UpdateChoice::OpenDownloadPage); });
    connect(m_skipButton, &QPushButton::clicked, this,
        [this] { choose(UpdateChoice::SkipThisVersion); });
    connect(m_laterButton, &QPushButton::clicked, this,
        [this] { choose(UpdateChoice::RemindMeLater); });
    // Closing the window by other means (Escape, the title bar) is the gentlest answer.
    connect(this, &QDialog::finished, this, [this] {
        // done() in choose() emits finished as well, but m_chosen is already set by then, so a
        // button answer is never followed by a second RemindMeLater.
        if (!m_chosen) {
            m_chosen = true;
            emit choiceMade(UpdateChoice::RemindMeLater);
        }
    });
}

void UpdateFoundDialog::choose(UpdateChoice choice)
{
    if (m_chosen)
        return;
    m_chosen = true;
    emit choiceMade(choice);
    // Only the download-page answer accepts the dialog; skipping and reminding later both reject
    // it, so the dialog's result alone cannot tell those two apart.
    done(choice == UpdateChoice::OpenDownloadPage ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace Quillmox
