#include "vcl/classes.h"

#include <QScreen>
#include <algorithm>

namespace vcl {

namespace {
quint64 nextCreationOrder = 0;
}

TControl::TControl(QWidget *self, Windowing windowing)
    : self(self), windowing(windowing), creationOrder(nextCreationOrder++)
{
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
    for (QObject *child : children) {
        // Only direct children: a dynamic_cast also finds controls Qt reparented.
        // Every control is a widget, and that test costs nothing.
        if (!child->isWidgetType())
            continue;
        if (auto *control = dynamic_cast<TControl *>(child))
            controls.push_back(control);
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
