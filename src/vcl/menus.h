// Menus: a form's main menu, shown as its menu bar, and popup menus, each a tree
// of items with captions. A caption marks its letter with "&" and shows "&&" as
// "&", as the platform's menus do.
#pragma once

#include "vcl/classes.h"

#include <QPointer>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace vcl {

class TMenuItem : public TComponent
{
public:
    QString Caption() const { return caption; }
    void SetCaption(const QString &text);
    // The items of its submenu, in order.
    const std::vector<TMenuItem *> &Items() const { return items; }
    TMenuItem *Add();
    // What shows the item: an entry of its menu, or the title of its submenu.
    QAction *Action() const { return action; }

private:
    friend class TMenu;
    TMenuItem(QObject *owner, QWidget *menu);
    QMenu *Submenu();

    QString caption;
    QWidget *menu; // the bar or menu that shows this item
    QAction *action = nullptr;
    QPointer<QMenu> submenu;
    std::vector<TMenuItem *> items;
};

// A menu owned by a form. The main menu shows its top items on a menu bar across
// the top of the form; a popup menu is shown by nothing until asked to.
class TMenu : public TComponent
{
public:
    enum class Kind { Main, Popup };
    TMenu(QWidget *form, Kind kind);
    Kind GetKind() const { return kind; }
    const std::vector<TMenuItem *> &Items() const { return items; }
    TMenuItem *Add();
    // The bar of a main menu, the menu of a popup one.
    QWidget *Widget() const { return widget; }

private:
    Kind kind;
    QWidget *widget;
    std::vector<TMenuItem *> items;
};

// A form's menus in the order they were made.
std::vector<TMenu *> Menus(const QWidget *form);

} // namespace vcl
