#include "FindCommands.h"

#include "DocumentWindow.h"
#include "FindCommandState.h"

#include <QAction>
#include <QMenu>

namespace Quillmox {

FindCommands::FindCommands(QObject *parent)
    : QObject(parent), m_find(new QAction(tr("Find…"), this)),
      m_findNext(new QAction(tr("Find Next"), this)),
      m_findPrevious(new QAction(tr("Find Previous"), this))
{
    m_find->setObjectName(QStringLiteral("findAction"));
    m_findNext->setObjectName(QStringLiteral("findNextAction"));
    m_findPrevious->setObjectName(QStringLiteral("findPreviousAction"));
    m_find->setShortcut(Qt::CTRL | Qt::Key_F);
    m_findNext->setShortcut(Qt::CTRL | Qt::Key_G);
    m_findPrevious->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_G);

    // The window's actions are fetched when the item is chosen, so they are always the ones
    // of the window in front at that moment.
    connect(m_find, &QAction::triggered, this, [this] {
        if (const auto actions = findActions())
            actions->openFindBar();
    });
    connect(m_findNext, &QAction::triggered, this, [this] {
        if (const auto actions = findActions())
            actions->findNext();
    });
    connect(m_findPrevious, &QAction::triggered, this, [this] {
        if (const auto actions = findActions())
            actions->findPrevious();
    });
    refresh();
}

FindCommands::~FindCommands() = default;

void FindCommands::addTo(QMenu *menu) const
{
    menu->addSeparator();
    menu->addAction(m_find);
    menu->addAction(m_findNext);
    menu->addAction(m_findPrevious);
}

void FindCommands::setWindow(DocumentWindow *window)
{
    if (window == m_windowIdentity)
        return;
    disconnect(m_windowChanged);
    disconnect(m_windowDestroyed);
    m_window = window;
    m_windowIdentity = window;
    if (window) {
        m_windowChanged = connect(
            window, &DocumentWindow::findFocusedActionsChanged, this, &FindCommands::refresh);
        // A window that goes away takes its find actions with it; it is half torn down by
        // then, so it is dropped without being asked for anything.
        m_windowDestroyed = connect(window, &QObject::destroyed, this, [this] {
            m_window = nullptr;
            m_windowIdentity = nullptr;
            disconnect(m_windowChanged);
            refresh();
        });
    }
    refresh();
}

std::optional<FindFocusedActions> FindCommands::findActions() const
{
    if (!m_window)
        return std::nullopt;
    return m_window->findFocusedActions();
}

void FindCommands::refresh()
{
    const auto actions = findActions();
    const FindCommandState state
        = FindCommandState::of(actions.has_value(), actions && actions->hasMatches);
    m_find->setEnabled(state.canFind);
    m_findNext->setEnabled(state.canFindNext);
    m_findPrevious->setEnabled(state.canFindPrevious);
}

} // namespace Quillmox
