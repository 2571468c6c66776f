// The floor any Qt Widgets program stands on: a window with one QLabel that shows the first 3000
// characters of a file, nothing else. The start-up benchmark launches it beside Quillmox and
// compares the two. It says "first frame painted: FILE" on standard error once the label has
// painted, as Quillmox's start-up log does.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPaintEvent>

#include <cstdio>

namespace {

class Label : public QLabel {
public:
    Label(const QString &text, const QString &file) : QLabel(text), m_file(file) { }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (m_announced)
            return;
        m_announced = true;
        std::fprintf(stderr, "first frame painted: %s\n", QFile::encodeName(m_file).constData());
        std::fflush(stderr);
    }

private:
    QString m_file;
    bool m_announced = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QString file = argc > 1 ? QFile::decodeName(argv[1]) : QString();
    QFile in(file);
    QString text;
    if (in.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(in.read(3000 * 4)).left(3000);
    Label label(text, file);
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.resize(900, 700);
    label.show();
    return QApplication::exec();
}
