// The ground of the toolkit layer: components, controls, string lists and the
// platform's child order. Everything the program's forms need from a classic
// form-based toolkit, built on Qt widgets.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace vcl {

using TNotifyEvent = std::function<void(QObject *Sender)>;

// A non-visual component: a name and an owner that frees it.
class TComponent : public QObject
{
public:
    explicit TComponent(QObject *Owner) : QObject(Owner) {}
    QString Name() const { return objectName(); }
    void SetName(const QString &name) { setObjectName(name); }
};

// Non-windowed controls (labels, speed buttons, bevels, shapes) are painted by
// their parent on the original platform and come first in its child order.
enum class Windowing { NonWindowed, Windowed };

// Mixed into every control class next to its Qt widget base. Holds what Qt has no
// place for: the windowed/non-windowed kind, the creation order and the tab order.
class TControl
{
public:
    TControl(QWidget *self, Windowing windowing);
    virtual ~TControl();
    TControl(const TControl &) = delete;
    TControl &operator=(const TControl &) = delete;

    QWidget *Widget() const { return self; }
    QString Name() const { return self->objectName(); }
    void SetName(const QString &name) { self->setObjectName(name); }
    virtual QString Caption() const { return {}; }
    virtual void SetCaption(const QString &) {}

    bool IsWindowed() const { return windowing == Windowing::Windowed; }
    quint64 CreationOrder() const { return creationOrder; }
    int TabOrder() const { return tabOrder; }
    void SetTabOrder(int order) { tabOrder = order; }
    void SetBounds(int left, int top, int width, int height);

private:
    QWidget *self;
    Windowing windowing;
    quint64 creationOrder;
    int tabOrder = -1; // -1: after the ordered ones, in creation order
};

// Pairs a Qt widget class with the control mixin.
template<class QtWidget>
class TControlOf : public QtWidget, public TControl
{
public:
    TControlOf(QWidget *parent, Windowing windowing) : QtWidget(parent), TControl(this, windowing)
    {}
};

// Moves a window so that it, frame included, stands in the middle of its screen.
void CenterOnScreen(QWidget *window);

// The children of a container (form, group box, notebook page) in the platform's
// child order: every non-windowed control first, then every windowed one, each
// group in creation order. Children that are not controls are left out.
std::vector<TControl *> ChildControls(const QWidget *container);

// An indexed list of strings owned by a control; writing a string shows on screen.
class TStrings
{
public:
    virtual ~TStrings() = default;
    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual void Put(int index, const QString &text) = 0;
    virtual void Add(const QString &text) = 0;
    // The page attached to an entry, for the page lists of notebooks.
    virtual QWidget *Objects(int) const { return nullptr; }
};

} // namespace vcl
