/*
 * Gathers the menu and the keyboard shortcuts into two signals, trendAsked and aboutAsked, and
 * leaves opening the windows to whoever is connected. One menu object serves each window it is
 * added to.
 */
#include "app/session_menu.h"

#include <QAction>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace kestra {

namespace {

const QKeySequence TrendKeys(Qt::CTRL | Qt::Key_T);

} // namespace

SessionMenu::SessionMenu(QObject* parent) : QObject(parent)
{
    QAction* trend = menu_.addAction(TrendItem, this, &SessionMenu::trendAsked);
    // Shown beside the item; the shortcuts themselves belong to the windows.
    trend->setShortcut(TrendKeys);
    // Limits the item's own Ctrl+T to the menu; active in the same window as the QShortcut, the
    // two would be ambiguous and activated would not be raised.
    trend->setShortcutContext(Qt::WidgetShortcut);
    menu_.addSeparator();
    menu_.addAction(AboutItem, this, &SessionMenu::aboutAsked);
}

void SessionMenu::addTrendShortcut(QWidget* window)
{
    // The window is the parent, so the shortcut goes when it does.
    auto* shortcut = new QShortcut(TrendKeys, window);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &SessionMenu::trendAsked);
}

void SessionMenu::addMenuTo(QWidget* window)
{
    window->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes in the window's coordinates, while popup expects global ones.
    connect(window, &QWidget::customContextMenuRequested, this,
            [this, window](const QPoint& at) { menu_.popup(window->mapToGlobal(at)); });
}

} // namespace kestra
