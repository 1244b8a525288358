#include "vcl/menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace vcl {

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

TMenuItem *TMenu::Add()
{
    auto *item = new TMenuItem(this, widget);
    items.push_back(item);
    return item;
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
