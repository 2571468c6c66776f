// libFuzzer entry point for the math typesetter: any bytes, read as UTF-8 TeX, must typeset
// and paint without a crash, a hang or a sanitizer report.
#include "MathTypesetter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

using namespace Quillmox;

namespace {

// QRawFont needs a GUI application; one offscreen instance serves every input.
QGuiApplication &application()
{
    static int argc = 1;
    static char name[] = "fuzz_math";
    static char *argv[] = { name, nullptr };
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    static const MathTypesetter typesetter;
    static QImage image(320, 96, QImage::Format_ARGB32_Premultiplied);
    const QString source = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    // Two sizes and both appearances exercise the size- and colour-dependent paths.
    const qreal pixelSize = size % 2 ? 16 : 9.5;
    const QColor color = size % 3 ? QColor(Qt::black) : QColor(230, 230, 230);
    const MathFormula formula = typesetter.typeset(source, pixelSize, color);
    QPainter painter(&image);
    formula.paint(&painter, QPointF(2, 2));
    return 0;
}
