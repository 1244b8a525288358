#include "vcl/classes.h"

#include <QScreen>
#include <algorithm>
#include <unordered_map>

namespace vcl {

namespace {
quint64 nextCreationOrder = 0;

// Every live control by its widget: finding the control of a child this way
// costs a fraction of a cast across the two base classes.
std::unordered_map<const QObject *, TControl *> &ControlsByWidget()
{
    static std::unordered_map<const QObject *, TControl *> controls;
    return controls;
}
} // namespace

TControl::TControl(QWidget *self, Windowing windowing)
    : self(self), windowing(windowing), creationOrder(nextCreationOrder++)
{
    ControlsByWidget().emplace(self, this);
}

TControl::~TControl()
{
    ControlsByWidget().erase(self);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    self->setGeometry(left, top, width, height);
}

void CenterOnScreen(QWidget *window)
{
    if (QScreen *screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

std::vector<TControl *> ChildControls(const QWidget *container)
{
    std::vector<TControl *> controls;
    const QObjectList &children = container->children();
    controls.reserve(children.size());
    const auto &byWidget = ControlsByWidget();
    for (QObject *child : children) {
        // Only direct children: the lookup also finds controls Qt reparented.
        // Every control is a widget, and that test costs nothing.
        if (!child->isWidgetType())
            continue;
        if (const auto control = byWidget.find(child); control != byWidget.end())
            controls.push_back(control->second);
    }
    // Qt reorders children() when a widget is raised, so order by our own
    // record. Children usually still stand in creation order, and then moving
    // the non-windowed ones to the front in one pass is all it takes.
    const auto created = [](const TControl *a, const TControl *b) {
        return a->CreationOrder() < b->CreationOrder();
    };
    if (!std::is_sorted(controls.begin(), controls.end(), created))
        std::sort(controls.begin(), controls.end(), created);
    std::stable_partition(controls.begin(), controls.end(),
                          [](const TControl *control) { return !control->IsWindowed(); });
    return controls;
}

} // namespace vcl
