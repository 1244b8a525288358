#include "formfile/builder.h"

#include "formfile/captions.h"
#include "vcl/editctrls.h"
#include "vcl/extctrls.h"
#include "vcl/menus.h"

#include <QApplication>
#include <QHash>
#include <QMenuBar>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

namespace formfile {

namespace {

using namespace vcl;

// Sizes far beyond any screen are kept within reach of the window system.
constexpr long long Reach = 30000;

} // namespace

class FormBuilder::Builder
{
public:
    explicit Builder(const FormFile &file) : file(file), captions(file) {}

    int Integer(const Object &object, std::string_view property, int fallback) const
    {
        const Property *found = object.Find(property);
        if (!found || found->value.kind != Value::Kind::Number)
            return fallback;
        const char *begin = file.bytes.constData() + found->value.span.begin;
        const char *end = file.bytes.constData() + found->value.span.end;
        if (begin < end && *begin == '+')
            ++begin;
        long long value = 0;
        const auto [last, error] = std::from_chars(begin, end, value);
        if (error == std::errc::result_out_of_range)
            return int(*begin == '-' ? -Reach : Reach);
        if (error != std::errc() || last != end)
            return fallback;
        return int(std::clamp(value, -Reach, Reach));
    }

    QString Caption(const Object &object) const { return captions.Text(object); }

    // A value as written: an identifier, a set, a number.
    std::string_view Raw(const Object &object, std::string_view property) const
    {
        const Property *found = object.Find(property);
        if (!found)
            return {};
        const Span value = found->value.span;
        return std::string_view(file.bytes.constData() + value.begin,
                                size_t(value.end - value.begin));
    }

    // A Boolean property; names are compared as the format does, ignoring case.
    bool Flag(const Object &object, std::string_view property, bool fallback) const
    {
        const std::string_view raw = Raw(object, property);
        if (raw.empty())
            return fallback;
        return QLatin1String(raw.data(), qsizetype(raw.size()))
                   .compare(QLatin1String("False"), Qt::CaseInsensitive)
            != 0;
    }

    bool Is(const Object &object, std::string_view property, const char *identifier) const
    {
        const std::string_view raw = Raw(object, property);
        return QLatin1String(raw.data(), qsizetype(raw.size()))
                   .compare(QLatin1String(identifier), Qt::CaseInsensitive)
            == 0;
    }

    QStringList Strings(const Object &object, std::string_view property) const
    {
        QStringList strings;
        for (const Value *entry : StringEntries(object, property))
            strings << file.Text(*entry);
        return strings;
    }

    QString Text(const Object &object, std::string_view property) const
    {
        const Property *found = object.Find(property);
        return found && found->value.kind == Value::Kind::String ? file.Text(found->value)
                                                                 : QString();
    }

    void Fill(TStrings &strings, const Object &object, std::string_view property) const
    {
        for (const Value *entry : StringEntries(object, property))
            strings.Add(file.Text(*entry));
    }

    // What is being made, innermost last: the children of a container, or
    // the pages of a notebook, each with what follows once they are made. A
    // step makes one control, so making can stop after any of them.
    struct Frame
    {
        const Object *object = nullptr; // whose children are gone through
        QWidget *into = nullptr; // where the children go
        ChildList::iterator next; // the next child to go through
        // For a notebook: the class of its pages, and what adds one.
        std::string_view pageClass;
        std::function<QWidget *(const Object &page)> addPage;
        std::function<void()> done;
    };
    std::vector<Frame> frames;

    void Begin(const Object &root, QWidget *form)
    {
        frames.push_back({&root, form, root.Children().begin(), {}, {}, {}});
    }

    // Makes the next control, or finishes a container; false once all is made.
    bool Advance()
    {
        if (frames.empty())
            return false;
        Frame &top = frames.back();
        const ChildList::iterator end = top.object->Children().end();
        if (top.addPage) {
            while (top.next != end && top.next->ClassName() != top.pageClass)
                ++top.next;
        }
        if (top.next == end) {
            const std::function<void()> done = std::move(top.done);
            frames.pop_back();
            if (done)
                done();
            return true;
        }
        const Object &child = *top.next++;
        if (top.addPage) {
            // Each page holds its own controls.
            QWidget *page = top.addPage(child);
            frames.push_back({&child, page, child.Children().begin(), {}, {}, [this, &child, page] {
                                  LayOutChildren(child, page);
                              }});
            return true;
        }
        Start(child, top.into);
        return true;
    }

    // A control made in full: counted, and on a shown form shown, unless the
    // file hides it (a child of a shown widget stays hidden until shown).
    void Made(TControl &control, QWidget *parent)
    {
        // Every cell of a table layout takes its room, shown or not.
        if (++shown > MaxShownControls && makesAll)
            control.Widget()->hide();
        QWidget *widget = control.Widget();
        if (parent == form && parent->isVisible()
            && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            widget->show();
    }

    // Pages are child objects of one class; each adds an entry.
    template<class Notebook>
    void Pages(const Object &object, Notebook *notebook, std::string_view pageClass)
    {
        pending.pageClass = pageClass;
        pending.addPage = [this, notebook](const Object &child) {
            notebook->Pages().Add(Caption(child));
            QWidget *page = notebook->Page(notebook->Pages().Count() - 1);
            page->setObjectName(NameText(child.Name()));
            built[&child] = page;
            return static_cast<QWidget *>(page);
        };
        pending.object = &object;
        pending.next = object.Children().begin();
    }
    // The pages of the notebook being started, to be made next.
    Frame pending;

    // Makes a control and starts on what it holds; the rest of the control
    // follows once it is made, a notebook's after its pages, as they may
    // change its size.
    void Start(const Object &object, QWidget *parent)
    {
        if (IsNonVisual(object))
            return;
        // A control past the shown ones would be hidden, and so would
        // everything it holds: none of it is made. They are counted as they
        // are started, a container before what it holds, so a container
        // larger than all the shown ones still shows its first controls.
        if (!makesAll) {
            if (started >= MaxShownControls)
                return;
            ++started;
        }
        pending = {};
        const std::string_view kind = object.ClassName();
        TControl *control = nullptr;
        QWidget *container = nullptr;
        auto captioned = [&](auto *made) {
            made->SetCaption(Caption(object));
            control = made;
            return made;
        };
        // An embedded frame is a panel of its controls. An editor the file writes
        // inline, with its subcomponents, is still an editor.
        const bool frame = object.kind == Object::Kind::Inline && kind != "TSynEdit";
        if (frame || kind == "TPanel" || kind == "TScrollBox" || kind == "TFlowPanel"
            || kind == "TPairSplitter" || kind == "TPairSplitterSide") {
            auto *panel = new TPanel(parent);
            if (object.kind != Object::Kind::Inline)
                panel->SetCaption(Caption(object));
            // Only panels draw bevels unless told; any container may have a border.
            const bool bevelled = kind == "TPanel" || kind == "TFlowPanel";
            panel->SetBevels(PanelBevel(object, "BevelOuter",
                                        bevelled ? TPanel::Bevel::Raised : TPanel::Bevel::None),
                             PanelBevel(object, "BevelInner", TPanel::Bevel::None),
                             Integer(object, "BevelWidth", 1),
                             Is(object, "BorderStyle", "bsSingle")
                                 || (kind == "TScrollBox" && !object.Find("BorderStyle")));
            control = panel;
            container = panel;
        } else if (kind == "TLabel") {
            auto *label = new TLabel(parent);
            label->SetAutoSize(false);
            label->setWordWrap(Flag(object, "WordWrap", false));
            if (Is(object, "Alignment", "taRightJustify"))
                label->SetAlignment(TAlignment::RightJustify);
            else if (Is(object, "Alignment", "taCenter"))
                label->SetAlignment(TAlignment::Center);
            captioned(label);
        } else if (kind == "TCheckBox") {
            captioned(new TCheckBox(parent));
        } else if (kind == "TRadioButton") {
            captioned(new TRadioButton(parent));
        } else if (kind == "TBitBtn") {
            captioned(new TBitBtn(parent));
        } else if (kind == "TButton") {
            captioned(new TButton(parent));
        } else if (kind == "TToggleBox") {
            captioned(new TToggleBox(parent));
        } else if (kind == "TStaticText") {
            captioned(new TStaticText(parent));
        } else if (kind == "TSpeedButton") {
            captioned(new TSpeedButton(parent));
        } else if (kind == "TGroupBox") {
            container = captioned(new TGroupBox(parent));
        } else if (kind == "TRadioGroup") {
            Fill(captioned(new TRadioGroup(parent))->Items(), object, "Items.Strings");
        } else if (kind == "TCheckGroup") {
            Fill(captioned(new TCheckGroup(parent))->Items(), object, "Items.Strings");
        } else if (kind == "TTabSet") {
            auto *tabs = new TTabSet(parent);
            Fill(tabs->Tabs(), object, "Tabs.Strings");
            control = tabs;
        } else if (kind == "TPageControl") {
            auto *pages = new TPageControl(parent);
            Pages(object, pages, "TTabSheet");
            control = pages;
        } else if (kind == "TTabbedNotebook") {
            auto *pages = new TTabbedNotebook(parent);
            Pages(object, pages, "TTabPage");
            control = pages;
        } else if (kind == "TNotebook") {
            auto *pages = new TNotebook(parent);
            Pages(object, pages, "TPage");
            control = pages;
        } else if (kind == "TButtonPanel") {
            // The panel makes its buttons itself, right-aligned, in the order
            // they are listed.
            auto *panel = new TPanel(parent);
            int right = qMax(0, Integer(object, "Width", 75)) - 6;
            const int height = qMax(0, Integer(object, "Height", 34));
            for (const PanelButton *shown : ShownPanelButtons(file, object)) {
                auto *button = new TPanelBitBtn(panel);
                button->SetName(PanelButtonName(object, *shown));
                button->SetCaption(PanelButtonCaption(file, object, *shown));
                right -= 75;
                button->SetBounds(right, qMax(0, (height - 26) / 2), 75, 26);
                right -= 6;
            }
            control = panel;
        } else if (kind == "TEdit" || kind == "TSpinEdit" || kind == "TFloatSpinEdit"
                   || kind == "TEditButton" || kind == "TFileNameEdit" || kind == "TDirectoryEdit"
                   || kind == "TMaskEdit") {
            auto *edit = new TEdit(parent);
            edit->SetText(object.Find("Text") ? Text(object, "Text")
                                              : NameText(Raw(object, "Value")));
            control = edit;
        } else if (kind == "TComboBox") {
            auto *combo = new TComboBox(parent);
            combo->SetItems(Strings(object, "Items.Strings"));
            combo->SetText(Text(object, "Text"));
            control = combo;
        } else if (kind == "TMemo" || kind == "TSynEdit") {
            auto *memo = new TMemo(parent);
            memo->SetLines(Strings(object, "Lines.Strings"));
            control = memo;
        } else if (kind == "TListBox" || kind == "TCheckListBox") {
            auto *list = new TListBox(parent);
            list->SetItems(Strings(object, "Items.Strings"));
            control = list;
        } else if (kind == "TBevel") {
            control = new TBevel(parent);
        } else if (kind == "TShape") {
            control = new TShape(parent);
        } else {
            auto *standIn = new TStandIn(
                parent, IsNonWindowed(object) ? Windowing::NonWindowed : Windowing::Windowed,
                NameText(kind));
            control = standIn;
            container = standIn;
        }
        if (pending.object) {
            pending.into = control->Widget();
            pending.done = [this, &object, control, parent] {
                Setup(object, *control, parent);
                Made(*control, parent);
            };
            frames.push_back(std::move(pending));
            pending = {};
            return;
        }
        Setup(object, *control, parent);
        if (container) {
            frames.push_back({&object,
                              container,
                              object.Children().begin(),
                              {},
                              {},
                              [this, &object, control, container, parent] {
                                  LayOutChildren(object, container);
                                  Made(*control, parent);
                              }});
            return;
        }
        Made(*control, parent);
    }

    // What every control takes from its object once it is made.
    void Setup(const Object &object, TControl &made, QWidget *parent)
    {
        TControl *control = &made;
        control->SetName(NameText(object.Name()));
        built[&object] = control->Widget();
        if (const QString popup = NameText(Raw(object, "PopupMenu")).toLower();
            !popup.isEmpty() && !popupOwners.contains(popup))
            popupOwners.insert(popup, control->Widget());
        // The font first: a control's size, and its children's, depend on it.
        if (const std::optional<QFont> font = OwnFont(file, object, parent->font()))
            control->Widget()->setFont(*font);
        const QPoint origin = ClientOrigin(parent);
        control->SetBounds(
            origin.x() + Integer(object, "Left", 0), origin.y() + Integer(object, "Top", 0),
            qMax(0, Integer(object, "Width", 75)), qMax(0, Integer(object, "Height", 25)));
        FitToCaption(object, *control);
        if (!Flag(object, "Visible", true))
            control->Widget()->hide();
    }

    // The platform sizes an AutoSize control by its caption in its font: a label
    // always (wrapped to its width with WordWrap), check boxes, radio buttons
    // and buttons when the file says so. A side fixed by alignment or by
    // anchors on both sides keeps its length.
    void FitToCaption(const Object &object, TControl &control)
    {
        QWidget *widget = control.Widget();
        const bool isLabel = dynamic_cast<TLabel *>(&control) != nullptr;
        const bool fits = isLabel || dynamic_cast<TCheckBox *>(&control)
            || dynamic_cast<TRadioButton *>(&control) || dynamic_cast<TButton *>(&control)
            || dynamic_cast<TToggleBox *>(&control) || dynamic_cast<TStaticText *>(&control);
        // Lazarus sizes its check boxes and radio buttons by default, Delphi not.
        const bool sizedByDefault = isLabel
            || (lazarus
                && (dynamic_cast<TCheckBox *>(&control) || dynamic_cast<TRadioButton *>(&control)));
        if (!fits || !Flag(object, "AutoSize", sizedByDefault))
            return;
        const std::string_view align = Raw(object, "Align");
        const std::string_view anchors = Raw(object, "Anchors");
        const auto has = [](std::string_view text, std::string_view word) {
            return text.find(word) != std::string_view::npos;
        };
        const bool fixedWidth = has(align, "alTop") || has(align, "alBottom")
            || has(align, "alClient") || (has(anchors, "akLeft") && has(anchors, "akRight"));
        const bool fixedHeight = has(align, "alLeft") || has(align, "alRight")
            || has(align, "alClient") || (has(anchors, "akTop") && has(anchors, "akBottom"));
        QRect bounds = widget->geometry();
        QSize wanted;
        if (auto *label = dynamic_cast<TLabel *>(&control)) {
            const QFontMetrics metrics = label->fontMetrics();
            const int flags = Qt::TextShowMnemonic | (label->wordWrap() ? Qt::TextWordWrap : 0);
            const int room = label->wordWrap() || fixedWidth ? qMax(1, bounds.width()) : 100000;
            wanted = metrics.boundingRect(QRect(0, 0, room, 100000), flags, label->Caption())
                         .size()
                         .expandedTo(QSize(1, metrics.height()));
            if (label->wordWrap())
                wanted.setWidth(bounds.width());
        } else {
            wanted = widget->sizeHint();
        }
        if (!fixedWidth) {
            // A control anchored on the right alone grows to the left; its
            // text's alignment moves the text, not the control.
            const bool right = has(anchors, "akRight") && !has(anchors, "akLeft");
            if (right)
                bounds.setLeft(bounds.right() + 1 - wanted.width());
            else
                bounds.setWidth(wanted.width());
        }
        if (!fixedHeight)
            bounds.setHeight(wanted.height());
        widget->setGeometry(bounds);
    }

    // ChildSizing's table layouts: the container's unaligned shown children in
    // file order, ControlsPerLine to a row (or to a column), each column as wide
    // and each row as high as its largest child, spaced by the spacings. Room
    // left over is shared as EnlargeHorizontal and EnlargeVertical say.
    void LayOutChildren(const Object &object, QWidget *container)
    {
        const bool rows = Is(object, "ChildSizing.Layout", "cclLeftToRightThenTopToBottom");
        if (!rows && !Is(object, "ChildSizing.Layout", "cclTopToBottomThenLeftToRight"))
            return;
        std::vector<QWidget *> cells;
        for (const Object &child : object.Children()) {
            const auto found = built.find(&child);
            if (found == built.end() || !Flag(child, "Visible", true)
                || !(Raw(child, "Align").empty() || Is(child, "Align", "alNone")))
                continue;
            cells.push_back(found->second);
        }
        if (cells.empty())
            return;
        const int perLine = qMax(1, Integer(object, "ChildSizing.ControlsPerLine", 0));
        const int lines = int((cells.size() + size_t(perLine) - 1) / size_t(perLine));
        const int columns = rows ? qMin(perLine, int(cells.size())) : lines;
        const int rowCount = rows ? lines : qMin(perLine, int(cells.size()));
        auto place = [&](size_t i) {
            const int line = int(i) / perLine, within = int(i) % perLine;
            return rows ? QPoint(within, line) : QPoint(line, within);
        };
        std::vector<int> widths(static_cast<size_t>(columns)),
            heights(static_cast<size_t>(rowCount));
        for (size_t i = 0; i < cells.size(); ++i) {
            const QPoint at = place(i);
            widths[size_t(at.x())] = qMax(widths[size_t(at.x())], cells[i]->width());
            heights[size_t(at.y())] = qMax(heights[size_t(at.y())], cells[i]->height());
        }
        // The client area the file's positions count from, of the size the file
        // gives it where it does.
        QRect client = container->contentsRect();
        if (const QPoint origin = ClientOrigin(container); !origin.isNull())
            client = QRect(origin, container->size() - QSize(origin.x() + 2, origin.y() + 2));
        client.setWidth(qMax(0, Integer(object, "ClientWidth", client.width())));
        client.setHeight(qMax(0, Integer(object, "ClientHeight", client.height())));
        const int leftRight = Integer(object, "ChildSizing.LeftRightSpacing", 0);
        const int topBottom = Integer(object, "ChildSizing.TopBottomSpacing", 0);
        const int horizontal = Integer(object, "ChildSizing.HorizontalSpacing", 0);
        const int vertical = Integer(object, "ChildSizing.VerticalSpacing", 0);
        std::vector<int> xs = Share(widths, client.width() - 2 * leftRight, horizontal,
                                    Raw(object, "ChildSizing.EnlargeHorizontal"));
        std::vector<int> ys = Share(heights, client.height() - 2 * topBottom, vertical,
                                    Raw(object, "ChildSizing.EnlargeVertical"));
        const bool fillWidth = Enlarges(Raw(object, "ChildSizing.EnlargeHorizontal"));
        const bool fillHeight = Enlarges(Raw(object, "ChildSizing.EnlargeVertical"));
        for (size_t i = 0; i < cells.size(); ++i) {
            const QPoint at = place(i);
            const size_t c = size_t(at.x()), r = size_t(at.y());
            QWidget *cell = cells[i];
            cell->setGeometry(client.left() + leftRight + xs[c], client.top() + topBottom + ys[r],
                              fillWidth ? widths[c] : cell->width(),
                              fillHeight ? heights[r] : cell->height());
        }
    }

    static bool Enlarges(std::string_view style)
    {
        return style == "crsScaleChilds" || style == "crsHomogenousChildResize";
    }

    // Each line's start, lengths enlarged in place where the style says so.
    static std::vector<int> Share(std::vector<int> &lengths, int room, int spacing,
                                  std::string_view style)
    {
        const int count = int(lengths.size());
        long long used = spacing * (count - 1LL);
        for (const int length : lengths)
            used += length;
        const long long extra = qMax(0LL, room - used);
        int gap = spacing;
        if (extra > 0 && style == "crsHomogenousChildResize") {
            for (int i = 0; i < count; ++i)
                lengths[size_t(i)] += int(extra / count + (i < extra % count ? 1 : 0));
        } else if (extra > 0 && style == "crsScaleChilds" && used > spacing * (count - 1LL)) {
            const double factor
                = double(room - spacing * (count - 1LL)) / double(used - spacing * (count - 1LL));
            for (int &length : lengths)
                length = int(std::lround(length * factor));
        } else if (extra > 0 && style == "crsHomogenousSpaceResize" && count > 1) {
            gap = spacing + int(extra / (count - 1));
        }
        std::vector<int> starts(static_cast<size_t>(count));
        int at = 0;
        for (int i = 0; i < count; ++i) {
            starts[size_t(i)] = at;
            at += lengths[size_t(i)] + gap;
        }
        return starts;
    }

    TPanel::Bevel PanelBevel(const Object &object, std::string_view property,
                             TPanel::Bevel fallback) const
    {
        if (!object.Find(property))
            return fallback;
        if (Is(object, property, "bvNone"))
            return TPanel::Bevel::None;
        if (Is(object, property, "bvLowered"))
            return TPanel::Bevel::Lowered;
        if (Is(object, property, "bvSpace"))
            return TPanel::Bevel::Space;
        return TPanel::Bevel::Raised;
    }

    BuiltWidgets built;
    std::unordered_map<const Object *, TMenuItem *> menuItems;
    // Controls by the popup menu they name (as names go, ignoring case), the
    // first for each.
    QHash<QString, QWidget *> popupOwners;

private:
    // Lazarus places a group box's controls in its client area, below the
    // caption; Delphi places them from the box's own corner, as the toolkit does.
    QPoint ClientOrigin(const QWidget *parent) const
    {
        if (parent == form)
            return {0, menuBarHeight};
        if (!lazarus || !dynamic_cast<const TGroupBox *>(parent))
            return {};
        return {2, parent->fontMetrics().height()};
    }

public:
    // The form's menus, before its controls: the main menu's bar stands above
    // the client area the controls are placed in.
    void Menus(TForm &owner)
    {
        form = &owner;
        const Object *main = nullptr;
        for (const Object *menu : MenusOf(file, &main)) {
            auto *made = new TMenu(&owner, menu == main ? TMenu::Kind::Main : TMenu::Kind::Popup);
            made->SetName(NameText(menu->Name()));
            Items(*menu, [made] { return made->Add(); });
            if (menu == main) {
                made->Widget()->setGeometry(0, 0, owner.width(),
                                            made->Widget()->sizeHint().height());
                menuBarHeight = made->Widget()->height();
            }
        }
    }
    int MenuBarHeight() const { return menuBarHeight; }

    // Once the controls are made: where each popup menu pops up.
    std::unordered_map<const TMenu *, QWidget *> PopupOwners(const TForm &owner) const
    {
        std::unordered_map<const TMenu *, QWidget *> owners;
        for (const TMenu *menu : vcl::Menus(&owner)) {
            if (QWidget *control = popupOwners.value(menu->Name().toLower());
                control && menu->GetKind() == TMenu::Kind::Popup)
                owners.emplace(menu, control);
        }
        return owners;
    }

private:
    void Items(const Object &menu, const std::function<TMenuItem *()> &add)
    {
        for (const Object *item : MenuItemsOf(file, menu)) {
            TMenuItem *made = add();
            made->SetName(NameText(item->Name()));
            made->SetCaption(Caption(*item));
            menuItems[item] = made;
            Items(*item, [made] { return made->Add(); });
        }
    }

    const QWidget *form = nullptr;
    int menuBarHeight = 0;

public:
    const FormFile &File() const { return file; }

private:
    const FormFile &file;
    const ControlCaptions captions;
    int shown = 0; // made in full
    int started = 0; // begun being made

public:
    // Whether controls past the shown ones are made all the same (hidden):
    // the form lays out its children as a table, where each takes room.
    bool makesAll = false;

private:
    const bool lazarus = file.path.endsWith(QLatin1String(".lfm"), Qt::CaseInsensitive);
};

FormBuilder::FormBuilder(const FormFile &file, vcl::TForm &form)
    : builder(std::make_unique<Builder>(file)), form(form)
{
    const Object &root = file.Root();
    if (const std::optional<QFont> font = OwnFont(file, root, form.font()))
        form.setFont(*font);
    const int width = builder->Integer(root, "ClientWidth", builder->Integer(root, "Width", 400));
    const int height
        = builder->Integer(root, "ClientHeight", builder->Integer(root, "Height", 300));
    form.resize(qBound(100, width, int(Reach)), qBound(50, height, int(Reach)));
    builder->Menus(form);
    if (builder->MenuBarHeight() > 0)
        form.resize(form.width(), form.height() + builder->MenuBarHeight());
    builder->makesAll = builder->Is(root, "ChildSizing.Layout", "cclLeftToRightThenTopToBottom")
        || builder->Is(root, "ChildSizing.Layout", "cclTopToBottomThenLeftToRight");
    builder->Begin(root, &form);
}

FormBuilder::~FormBuilder() = default;

bool FormBuilder::LaysOutForm() const
{
    return builder->makesAll;
}

bool FormBuilder::Step()
{
    return builder->Advance();
}

BuiltForm FormBuilder::Finish()
{
    while (Step()) {}
    builder->LayOutChildren(builder->File().Root(), &form);
    return {std::move(builder->built), std::move(builder->menuItems), builder->PopupOwners(form)};
}

BuiltForm BuildForm(const FormFile &file, vcl::TForm &form)
{
    return FormBuilder(file, form).Finish();
}

std::optional<QFont> OwnFont(const FormFile &file, const Object &object, const QFont &inherited)
{
    const FormBuilder::Builder builder(file);
    const bool parentFont = builder.Flag(object, "ParentFont", true);
    const bool own = object.Find("Font.Name") || object.Find("Font.Height")
        || object.Find("Font.Size") || object.Find("Font.Style");
    // Every property set, so that nothing of the parent's shows through.
    QFont font = parentFont ? inherited : QApplication::font();
    font.setResolveMask(QFont::AllPropertiesResolved);
    if (!own)
        return parentFont ? std::nullopt : std::optional<QFont>(font);
    const QString name = builder.Text(object, "Font.Name");
    if (!name.isEmpty() && name.compare(QLatin1String("default"), Qt::CaseInsensitive) != 0) {
        const QFont named = vcl::MakeFont(name, 12);
        font.setFamilies(named.families());
        font.setFamily(named.family());
    }
    // Sizes beyond reason are kept to what a screen can show.
    const int height = qBound(-500, builder.Integer(object, "Font.Height", 0), 500);
    const int size = qBound(-400, builder.Integer(object, "Font.Size", 0), 400);
    if (height < 0) {
        font.setPixelSize(-height);
    } else if (height > 0) {
        // A line of this height: the characters are the part without leading.
        QFont probe = font;
        probe.setPixelSize(height);
        const int line = qMax(1, QFontMetrics(probe).height());
        font.setPixelSize(qMax(1, int(std::lround(double(height) * height / line))));
    } else if (size != 0) {
        font.setPixelSize(qMax(1, int(std::lround(std::abs(size) * 96.0 / 72.0))));
    }
    const std::string_view style = builder.Raw(object, "Font.Style");
    if (object.Find("Font.Style")) {
        const auto has
            = [&](std::string_view word) { return style.find(word) != std::string_view::npos; };
        font.setBold(has("fsBold"));
        font.setItalic(has("fsItalic"));
        font.setUnderline(has("fsUnderline"));
        font.setStrikeOut(has("fsStrikeOut"));
    }
    return font;
}

} // namespace formfile
