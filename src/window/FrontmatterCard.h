#pragma once

#include "FrontmatterEntry.h"

#include <QVector>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace Quillmox {

class StructuredTextView;

/// The sizes of the frontmatter card at one zoom factor: everything but the corner radius and the
/// border width follows the factor.
struct FrontmatterCardMetrics {
    qreal fontSize = 12;
    qreal columnSpacing = 16;
    qreal rowSpacing = 8;
    qreal verticalPadding = 14;
    qreal horizontalPadding = 18;
    qreal cornerRadius = 8;
    qreal borderWidth = 1;

    /// The sizes at zoom factor z. A factor that is not a positive number sizes the card as 1.0
    /// does; others are kept within 0.25 and 8, as the document's text is.
    static FrontmatterCardMetrics forZoom(double z);
};

/// A document's frontmatter as a two-column table of keys and values on a rounded, lightly
/// filled card. Keys are dimmed, monospaced and neither selectable nor highlighted; values wrap,
/// can be selected and copied, and show the hits of the find query (the current one in its own
/// colour). Its sizes follow the shared zoom factor, which it reads and follows by itself.
///
/// The owner hands over the content whenever it may have changed; the card rebuilds its rows only
/// when something it shows differs.
class FrontmatterCard : public QWidget {
    Q_OBJECT

public:
    /// For the entry at a position, the 0-based number of the current find hit inside its value,
    /// or none when the current hit lies elsewhere.
    using CurrentOccurrenceForEntry = std::function<std::optional<qint64>(qint64)>;

    explicit FrontmatterCard(QWidget *parent = nullptr);
    ~FrontmatterCard() override;

    /// The rows, the find query (empty: no marks) and where the current hit is.
    void setContent(const QVector<FrontmatterEntry> &entries, const QString &query,
        const CurrentOccurrenceForEntry &currentOccurrenceForEntry);

    const QVector<FrontmatterEntry> &entries() const { return m_entries; }
    QString query() const { return m_query; }
    /// The sizes in force (the zoom factor as last read).
    FrontmatterCardMetrics metrics() const { return m_metrics; }

    /// The cells of a row, for keyboard users of the value and for tests; null out of range.
    QLabel *keyLabel(int row) const;
    StructuredTextView *valueView(int row) const;
    /// Where the value of a row lies in the card at the card's width; empty out of range.
    QRect valueRect(int row) const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Row;
    struct Geometry;

    void rebuildRows();
    void applyZoom(double zoomScale);
    void applyFonts();
    void applyColors();
    Geometry computeGeometry(int width) const;
    void placeRows();

    QVector<FrontmatterEntry> m_entries;
    QString m_query;
    QVector<std::optional<qint64>> m_currentOccurrences;
    FrontmatterCardMetrics m_metrics;
    QVector<Row> m_rows;
};

} // namespace Quillmox
