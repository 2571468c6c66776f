// The structured-text view on raw bytes: parse, lay out at several widths, paint, hit-test and
// copy without a crash, a hang or a sanitizer report.

#include "ViewFuzzing.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Fonts and palettes need an application; one offscreen instance serves every input.
    static int argc = 1;
    static char name[] = "fuzz_view";
    static char *argv[] = { name, nullptr };
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    Q_UNUSED(app);
    return Quillmox::fuzzStructuredTextLayout(data, size);
}
