#pragma once

#include <QIcon>
#include <QString>

class QPalette;

namespace Quillmox {

/// The icon of a freedesktop name ("zoom-in", "edit-find" ...): the desktop's icon theme when it
/// has one, else our bundled drawing in the palette's button text colour, so that it reads on a
/// light and a dark toolbar alike. Names without a bundled drawing and a theme icon give a null
/// icon.
QIcon themedIcon(const QString &name, const QPalette &palette);

} // namespace Quillmox
