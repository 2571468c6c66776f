/*
 * Draws and drives the floating find bar: a rounded, slightly translucent card with a blurred drop
 * shadow, holding a search field, a match counter and previous, next and close buttons. Clicks,
 * Return, Shift+Return, Escape and the window-wide Up, Down and Escape shortcuts all go through
 * call(), which runs the matching callback only while the bar is interactive. setMatches and
 * setQuery keep the counter text and the step buttons' enabled state in line with the search. One
 * ShadowEffect supplies both the fade and the shadow, whose image is made by repeated box blurs
 * and cached by card size.
 */
#include "FindBar.h"
#include "Icons.h"
#include "SecondaryText.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Quillmox {

namespace {

constexpr int iconSize = 16;
constexpr qreal shadowOpacity = 0.18;
constexpr qreal shadowRadius = 12;
constexpr qreal shadowOffsetY = 4;
/// How far the blurred shadow reaches beyond the card.
constexpr int shadowMargin = 18;

/// The text colour at an opacity: the separator line.
QColor textColor(const QPalette &palette, qreal alpha)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(alpha);
    return color;
}

/// One box blur of the alpha values of an image, along its rows or its columns. Values outside
/// the image count as 0.
void boxBlur(std::vector<int> &alpha, const QSize &size, std::size_t radius, Qt::Orientation along)
{
    const auto width = std::size_t(size.width());
    const auto height = std::size_t(size.height());
    const bool rows = along == Qt::Horizontal;
    const std::size_t lines = rows ? height : width;
    const std::size_t length = rows ? width : height;
    const std::size_t step = rows ? 1 : width;
    const int window = int(2 * radius + 1);
    // Results go to a separate buffer because the running sum still reads the unblurred values
    // further along the line.
    std::vector<int> line(length, 0);
    for (std::size_t l = 0; l < lines; ++l) {
        const std::size_t base = rows ? l * width : l;
        int sum = 0;
        // Primes the sum with the window around index 0: indices 0 to radius, the radius places to
        // its left being outside and counting as 0.
        for (std::size_t i = 0; i <= radius && i < length; ++i)
            sum += alpha[base + i * step];
        for (std::size_t i = 0; i < length; ++i) {
            // Integer division truncates, so each pass can drop a little alpha. With radius 3 the
            // window is 7.
            line[i] = sum / window;
            // Slides the window one place: the value entering at i+radius+1 is added and the one
            // leaving at i-radius is dropped, skipping either end that lies outside the line.
            if (i + radius + 1 < length)
                sum += alpha[base + (i + radius + 1) * step];
            if (i >= radius)
                sum -= alpha[base + (i - radius) * step];
        }
        for (std::size_t i = 0; i < length; ++i)
            alpha[base + i * step] = line[i];
    }
}

/// The card's soft shadow: its rounded shape in black, blurred, with shadowMargin around it.
QImage shadowImage(const QSize &card)
{
    // A static cache keyed by card size, so repaints at an unchanged size reuse the blurred image.
    static QHash<quint64, QImage> cache;
    // Width fills the high 32 bits and height the low ones, e.g. 300×40 gives (300 << 32) | 40,
    // one key per size.
    const quint64 key = (quint64(quint32(card.width())) << 32) | quint32(card.height());
    const auto found = cache.constFind(key);
    if (found != cache.cend())
        return *found;

    // The margin is added on every side: a 300×40 card gives a 336×76 image.
    const QSize size = card + QSize(2 * shadowMargin, 2 * shadowMargin);
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The shadow's strength is baked into the alpha: round(255 × 0.18) = 46.
        painter.setBrush(QColor(0, 0, 0, qRound(255 * shadowOpacity)));
        painter.drawRoundedRect(QRectF(QPointF(shadowMargin, shadowMargin), QSizeF(card)),
            FindBar::cornerRadius, FindBar::cornerRadius);
    }
    const auto width = std::size_t(size.width());
    const auto height = std::size_t(size.height());
    std::vector<int> alpha(width * height);
    for (std::size_t y = 0; y < height; ++y) {
        // Only the alpha channel is read; the blur runs on plain integers and the black colour is
        // added back afterwards.
        const auto *line = reinterpret_cast<const QRgb *>(shape.constScanLine(int(y)));
        for (std::size_t x = 0; x < width; ++x)
            alpha[y * width + x] = qAlpha(line[x]);
    }
    // Three box blurs come close to a Gaussian blur of the shadow's radius.
    const auto boxRadius = std::size_t(std::max(1L, std::lround(shadowRadius / 4)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, size, boxRadius, Qt::Horizontal);
        boxBlur(alpha, size, boxRadius, Qt::Vertical);
    }
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    for (std::size_t y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(shadow.scanLine(int(y)));
        for (std::size_t x = 0; x < width; ++x)
            line[x] = qRgba(0, 0, 0, std::clamp(alpha[y * width + x], 0, 255));
    }
    // Clearing once it holds more than eight sizes keeps it at nine entries at most.
    if (cache.size() > 8)
        cache.clear();
    cache.insert(key, shadow);
    return shadow;
}

} // namespace

/// The bar's fade and shadow in one effect: a widget carries one graphics effect, and the shadow
/// must fade with the card.
class FindBar::ShadowEffect : public QGraphicsOpacityEffect {
public:
    using QGraphicsOpacityEffect::QGraphicsOpacityEffect;

    QRectF boundingRectFor(const QRectF &rect) const override
    {
        // The shadow's reach: 18 beyond the card left and right, 14 above and 22 below once
        // shifted down by 4; the union keeps the card itself inside.
        return rect.united(rect.adjusted(-shadowMargin, -shadowMargin + shadowOffsetY, shadowMargin,
            shadowMargin + shadowOffsetY));
    }

protected:
    void draw(QPainter *painter) override
    {
        const qreal opacity = this->opacity();
        // Fully faded: neither the shadow nor the card is drawn.
        if (opacity <= 0)
            return;
        const QRectF card = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        // The fade multiplies whatever opacity the painter already has.
        painter->setOpacity(painter->opacity() * opacity);
        painter->drawImage(card.topLeft() + QPointF(-shadowMargin, -shadowMargin + shadowOffsetY),
            shadowImage(card.size().toSize()));
        // At full opacity the saved state is restored first, so the widget is drawn as it is,
        // straight onto the painter.
        if (opacity >= 1) {
            painter->restore();
            drawSource(painter);
            return;
        }
        // Otherwise the widget is drawn as a pixmap under the faded painter, so card and shadow
        // fade together.
        QPoint offset;
        const QPixmap pixmap
            = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }
};

FindBar::FindBar(QWidget *parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_field(new QLineEdit(this)),
      m_counter(new QLabel(this)), m_previous(new QToolButton(this)), m_next(new QToolButton(this)),
      m_close(new QToolButton(this)),
      m_previousShortcut(new QShortcut(QKeySequence(Qt::Key_Up), m_previous)),
      m_nextShortcut(new QShortcut(QKeySequence(Qt::Key_Down), m_next)),
      m_closeShortcut(new QShortcut(QKeySequence(Qt::Key_Escape), m_close)),
      m_effect(new ShadowEffect(this))
{
    setObjectName(QStringLiteral("findBar"));
    setMaximumWidth(maximumBarWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setGraphicsEffect(m_effect);

    m_icon->setFixedSize(iconSize, iconSize);

    m_field->setFrame(false);
    m_field->setPlaceholderText(tr("Find in document"));
    m_field->setMinimumWidth(180);
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The filter handles Escape, Shift+Return and keypad command keys before the field sees them.
    m_field->installEventFilter(this);
    // textEdited comes only from typing, not from setText, so setQuery never reports a query as
    // edited.
    connect(m_field, &QLineEdit::textEdited, this, &FindBar::queryEdited);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { call(m_onNext); });

    QFont caption = font();
    // The counter uses 10/13 of the bar's font, e.g. 13 pt becomes 10 pt; a pixel-sized font has
    // no point size, so its pixel size is scaled instead, to at least 1.
    if (caption.pointSizeF() > 0)
        caption.setPointSizeF(caption.pointSizeF() * 10 / 13);
    else
        caption.setPixelSize(std::max(1, caption.pixelSize() * 10 / 13));
    m_counter->setFont(caption);
    m_counter->setMinimumWidth(64);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_counter->setTextFormat(Qt::PlainText);
    // Drawn in the role its colour is given in, whatever the background role around the bar.
    m_counter->setForegroundRole(QPalette::WindowText);

    for (QToolButton *button : { m_previous, m_next, m_close }) {
        button->setAutoRaise(true);
        // Clicking a button leaves keyboard focus in the field.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(iconSize, iconSize));
    }
    m_previous->setObjectName(QStringLiteral("previousButton"));
    m_next->setObjectName(QStringLiteral("nextButton"));
    m_close->setObjectName(QStringLiteral("closeButton"));
    connect(m_previous, &QToolButton::clicked, this, [this] { call(m_onPrevious); });
    connect(m_next, &QToolButton::clicked, this, [this] { call(m_onNext); });
    connect(m_close, &QToolButton::clicked, this, [this] { call(m_onClose); });

    // The arrows and Escape act anywhere in the window while the bar is there; a shortcut belongs
    // to its button, so a disabled button's shortcut does nothing either.
    for (QShortcut *shortcut : { m_previousShortcut, m_nextShortcut, m_closeShortcut })
        shortcut->setContext(Qt::WindowShortcut);
    connect(m_previousShortcut, &QShortcut::activated, this, [this] { call(m_onPrevious); });
    connect(m_nextShortcut, &QShortcut::activated, this, [this] { call(m_onNext); });
    connect(m_closeShortcut, &QShortcut::activated, this, [this] { call(m_onClose); });

    auto *steps = new QHBoxLayout;
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(2);
    steps->addWidget(m_previous);
    steps->addWidget(m_next);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(10);
    row->addWidget(m_icon);
    row->addWidget(m_field, 1);
    row->addWidget(m_counter);
    row->addLayout(steps);
    row->addWidget(m_close);

    applyPalette();
    // With an empty field this disables both step buttons and blanks the counter.
    setMatches(0, 0);
}

FindBar::~FindBar() = default;

QSize FindBar::sizeHint() const
{
    // The field takes what the row leaves over, up to the bar's greatest width.
    return QSize(maximumBarWidth, layout()->sizeHint().height());
}

QString FindBar::query() const
{
    return m_field->text();
}

void FindBar::setQuery(const QString &query)
{
    // Setting the same text again would still reset the field's cursor and undo history.
    if (m_field->text() != query)
        m_field->setText(query);
    // Updated in every case, since the counter depends on whether the query is empty.
    updateCounter();
}

void FindBar::setMatches(qint64 matchCount, qint64 currentMatchIndex)
{
    m_matchCount = matchCount;
    m_currentMatchIndex = currentMatchIndex;
    m_previous->setEnabled(matchCount > 0);
    m_next->setEnabled(matchCount > 0);
    updateCounter();
}

QString FindBar::counterText(const QString &query, qint64 matchCount, qint64 currentMatchIndex)
{
    if (query.isEmpty())
        return QString();
    if (matchCount == 0)
        return QStringLiteral("No results");
    // Plain digits in every locale, no grouping.
    return QString::number(currentMatchIndex + 1) + QStringLiteral(" of ")
        + QString::number(matchCount);
}

void FindBar::updateCounter()
{
    m_counter->setText(counterText(m_field->text(), m_matchCount, m_currentMatchIndex));
}

void FindBar::focusField()
{
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
}

void FindBar::setInteractive(bool interactive)
{
    m_interactive = interactive;
    // While not interactive, clicks pass through the bar, the shortcuts and typing are off, and
    // call() blocks every callback.
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    for (QShortcut *shortcut : { m_previousShortcut, m_nextShortcut, m_closeShortcut })
        shortcut->setEnabled(interactive);
    m_field->setReadOnly(!interactive);
}

void FindBar::call(const Callback &callback) const
{
    if (m_interactive && callback)
        callback();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && m_interactive
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad is masked out so that Escape and Return from the keypad compare like the main
        // keys.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool isEscape = key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier;
        // The field handles Escape itself (before any window shortcut) and lets it go no further.
        if (event->type() == QEvent::ShortcutOverride) {
            if (isEscape) {
                // Accepting the override delivers Escape to the field as a key press instead of
                // firing the window's Escape shortcut.
                event->accept();
                return true;
            }
            // Other overrides take the default path, so window shortcuts keep their keys.
            return QWidget::eventFilter(watched, event);
        }
        if (isEscape) {
            call(m_onClose);
            return true;
        }
        // Shift+Return goes back, as Return goes forward.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && modifiers == Qt::ShiftModifier) {
            call(m_onPrevious);
            return true;
        }
        // A command key with a keypad key that no shortcut took (a zoom command that is
        // disabled) is no typing: the field would take the keypad's character as text.
        if ((modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            && (key->modifiers() & Qt::KeypadModifier) && !key->text().isEmpty()
            && key->text().at(0).isPrint()) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

void FindBar::applyPalette()
{
    const QPalette palette = this->palette();
    const auto icon = [&palette](const QString &name) { return themedIcon(name, palette); };

    // The magnifying glass and the counter are dimmed.
    const QPixmap glass = icon(QStringLiteral("edit-find")).pixmap(iconSize, iconSize);
    // The dimmed copy keeps the glass's device pixel ratio so it stays sharp on high-density
    // screens.
    QPixmap dimmed(glass.size());
    dimmed.setDevicePixelRatio(glass.devicePixelRatio());
    dimmed.fill(Qt::transparent);
    {
        QPainter painter(&dimmed);
        painter.setOpacity(0.55);
        painter.drawPixmap(0, 0, glass);
    }
    m_icon->setPixmap(dimmed);
    QPalette counterPalette = palette;
    // The counter's WindowText becomes the secondary text colour; setForegroundRole in the
    // constructor makes the label draw in that role.
    counterPalette.setColor(QPalette::WindowText, secondaryTextColor(palette));
    m_counter->setPalette(counterPalette);

    // The field draws no background of its own: the card shows through.
    QPalette fieldPalette = palette;
    // A transparent Base lets the translucent card show behind the text.
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldPalette);

    m_previous->setIcon(icon(QStringLiteral("go-up")));
    m_next->setIcon(icon(QStringLiteral("go-down")));
    m_close->setIcon(icon(QStringLiteral("window-close")));
    // The card's material and border come from the palette, so it is repainted.
    update();
}

void FindBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = this->palette();
    // The card is the widget's whole rect; the shadow outside it comes from the effect.
    const QRectF card = rect();

    // The material: the window colour, slightly translucent.
    QColor material = palette.color(QPalette::Window);
    material.setAlphaF(0.92);
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(shape, material);

    // The separator colour at 0.6, one point wide, inside the edge.
    QPen border(textColor(palette, 0.10 * 0.6), 1);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // Inset by half a pixel so the one-pixel line sits on pixel centres; the radius shrinks by the
    // same half so the curve stays concentric with the fill.
    const QRectF inside = card.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(inside, cornerRadius - 0.5, cornerRadius - 0.5);
}

} // namespace Quillmox
