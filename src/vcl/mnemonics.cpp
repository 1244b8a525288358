#include "vcl/mnemonics.h"
#include "vcl/classes.h"
#include "vcl/forms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QVarLengthArray>
#include <algorithm>
#include <set>
#include <unordered_map>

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

int MnemonicKey(const QString &caption)
{
    // As QKeySequence::mnemonic reads it, without building a key sequence.
    qsizetype p = 0;
    while ((p = caption.indexOf(u'&', p) + 1) > 0 && p < caption.size()) {
        const QChar c = caption[p];
        if (c != u'&' && c.isPrint())
            return c.toUpper().unicode();
        ++p;
    }
    return 0;
}

// ---- The index of shortcut letters

namespace {

// Alt plus a character key, nothing else held: only those can match a caption.
bool IsMnemonicKey(const QKeyEvent *key)
{
    return (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier && key->key() > 0
        && key->key() < Qt::Key_Escape;
}

// A widget's place among its siblings in the platform's child order: controls
// that are not windowed first, then windowed ones, each in creation order; then
// a tabbed notebook's tabs, before its pages in page order; then the rest
// (radio group buttons) in the order they were made.
quint64 SiblingPlace(const QWidget *widget)
{
    constexpr int groupShift = 60;
    if (const auto *control = dynamic_cast<const TControl *>(widget))
        return (quint64(control->IsWindowed() ? 1 : 0) << groupShift) | control->CreationOrder();
    if (dynamic_cast<const TTabRow *>(widget))
        return quint64(2) << groupShift;
    const QWidget *parent = widget->parentWidget();
    quint64 order = 0;
    if (const auto *stack = qobject_cast<const QStackedWidget *>(parent))
        order = quint64(stack->indexOf(const_cast<QWidget *>(widget)));
    else if (const auto *owner = dynamic_cast<const TMnemonicOwner *>(widget))
        order = owner->MnemonicSequence();
    else if (parent)
        order = quint64(parent->children().indexOf(const_cast<QWidget *>(widget)));
    return (quint64(3) << groupShift) | order;
}

// What the index holds for one caption owner. Its captions are in the index
// (entered) exactly while its widget is shown and enabled; they stand there in
// child order by the path from the window down to the widget, which is worked
// out when they are entered and stays fixed until they leave.
struct Record
{
    TMnemonicOwner *owner = nullptr;
    QWidget *widget = nullptr;
    QWidget *window = nullptr;
    QVarLengthArray<quint64, 6> path;
    QVarLengthArray<int, 1> keys; // one per caption; 0: no letter
    bool entered = false;
};

struct Entry
{
    Record *record;
    int index;
};

struct ChildOrder
{
    bool operator()(const Entry &a, const Entry &b) const
    {
        if (a.record != b.record) {
            const auto &pa = a.record->path, &pb = b.record->path;
            if (std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end()))
                return true;
            if (std::lexicographical_compare(pb.begin(), pb.end(), pa.begin(), pa.end()))
                return false;
            return a.record < b.record;
        }
        return a.index < b.index;
    }
};

using Owners = std::set<Entry, ChildOrder>;

class MnemonicIndex
{
public:
    // Never destroyed: widgets may outlive static destruction.
    static MnemonicIndex &Instance()
    {
        static MnemonicIndex *index = new MnemonicIndex;
        return *index;
    }

    void Changed(TMnemonicOwner *owner, QWidget *widget, int index)
    {
        bool added = false;
        Record &record = Get(owner, widget, added);
        if (added || index < 0 || index >= record.keys.size())
            return;
        const int key = MnemonicKey(owner->MnemonicCaption(index));
        if (key == record.keys[index])
            return;
        Leave(record, index);
        record.keys[index] = key;
        Enter(record, index);
    }

    void Inserted(TMnemonicOwner *owner, QWidget *widget, int index)
    {
        bool added = false;
        Record &record = Get(owner, widget, added);
        if (added)
            return;
        // Captions after the new one move up one place in the index.
        LeaveFrom(record, index);
        record.keys.insert(record.keys.begin() + index, MnemonicKey(owner->MnemonicCaption(index)));
        EnterFrom(record, index);
    }

    void Removed(TMnemonicOwner *owner, QWidget *widget, int index)
    {
        bool added = false;
        Record &record = Get(owner, widget, added);
        if (added || index < 0 || index >= record.keys.size())
            return;
        LeaveFrom(record, index);
        record.keys.erase(record.keys.begin() + index);
        EnterFrom(record, index);
    }

    void Moved(TMnemonicOwner *owner, QWidget *widget, int from, int to)
    {
        bool added = false;
        Record &record = Get(owner, widget, added);
        if (added)
            return;
        const int first = qMin(from, to);
        LeaveFrom(record, first);
        const int key = record.keys[from];
        record.keys.erase(record.keys.begin() + from);
        record.keys.insert(record.keys.begin() + to, key);
        EnterFrom(record, first);
    }

    void Forget(QWidget *widget)
    {
        const auto found = records.find(widget);
        if (found == records.end())
            return;
        LeaveAll(found->second);
        records.erase(found);
    }

    // Shown, hidden, enabled or disabled: the widget's captions enter or leave.
    void StateChanged(QWidget *widget)
    {
        const auto found = records.find(widget);
        if (found != records.end())
            Update(found->second);
    }

    // A new parent changes the place of the widget and of everything inside it.
    void ParentChanged(QWidget *widget)
    {
        if (records.empty())
            return;
        auto replace = [this](QWidget *moved) {
            const auto found = records.find(moved);
            if (found == records.end())
                return;
            LeaveAll(found->second);
            Update(found->second);
        };
        replace(widget);
        if (!widget->children().isEmpty()) {
            for (QWidget *inside : widget->findChildren<QWidget *>())
                replace(inside);
        }
    }

    // Alt plus `key` on `window`: the first owner in child order that can act.
    bool Dispatch(QWidget *window, int key)
    {
        const auto form = windows.find(window);
        if (form == windows.end())
            return false;
        const auto owners = form->second.find(key);
        if (owners == form->second.end())
            return false;
        for (const Entry &entry : owners->second) {
            TMnemonicOwner *owner = entry.record->owner;
            // Acting may change the index, even close the window: nothing of it
            // is looked at afterwards.
            if (owner->MnemonicAvailable(entry.index) && owner->MnemonicActivate(entry.index))
                return true;
        }
        return false;
    }

private:
    // The owner's record; a new one (added) already holds every caption as it is.
    Record &Get(TMnemonicOwner *owner, QWidget *widget, bool &added)
    {
        const auto found = records.try_emplace(widget);
        added = found.second;
        Record &record = found.first->second;
        if (added) {
            InstallMnemonicDispatcher();
            record.owner = owner;
            record.widget = widget;
            record.keys.resize(owner->MnemonicCount());
            for (int i = 0; i < record.keys.size(); ++i)
                record.keys[i] = MnemonicKey(owner->MnemonicCaption(i));
            Update(record);
        }
        return record;
    }

    static bool Reachable(const QWidget *widget)
    {
        return widget->isVisible() && widget->isEnabled();
    }

    void Update(Record &record)
    {
        if (Reachable(record.widget) == record.entered)
            return;
        if (record.entered) {
            LeaveAll(record);
            return;
        }
        record.window = record.widget->window();
        record.path.clear();
        for (const QWidget *w = record.widget; w && w != record.window; w = w->parentWidget())
            record.path.append(SiblingPlace(w));
        std::reverse(record.path.begin(), record.path.end());
        record.entered = true;
        EnterFrom(record, 0);
    }

    void Enter(Record &record, int index)
    {
        if (record.entered && record.keys[index] != 0)
            windows[record.window][record.keys[index]].insert({&record, index});
    }

    void Leave(Record &record, int index)
    {
        if (!record.entered || record.keys[index] == 0)
            return;
        const auto form = windows.find(record.window);
        if (form == windows.end())
            return;
        const auto owners = form->second.find(record.keys[index]);
        if (owners == form->second.end())
            return;
        owners->second.erase({&record, index});
        if (owners->second.empty()) {
            form->second.erase(owners);
            if (form->second.empty())
                windows.erase(form);
        }
    }

    void EnterFrom(Record &record, int first)
    {
        for (int i = first; i < record.keys.size(); ++i)
            Enter(record, i);
    }

    void LeaveFrom(Record &record, int first)
    {
        for (int i = first; i < record.keys.size(); ++i)
            Leave(record, i);
    }

    void LeaveAll(Record &record)
    {
        LeaveFrom(record, 0);
        record.entered = false;
    }

    // Nodes of an unordered_map stay put, so entries may point at records.
    std::unordered_map<const QWidget *, Record> records;
    std::unordered_map<const QWidget *, std::unordered_map<int, Owners>> windows;
};

quint64 nextOwnerSequence = 0;

} // namespace

// ---- TMnemonicOwner

TMnemonicOwner::TMnemonicOwner() : sequence(nextOwnerSequence++) {}

TMnemonicOwner::~TMnemonicOwner()
{
    if (indexed)
        MnemonicIndex::Instance().Forget(indexed);
}

void TMnemonicOwner::MnemonicChanged(QWidget *self, int index)
{
    indexed = self;
    MnemonicIndex::Instance().Changed(this, self, index);
}

void TMnemonicOwner::MnemonicInserted(QWidget *self, int index)
{
    indexed = self;
    MnemonicIndex::Instance().Inserted(this, self, index);
}

void TMnemonicOwner::MnemonicRemoved(QWidget *self, int index)
{
    indexed = self;
    MnemonicIndex::Instance().Removed(this, self, index);
}

void TMnemonicOwner::MnemonicMoved(QWidget *self, int from, int to)
{
    indexed = self;
    MnemonicIndex::Instance().Moved(this, self, from, to);
}

// ---- The key filter

namespace {

class MnemonicDispatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *target, QEvent *event) override
    {
        if (!target->isWidgetType())
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::EnabledChange:
            MnemonicIndex::Instance().StateChanged(static_cast<QWidget *>(target));
            return false;
        case QEvent::ParentChange:
            MnemonicIndex::Instance().ParentChanged(static_cast<QWidget *>(target));
            return false;
        default: return false;
        }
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
        return MnemonicIndex::Instance().Dispatch(window, key->key());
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
