#pragma once

// Shared by the window's tests and its snapshot tool: settings kept out of the user's home,
// and a light and a dark palette.

#include "TestPalettes.h"

#include <QSettings>
#include <QTemporaryDir>

namespace Quillmox::Test {

/// Points QSettings at a fresh temporary folder for as long as it lives; create it before the
/// first settings object (ZoomSetting::shared()).
class IsolatedSettings {
public:
    IsolatedSettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace Quillmox::Test
