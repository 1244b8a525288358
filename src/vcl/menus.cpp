#include "vcl/menus.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace vcl {

namespace {

// A menu opened to show where an item is: above the form like a tooltip, with
// no grab, no focus and no input of its own. A menu's usual popup would take
// the keyboard and the mouse from the window the user works in.
constexpr Qt::WindowFlags ForTheEye = Qt::ToolTip | Qt::FramelessWindowHint
    | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput;

} // namespace

TMenuItem::TMenuItem(QObject *owner, QWidget *menu) : TComponent(owner), menu(menu)
{
    action = new QAction(this);
    menu->addAction(action);
}

void TMenuItem::SetCaption(const QString &text)
{
    caption = text;
    // A lone "-" is the platform's separator line.
    action->setSeparator(text == QLatin1String("-"));
    action->setText(text);
}

QMenu *TMenuItem::Submenu()
{
    if (!submenu) {
        // The item's entry becomes the title of a submenu that takes its place.
        submenu = new QMenu(menu);
        submenu->menuAction()->setText(caption);
        menu->insertAction(action, submenu->menuAction());
        menu->removeAction(action);
        delete action;
        action = submenu->menuAction();
    }
    return submenu;
}

TMenuItem *TMenuItem::Parent() const
{
    return dynamic_cast<TMenuItem *>(parent());
}

TMenu *TMenuItem::Menu() const
{
    QObject *up = parent();
    while (auto *item = dynamic_cast<TMenuItem *>(up))
        up = item->parent();
    return dynamic_cast<TMenu *>(up);
}

TMenuItem *TMenuItem::Add()
{
    auto *item = new TMenuItem(this, Submenu());
    items.push_back(item);
    return item;
}

TMenu::TMenu(QWidget *form, Kind kind) : TComponent(form), kind(kind)
{
    if (kind == Kind::Main) {
        auto *bar = new QMenuBar(form);
        bar->setNativeMenuBar(false);
        widget = bar;
    } else {
        widget = new QMenu(form);
    }
}

TMenu::~TMenu()
{
    delete widget.data();
}

TMenuItem *TMenu::Add()
{
    auto *item = new TMenuItem(this, widget);
    items.push_back(item);
    return item;
}

void TMenu::ShowItem(TMenuItem &item, const QPoint &popupAt)
{
    // A form not on the screen has nowhere to open its menus.
    if (!widget->parentWidget() || !widget->parentWidget()->window()->isVisible())
        return;
    std::vector<TMenuItem *> way; // the outermost first
    for (TMenuItem *at = &item; at; at = at->Parent())
        way.insert(way.begin(), at);
    // The menus that open: each on the way, and the item's own submenu, which
    // opens with it as it does for the user.
    std::vector<QMenu *> opening;
    if (kind == Kind::Popup)
        opening.push_back(static_cast<QMenu *>(widget.data()));
    for (TMenuItem *at : way) {
        if (at->submenu)
            opening.push_back(at->submenu);
    }
    for (QMenu *menu : opening) {
        if (menu->windowFlags() != ForTheEye) {
            menu->hide();
            menu->setWindowFlags(ForTheEye);
            shown.push_back(menu);
        }
    }
    if (kind == Kind::Main) {
        static_cast<QMenuBar *>(widget.data())->setActiveAction(way.front()->action);
    } else {
        auto *menu = static_cast<QMenu *>(widget.data());
        if (!menu->isVisible())
            menu->popup(popupAt);
        menu->setActiveAction(way.front()->action);
    }
    for (size_t i = 1; i < way.size(); ++i)
        way[i - 1]->submenu->setActiveAction(way[i]->action);
    // The item's own submenu opens with nothing chosen in it yet.
    if (item.submenu)
        item.submenu->setActiveAction(nullptr);
    // What was open for another item and is not on this way closes, the
    // innermost first.
    for (auto menu = shown.rbegin(); menu != shown.rend(); ++menu) {
        if (*menu && std::find(opening.begin(), opening.end(), *menu) == opening.end())
            (*menu)->hide();
    }
}

void TMenu::CloseShown()
{
    for (auto menu = shown.rbegin(); menu != shown.rend(); ++menu) {
        if (*menu) {
            (*menu)->hide();
            (*menu)->setWindowFlags(Qt::Popup);
        }
    }
    shown.clear();
    if (auto *bar = qobject_cast<QMenuBar *>(widget.data()); bar && bar->activeAction()) {
        // A top item without a submenu stays highlighted, and the bar would
        // open its menus on mere hovering, until it is told to stop as the
        // Escape key tells it.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &escape);
    }
}

std::vector<TMenu *> Menus(const QWidget *form)
{
    std::vector<TMenu *> menus;
    for (QObject *child : form->children()) {
        if (auto *menu = dynamic_cast<TMenu *>(child))
            menus.push_back(menu);
    }
    return menus;
}

} // namespace vcl
