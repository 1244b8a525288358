#include "vcl/mnemonics.h"
#include "vcl/accessibility.h"
#include "vcl/forms.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QStyle>
#include <QStyleOptionTab>
#include <algorithm>

namespace vcl {

QString EscapeMnemonics(const QString &caption)
{
    QString escaped = caption;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

int MnemonicTextFlags(const QWidget *widget)
{
    int flags = Qt::TextShowMnemonic;
    if (!widget->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, widget))
        flags |= Qt::TextHideMnemonic;
    return flags;
}

// ---- TMnemonicTabBar

TMnemonicTabBar::TMnemonicTabBar(QWidget *parent) : QTabBar(parent)
{
    connect(this, &QTabBar::tabMoved, this, [this](int from, int to) { captions.move(from, to); });
}

void TMnemonicTabBar::SetTabCaption(int index, const QString &caption)
{
    if (index < 0 || index >= count() || captions[index] == caption)
        return;
    captions[index] = caption;
    // Set even when the doubled text is unchanged: Qt lays the tabs out anew
    // only here, and their sizes follow the caption.
    setTabText(index, EscapeMnemonics(caption));
    setAccessibleTabName(index, StripMnemonic(caption));
}

void TMnemonicTabBar::initStyleOption(QStyleOptionTab *option, int tabIndex) const
{
    QTabBar::initStyleOption(option, tabIndex);
    option->text = TabCaption(tabIndex);
}

QSize TMnemonicTabBar::tabSizeHint(int index) const
{
    // Qt sizes the tab for the doubled text; take back what the doubling added.
    QSize size = QTabBar::tabSizeHint(index);
    const QFontMetrics metrics = fontMetrics();
    const int shown = metrics.size(Qt::TextShowMnemonic, TabCaption(index)).width();
    const int doubled = metrics.size(Qt::TextShowMnemonic, tabText(index)).width();
    size.rwidth() -= doubled - shown;
    return size;
}

void TMnemonicTabBar::tabInserted(int index)
{
    captions.insert(index, tabText(index));
    QTabBar::tabInserted(index);
}

void TMnemonicTabBar::tabRemoved(int index)
{
    captions.removeAt(index);
    QTabBar::tabRemoved(index);
}

// ---- The key filter

namespace {

struct Candidate {
    TMnemonicOwner *owner;
    QWidget *widget;
    int index;
    int order; // place of the widget in the window's focus chain
};

// Alt plus a character key, nothing else held: only those can match a caption.
bool IsMnemonicKey(const QKeyEvent *key)
{
    return (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier && key->key() > 0
           && key->key() < Qt::Key_Escape;
}

// The control a shared letter gave the focus to last, so that pressing the
// letter again moves on even when that control could not take the focus (a
// tab, say).
struct LastShared {
    QPointer<QWidget> window;
    QPointer<QWidget> widget;
    int index = -1;
    int key = 0;
};
LastShared lastShared;

bool Dispatch(QWidget *window, const QKeyEvent *key)
{
    const QKeySequence pressed(QKeyCombination(Qt::AltModifier, Qt::Key(key->key())));
    QHash<const QWidget *, int> order;
    int position = 0;
    QWidget *widget = window;
    do {
        order.insert(widget, position++);
        widget = widget->nextInFocusChain();
    } while (widget && widget != window);

    std::vector<Candidate> candidates;
    for (QWidget *child : window->findChildren<QWidget *>()) {
        auto *owner = dynamic_cast<TMnemonicOwner *>(child);
        if (!owner || !child->isVisible() || !child->isEnabled())
            continue;
        for (int i = 0; i < owner->MnemonicCount(); ++i) {
            if (owner->MnemonicAvailable(i)
                && QKeySequence::mnemonic(owner->MnemonicCaption(i)) == pressed)
                candidates.push_back({owner, child, i, order.value(child, position)});
        }
    }
    if (candidates.empty())
        return false;
    if (candidates.size() == 1) {
        lastShared = {};
        candidates.front().owner->MnemonicActivate(candidates.front().index);
        return true;
    }
    // Shared by several: the focus moves to the next of them, after the one the
    // letter reached last, or else after the current focus.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return a.order != b.order ? a.order < b.order : a.index < b.index;
    });
    auto next = candidates.end();
    if (lastShared.window == window && lastShared.key == key->key()) {
        const auto last = std::find_if(candidates.begin(), candidates.end(), [](const Candidate &c) {
            return c.widget == lastShared.widget && c.index == lastShared.index;
        });
        if (last != candidates.end())
            next = last + 1 == candidates.end() ? candidates.begin() : last + 1;
    }
    if (next == candidates.end()) {
        const QWidget *focus = QApplication::focusWidget();
        const int current = focus ? order.value(focus, -1) : -1;
        next = std::find_if(candidates.begin(), candidates.end(),
                            [current](const Candidate &c) { return c.order > current; });
        if (next == candidates.end())
            next = candidates.begin();
    }
    lastShared = {window, next->widget, next->index, key->key()};
    // The control may do anything, even close and delete the window.
    QPointer<QWidget> guard = window;
    next->owner->MnemonicFocus(next->index);
    if (guard)
        guard->setAttribute(Qt::WA_KeyboardFocusChange);
    return true;
}

class MnemonicDispatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *target, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !target->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!IsMnemonicKey(key))
            return false;
        // A key press passed up from child to parent comes by here at every
        // level; it is looked at where it first arrives (the focus widget) and
        // where it is sent to the window itself.
        auto *receiver = static_cast<QWidget *>(target);
        QWidget *window = receiver->window();
        if (receiver != window && receiver != QApplication::focusWidget())
            return false;
        if (!dynamic_cast<TForm *>(window))
            return false;
        return Dispatch(window, key);
    }
};

} // namespace

void InstallMnemonicDispatcher()
{
    static QPointer<MnemonicDispatcher> dispatcher;
    if (!dispatcher && qApp) {
        dispatcher = new MnemonicDispatcher(qApp);
        qApp->installEventFilter(dispatcher);
    }
}

} // namespace vcl
