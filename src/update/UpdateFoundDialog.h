#pragma once

#include "UpdateFeedItem.h"
#include "UserDriver.h"

#include <QDialog>

class QPushButton;

namespace Quillmox {

/// The window that announces a newer version: its number beside the running one, its notes,
/// and the buttons "Open Download Page", "Skip This Version" and "Remind Me Later". It reports
/// the user's answer once through choiceMade(); closing it counts as "Remind Me Later".
/// Created by the standard user driver.
class UpdateFoundDialog : public QDialog {
    Q_OBJECT

public:
    UpdateFoundDialog(
        const UpdateFeedItem &item, const QString &runningVersion, QWidget *parent = nullptr);

    QPushButton *openDownloadPageButton() const { return m_openButton; }
    QPushButton *skipButton() const { return m_skipButton; }
    QPushButton *remindLaterButton() const { return m_laterButton; }

signals:
    void choiceMade(Quillmox::UpdateChoice choice);

private:
    void choose(UpdateChoice choice);

    QPushButton *m_openButton = nullptr;
    QPushButton *m_skipButton = nullptr;
    QPushButton *m_laterButton = nullptr;
    bool m_chosen = false;
};

} // namespace Quillmox
