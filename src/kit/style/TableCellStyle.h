#pragma once

#include "Length.h"

#include <QFont>

namespace Quillmox {

/// The look of a table cell; the header row (the first) is semibold.
struct TableCellStyle {
    qreal paddingVertical = 6;
    qreal paddingHorizontal = 13;
    Length lineSpacing = Length::em(0.25);
    QFont::Weight headerWeight = QFont::DemiBold;

    static TableCellStyle gitHub() { return {}; }
};

} // namespace Quillmox
