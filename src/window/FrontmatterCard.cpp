#include "FrontmatterCard.h"

#include "DocumentFonts.h"
#include "SearchHighlighting.h"
#include "StructuredTextView.h"
#include "StyleEnvironment.h"
#include "StyleSet.h"
#include "ZoomSetting.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Quillmox {

FrontmatterCardMetrics FrontmatterCardMetrics::forZoom(double z)
{
    const qreal scale = StyleEnvironment::effectiveFontScale(z);
    FrontmatterCardMetrics m;
    m.fontSize = 12 * scale;
    m.columnSpacing = 16 * scale;
    m.rowSpacing = 8 * scale;
    m.verticalPadding = 14 * scale;
    m.horizontalPadding = 18 * scale;
    return m;
}

namespace {

/// A value is shown as the characters it holds, not as Markdown: one paragraph with its line
/// breaks kept, then the find hits marked.
class PlainValueParser : public MarkupParser {
public:
    PlainValueParser(QString query, std::optional<qint64> currentOccurrence)
        : m_query(std::move(query)), m_currentOccurrence(currentOccurrence)
    {
    }

    MarkupParseResult parseMarkup(const QString &value) const override
    {
        AttributedText text = AttributedText::fromPlainText(value);
        highlightMatches(text, m_query, m_currentOccurrence);
        return MarkupParseResult::success(std::move(text));
    }

private:
    QString m_query;
    std::optional<qint64> m_currentOccurrence;
};

/// A font of `size` points of the view, which are its logical pixels.
QFont fontOfSize(QFont font, qreal size, qreal logicalDpi)
{
    font.setPointSizeF(size * 72 / (logicalDpi > 0 ? logicalDpi : 96));
    return font;
}

StyleEnvironment valueEnvironment()
{
    // Plain text lines, as a label sets them: no extra space between the lines of a value.
    StyleEnvironment environment = StyleEnvironment::fromStyleSet(StyleSet::gitHub());
    ParagraphStyle paragraph = ParagraphStyle::gitHub();
    paragraph.lineSpacing = Length::points(0);
    environment.paragraphStyle = paragraph;
    environment.fontScale = 1;
    environment.textSelection = true;
    return environment;
}

} // namespace

struct FrontmatterCard::Row {
    QLabel *key = nullptr;
    StructuredTextView *value = nullptr;
};

struct FrontmatterCard::Geometry {
    qreal keyColumnWidth = 0;
    int valueX = 0;
    int valueWidth = 0;
    QVector<qreal> rowTops;
    QVector<qreal> rowHeights;
    qreal height = 0;
};

FrontmatterCard::FrontmatterCard(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    ZoomSetting &zoom = ZoomSetting::shared();
    m_metrics = FrontmatterCardMetrics::forZoom(zoom.zoomScale());
    connect(&zoom, &ZoomSetting::zoomScaleChanged, this, &FrontmatterCard::applyZoom);
}

FrontmatterCard::~FrontmatterCard() = default;

void FrontmatterCard::setContent(const QVector<FrontmatterEntry> &entries, const QString &query,
    const CurrentOccurrenceForEntry &currentOccurrenceForEntry)
{
    QVector<std::optional<qint64>> occurrences;
    occurrences.reserve(entries.size());
    for (qint64 i = 0; i < entries.size(); ++i)
        occurrences.append(currentOccurrenceForEntry ? currentOccurrenceForEntry(i) : std::nullopt);
    // Keys and values are compared as stored (not as canonically equal texts): a change of code
    // points is a change of what is shown.
    const bool sameEntries = entries.size() == m_entries.size()
        && std::equal(entries.cbegin(), entries.cend(), m_entries.cbegin(),
            [](const FrontmatterEntry &a, const FrontmatterEntry &b) {
                return a.key == b.key && a.value == b.value;
            });
    if (sameEntries && query == m_query && occurrences == m_currentOccurrences
        && m_rows.size() == entries.size())
        return;
    m_entries = entries;
    m_query = query;
    m_currentOccurrences = occurrences;
    rebuildRows();
}

QLabel *FrontmatterCard::keyLabel(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].key : nullptr;
}

StructuredTextView *FrontmatterCard::valueView(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].value : nullptr;
}

QRect FrontmatterCard::valueRect(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const Geometry g = computeGeometry(width());
    return QRect(g.valueX, qRound(g.rowTops[row]), g.valueWidth, qRound(g.rowHeights[row]));
}

void FrontmatterCard::rebuildRows()
{
    // The value views parse once, when they are made; new marks need new views.
    for (const Row &row : qAsConst(m_rows)) {
        delete row.key;
        delete row.value;
    }
    m_rows.clear();
    m_rows.reserve(m_entries.size());
    for (int i = 0; i < m_entries.size(); ++i) {
        Row row;
        row.key = new QLabel(m_entries[i].key, this);
        row.key->setTextFormat(Qt::PlainText);
        row.key->setTextInteractionFlags(Qt::NoTextInteraction);
        row.key->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        // Drawn in the role its dimmed colour is given in, not the text role of the column.
        row.key->setForegroundRole(QPalette::WindowText);
        auto parser = std::make_shared<PlainValueParser>(m_query, m_currentOccurrences.value(i));
        row.value = new StructuredTextView(m_entries[i].value, parser, this);
        row.value->setEnvironment(valueEnvironment());
        m_rows.append(row);
    }
    applyFonts();
    applyColors();
    // Placed before they are shown, see placeRows().
    placeRows();
    for (const Row &row : qAsConst(m_rows)) {
        row.key->show();
        row.value->show();
    }
    updateGeometry();
    update();
}

void FrontmatterCard::applyZoom(double zoomScale)
{
    m_metrics = FrontmatterCardMetrics::forZoom(zoomScale);
    applyFonts();
    updateGeometry();
    placeRows();
    update();
}

void FrontmatterCard::applyFonts()
{
    const qreal dpi = logicalDpiY();
    QFont keyFont = fontOfSize(QApplication::font(), m_metrics.fontSize, dpi);
    keyFont.setFamily(DocumentFonts::monospacedFamily());
    keyFont.setStyleHint(QFont::Monospace);
    keyFont.setFixedPitch(true);
    const QFont valueFont = fontOfSize(QApplication::font(), m_metrics.fontSize, dpi);
    for (const Row &row : qAsConst(m_rows)) {
        row.key->setFont(keyFont);
        row.value->setFont(valueFont);
    }
}

void FrontmatterCard::applyColors()
{
    // Keys in the secondary style: the text colour, dimmed.
    QColor secondary = palette().color(QPalette::Text);
    secondary.setAlphaF(0.55);
    for (const Row &row : qAsConst(m_rows)) {
        QPalette keyPalette = row.key->palette();
        keyPalette.setColor(QPalette::WindowText, secondary);
        row.key->setPalette(keyPalette);
    }
}

FrontmatterCard::Geometry FrontmatterCard::computeGeometry(int width) const
{
    Geometry g;
    const FrontmatterCardMetrics &m = m_metrics;
    for (const Row &row : m_rows)
        g.keyColumnWidth = std::max<qreal>(g.keyColumnWidth, row.key->sizeHint().width());
    // Whole pixels for the value column, its edges rounded from the exact grid.
    const qreal valueLeft = m.horizontalPadding + g.keyColumnWidth + m.columnSpacing;
    g.valueX = qRound(valueLeft);
    g.valueWidth = std::max(1, qRound(width - m.horizontalPadding) - g.valueX);
    qreal y = m.verticalPadding;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i > 0)
            y += m.rowSpacing;
        const qreal keyHeight = m_rows[i].key->sizeHint().height();
        const qreal valueHeight = m_rows[i].value->heightForWidth(g.valueWidth);
        const qreal height = std::max(keyHeight, valueHeight);
        g.rowTops.append(y);
        g.rowHeights.append(height);
        y += height;
    }
    g.height = y + m.verticalPadding;
    return g;
}

void FrontmatterCard::placeRows()
{
    if (m_rows.isEmpty())
        return;
    if (!isVisible()) {
        // Not placed yet: the column gives the card its width as it shows it, and a layout at
        // any other width would be thrown away. (A child shown without a size is given its size
        // hint, which for a value is such a layout: an empty size avoids it.)
        for (const Row &row : qAsConst(m_rows)) {
            row.key->resize(0, 0);
            row.value->resize(0, 0);
        }
        return;
    }
    const Geometry g = computeGeometry(width());
    for (int i = 0; i < m_rows.size(); ++i) {
        const int top = qRound(g.rowTops[i]);
        m_rows[i].key->setGeometry(qRound(m_metrics.horizontalPadding), top,
            int(std::ceil(g.keyColumnWidth)), m_rows[i].key->sizeHint().height());
        m_rows[i].value->setGeometry(g.valueX, top, g.valueWidth, qRound(g.rowHeights[i]));
    }
}

bool FrontmatterCard::hasHeightForWidth() const
{
    return true;
}

int FrontmatterCard::heightForWidth(int width) const
{
    return int(std::ceil(computeGeometry(width).height));
}

QSize FrontmatterCard::sizeHint() const
{
    const int w = width() > 0 ? width() : 560;
    return QSize(w, heightForWidth(w));
}

QSize FrontmatterCard::minimumSizeHint() const
{
    return QSize(0, 0);
}

void FrontmatterCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::Text);
    QColor fill = text; // the quaternary fill
    fill.setAlphaF(0.05);
    QColor border = text; // the separator colour at half opacity
    border.setAlphaF(0.10 * 0.5);
    const qreal radius = m_metrics.cornerRadius;
    const qreal line = m_metrics.borderWidth;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, fill);
    // The border lies wholly inside the shape: stroke a path inset by half the line.
    QPainterPath inner;
    const QRectF inset = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    inner.addRoundedRect(inset, radius - line / 2, radius - line / 2);
    painter.setPen(QPen(border, line));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(inner);
}

void FrontmatterCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeRows();
}

void FrontmatterCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeRows();
}

void FrontmatterCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
        applyColors();
        update();
        break;
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
        applyFonts();
        updateGeometry();
        placeRows();
        break;
    default:
        break;
    }
}

} // namespace Quillmox
