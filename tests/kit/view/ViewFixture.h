#pragma once

// A structured-text view configured like a section of the reading column, laid out at a width.

#include "ReadingColumn.h"
#include "StructuredTextView.h"

#include <QTest>

#include <memory>

namespace Quillmox::Test {

inline std::unique_ptr<StructuredTextView> makeView(const QString &markdown, int width,
    qreal zoom = 1.0, qreal tableRelative = 1.15, const QUrl &baseUrl = QUrl())
{
    auto view = std::make_unique<StructuredTextView>(markdown, baseUrl);
    QFont font = view->font();
    font.setPixelSize(16); // em sizes below are exact multiples of 16 at zoom 1
    view->setFont(font);
    view->setEnvironment(readingColumnStyle(tableRelative, zoom));
    view->resize(width, 100);
    view->show();
    view->resize(width, view->heightForWidth(width));
    return view;
}

inline QVector<BlockGeometry> boxesOf(const StructuredTextView &view, BlockGeometry::Kind kind)
{
    QVector<BlockGeometry> out;
    for (const BlockGeometry &g : view.blockGeometry()) {
        if (g.kind == kind)
            out.append(g);
    }
    return out;
}

} // namespace Quillmox::Test
