#include "formfile/builder.h"

#include "formfile/captions.h"
#include "vcl/extctrls.h"
#include "vcl/menus.h"

#include <QMenuBar>

#include <charconv>
#include <functional>

namespace formfile {

namespace {

using namespace vcl;

// Sizes far beyond any screen are kept within reach of the window system.
constexpr long long Reach = 30000;

// Qt paints a widget's children one level of recursion each, inside the
// recursion of its parent's siblings, so tens of thousands of shown controls
// would overflow the stack. Beyond this many in a form they are made but not
// shown: still listed, written back and saved.
constexpr int MaxShownControls = 10000;

class Builder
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

    void Fill(TStrings &strings, const Object &object, std::string_view property) const
    {
        for (const Value *entry : StringEntries(object, property))
            strings.Add(file.Text(*entry));
    }

    void Children(const Object &container, QWidget *parent)
    {
        for (const Object &child : container.children) {
            if (TControl *control = Build(child, parent); control && ++shown > MaxShownControls)
                control->Widget()->hide();
        }
    }

    // Pages are child objects of one class; each adds an entry and holds its
    // own controls.
    template<class Notebook>
    void Pages(const Object &owner, Notebook *notebook, std::string_view pageClass)
    {
        for (const Object &child : owner.children) {
            if (child.className != pageClass)
                continue;
            notebook->Pages().Add(Caption(child));
            QWidget *page = notebook->Page(notebook->Pages().Count() - 1);
            page->setObjectName(NameText(child.name));
            Children(child, page);
        }
    }

    TControl *Build(const Object &object, QWidget *parent)
    {
        if (IsNonVisual(object))
            return nullptr;
        const std::string_view kind = object.className;
        TControl *control = nullptr;
        QWidget *container = nullptr;
        auto captioned = [&](auto *made) {
            made->SetCaption(Caption(object));
            control = made;
            return made;
        };
        if (object.kind == Object::Kind::Inline || kind == "TPanel" || kind == "TScrollBox"
            || kind == "TFlowPanel" || kind == "TPairSplitter" || kind == "TPairSplitterSide") {
            auto *panel = new TPanel(parent);
            if (object.kind != Object::Kind::Inline)
                panel->SetCaption(Caption(object));
            control = panel;
            container = panel;
        } else if (kind == "TLabel") {
            auto *label = new TLabel(parent);
            if (const Property *autoSize = object.Find("AutoSize")) {
                const Span value = autoSize->value.span;
                label->SetAutoSize(file.bytes.mid(value.begin, value.end - value.begin)
                                       .compare("False", Qt::CaseInsensitive)
                                   != 0);
            }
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
        control->SetName(NameText(object.name));
        const QPoint origin = ClientOrigin(parent);
        control->SetBounds(
            origin.x() + Integer(object, "Left", 0), origin.y() + Integer(object, "Top", 0),
            qMax(0, Integer(object, "Width", 75)), qMax(0, Integer(object, "Height", 25)));
        if (container)
            Children(object, container);
        return control;
    }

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
        const Object *main = MainMenuOf(file);
        for (const Object *menu : MenusOf(file)) {
            auto *made = new TMenu(&owner, menu == main ? TMenu::Kind::Main : TMenu::Kind::Popup);
            made->SetName(NameText(menu->name));
            Items(*menu, [made] { return made->Add(); });
            if (menu == main) {
                made->Widget()->setGeometry(0, 0, owner.width(),
                                            made->Widget()->sizeHint().height());
                menuBarHeight = made->Widget()->height();
            }
        }
    }
    int MenuBarHeight() const { return menuBarHeight; }

private:
    void Items(const Object &menu, const std::function<TMenuItem *()> &add)
    {
        for (const Object *item : MenuItemsOf(file, menu)) {
            TMenuItem *made = add();
            made->SetName(NameText(item->name));
            made->SetCaption(Caption(*item));
            Items(*item, [made] { return made->Add(); });
        }
    }

    const QWidget *form = nullptr;
    int menuBarHeight = 0;

    const FormFile &file;
    const ControlCaptions captions;
    int shown = 0;
    const bool lazarus = file.path.endsWith(QLatin1String(".lfm"), Qt::CaseInsensitive);
};

} // namespace

void BuildForm(const FormFile &file, vcl::TForm &form)
{
    Builder builder(file);
    const Object &root = file.root;
    const int width = builder.Integer(root, "ClientWidth", builder.Integer(root, "Width", 400));
    const int height = builder.Integer(root, "ClientHeight", builder.Integer(root, "Height", 300));
    form.resize(qBound(100, width, int(Reach)), qBound(50, height, int(Reach)));
    builder.Menus(form);
    if (builder.MenuBarHeight() > 0)
        form.resize(form.width(), form.height() + builder.MenuBarHeight());
    builder.Children(root, &form);
}

} // namespace formfile
