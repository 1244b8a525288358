// Menus: a form's main menu, shown as its menu bar, and popup menus, each a tree
// of items with captions. A caption marks its letter with "&" and shows "&&" as
// "&", as the platform's menus do.
#pragma once

#include "vcl/classes.h"

#include <QPoint>
#include <QPointer>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace vcl {

class TMenu;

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
    // The item whose submenu holds this one; null for a top item.
    TMenuItem *Parent() const;
    // The menu the item belongs to, however deep.
    TMenu *Menu() const;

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
    ~TMenu() override;
    Kind GetKind() const { return kind; }
    const std::vector<TMenuItem *> &Items() const { return items; }
    TMenuItem *Add();
    // The bar of a main menu, the menu of a popup one.
    QWidget *Widget() const { return widget; }

    // Shows where an item is: the menus that lead to it open, each with the way
    // on highlighted, and the item the active one; a main menu's from its bar, a
    // popup menu's at a point of the screen. The menus opened are for the eye
    // only and take no input, so the keyboard and the mouse stay where they
    // were. Menus of the last item shown that are not on the way are closed.
    void ShowItem(TMenuItem &item, const QPoint &popupAt);
    // Closes what ShowItem opened; the menus work as menus again.
    void CloseShown();

private:
    Kind kind;
    // A child of the form, gone with it if the form goes first.
    QPointer<QWidget> widget;
    std::vector<TMenuItem *> items;
    // The menus ShowItem set to be shown for the eye, the outermost first.
    std::vector<QPointer<QMenu>> shown;
};

// A form's menus in the order they were made.
std::vector<TMenu *> Menus(const QWidget *form);

} // namespace vcl
