#include "formfile/captions.h"

#include "analysis.h"
#include "formfile/words.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace formfile {

namespace {

// Class names against names known when compiled: by length, then bytes the
// compiler compares in place, for every object of a large form.
template<size_t N>
bool Is(std::string_view name, const char (&known)[N])
{
    return name.size() == N - 1 && std::memcmp(name.data(), known, N - 1) == 0;
}

template<size_t... N>
bool IsOneOf(std::string_view name, const char (&...names)[N])
{
    return (Is(name, names) || ...);
}

// A property name against a known one of letters only, in either case:
// compiled in where the walk asks it of every control's properties.
template<size_t N>
bool IsNamed(std::string_view name, const char (&known)[N])
{
    if (name.size() != N - 1)
        return false;
    // Mostly written as the known name is: compared a word at a time first.
    if (std::memcmp(name.data(), known, N - 1) == 0)
        return true;
    for (size_t i = 0; i + 1 < N; ++i) {
        // For a letter, only its other case sets the same bits with 0x20.
        if ((name[i] | 0x20) != (known[i] | 0x20))
            return false;
    }
    return true;
}

// The text a string or identifier value is written as.
std::string_view ValueText(const FormFile &file, const Value &value)
{
    return std::string_view(file.bytes.constData() + value.span.begin,
                            size_t(value.span.end - value.span.begin));
}

// Whether a Boolean property, if the object has it, is written as False.
bool IsFalseValue(const FormFile &file, const Property *found)
{
    if (!found || found->value.kind != Value::Kind::Identifier)
        return false;
    const std::string_view text = ValueText(file, found->value);
    return text.size() == 5 && std::equal(text.begin(), text.end(), "false", [](char a, char b) {
               return (a | 0x20) == b;
           });
}

// Whether a set's text ("[pbOK, pbHelp]") names the element.
bool ContainsWord(std::string_view text, std::string_view word)
{
    auto isNamePart = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_';
    };
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool startsName = at == 0 || !isNamePart(text[at - 1]);
        const bool endsName
            = at + word.size() == text.size() || !isNamePart(text[at + word.size()]);
        if (startsName && endsName)
            return true;
    }
    return false;
}

// "OKButton" and "Caption" to "OKButton.Caption"; the texts live as long as the
// program, so rows may keep views of them.
std::string_view PanelProperty(std::string_view button, std::string_view property)
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const char *button : {"OKButton", "CancelButton", "CloseButton", "HelpButton"}) {
            for (const char *property : {"Caption", "DefaultCaption"})
                all.push_back(std::string(button) + '.' + property);
        }
        return all;
    }();
    for (const std::string &name : names) {
        if (name.size() == button.size() + 1 + property.size() && name.starts_with(button)
            && name.ends_with(property))
            return name;
    }
    return {};
}

// A caption as the user reads it: marking ampersands gone, "&&" shown as "&".
QString ShownText(const QString &caption)
{
    return shortcuts::WithoutMarks(caption).replace(QLatin1String("&&"), QLatin1String("&"));
}

const QString Separator = QStringLiteral(" › ");

} // namespace

std::string_view CaptionSite::Property() const
{
    return button ? PanelProperty(button->name, "Caption") : "Caption";
}

std::string_view CaptionSite::OwnCaptionFlag() const
{
    return button ? PanelProperty(button->name, "DefaultCaption") : std::string_view();
}

QString NameText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool IsNonWindowed(const Object &object)
{
    // An embedded frame is a container of its own, whatever class it names.
    return object.kind != Object::Kind::Inline && IsNonWindowedClass(object.ClassName());
}

bool IsNonWindowedClass(std::string_view className)
{
    return IsOneOf(className, "TLabel", "TSpeedButton", "TBevel", "TShape", "TImage", "TPaintBox",
                   "TDividerBevel", "TToolButton");
}

bool IsNonVisual(const Object &object)
{
    const std::string_view name = object.ClassName();
    // The kinds the optimizer knows are controls even when a file gives them no
    // bounds, so the form built from a file lists what the file's walk lists.
    if (object.kind == Object::Kind::Inline
        || IsOneOf(name, "TLabel", "TCheckBox", "TRadioButton", "TRadioGroup", "TTabSet",
                   "TTabbedNotebook", "TNotebook", "TBitBtn", "TButton", "TGroupBox", "TPanel",
                   "TScrollBox", "TFlowPanel", "TPairSplitter", "TPairSplitterSide", "TPageControl",
                   "TCheckGroup", "TStaticText", "TSpeedButton", "TToggleBox", "TTabSheet",
                   "TTabPage", "TPage", "TBevel", "TShape"))
        return false;
    if (IsOneOf(name, "TImageList", "TMainMenu", "TPopupMenu", "TMenuItem", "TActionList",
                "TAction", "TTimer", "TIdleTimer", "TDataSource", "TApplicationProperties"))
        return true;
    if (name.size() > 6 && name.substr(name.size() - 6) == "Dialog")
        return true;
    return !object.Find("Width") && !object.Find("Height") && !object.Find("Align");
}

const Value *ControlCaptions::Source(const Object &control) const
{
    const Property *caption = control.Find("Caption");
    if (!caption) {
        const Property *link = control.Find("Action");
        if (!link || link->value.kind != Value::Kind::Identifier)
            return nullptr;
        const Value &name = link->value;
        const Object *action = Action(std::string_view(file.bytes.constData() + name.span.begin,
                                                       size_t(name.span.end - name.span.begin)));
        caption = action ? action->Find("Caption") : nullptr;
    }
    return caption && caption->value.kind == Value::Kind::String ? &caption->value : nullptr;
}

QString ControlCaptions::Text(const Object &control) const
{
    const Value *source = Source(control);
    return source ? file.Text(*source) : QString();
}

const Object *ControlCaptions::Action(std::string_view name) const
{
    if (!indexed) {
        indexed = true;
        auto index = [this](auto &self, const Object &object) -> void {
            if (!object.Name().empty())
                byName.emplace(object.Name(), &object);
            for (const Object &child : object.Children())
                self(self, child);
        };
        index(index, file.Root());
    }
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

std::vector<const Value *> StringEntries(const Object &object, std::string_view property)
{
    std::vector<const Value *> entries;
    if (const Property *list = object.Find(property);
        list && list->value.kind == Value::Kind::List) {
        for (const Value &item : object.Items(list->value)) {
            if (item.kind == Value::Kind::String)
                entries.push_back(&item);
        }
    }
    return entries;
}

const PanelButton PanelButtons[4] = {
    {"OKButton", "pbOK", "&OK"},
    {"CancelButton", "pbCancel", "Cancel"},
    {"CloseButton", "pbClose", "&Close"},
    {"HelpButton", "pbHelp", "&Help"},
};

std::vector<const PanelButton *> ShownPanelButtons(const FormFile &file, const Object &panel)
{
    std::vector<const PanelButton *> shown;
    const Property *set = panel.Find("ShowButtons");
    const std::string_view text = set
        ? std::string_view(file.bytes.constData() + set->value.span.begin,
                           size_t(set->value.span.end - set->value.span.begin))
        : std::string_view();
    for (const PanelButton &button : PanelButtons) {
        if (!set || ContainsWord(text, button.flag))
            shown.push_back(&button);
    }
    return shown;
}

QString PanelButtonName(const Object &panel, const PanelButton &button)
{
    return NameText(panel.Name()) + u'.' + NameText(button.name);
}

QString PanelButtonCaption(const FormFile &file, const Object &panel, const PanelButton &button)
{
    const Property *caption = panel.Find(PanelProperty(button.name, "Caption"));
    if (caption && caption->value.kind == Value::Kind::String)
        return file.Text(caption->value);
    return QString::fromLatin1(button.defaultCaption);
}

namespace {

// `covered`, when given, tells the objects the caption walk told by class
// along with everything they hold, none of them a menu or a menu item.
std::vector<const Object *> AllMenus(const FormFile &file, const std::vector<bool> *covered)
{
    // The objects stand in file order, each followed by what it holds, so one
    // pass over them finds the menus, stepping over what a menu or an item
    // holds, as no menu is looked for there, and over what the walk covered.
    std::vector<const Object *> menus;
    const Object &root = file.Root();
    const Object *const end = &root + 1 + root.descendants;
    for (const Object *object = &root + 1; object < end;) {
        if (covered && (*covered)[size_t(object - &root)]) {
            object += 1 + object->descendants;
            continue;
        }
        // Told by the length of the class name first, kept in the object:
        // most objects of a large form are controls of other lengths.
        const quint8 length = object->classLength;
        if (length != 9 && length != 10 && length != Object::Overflow) {
            ++object;
            continue;
        }
        const std::string_view kind = object->ClassName();
        if (Is(kind, "TMainMenu") || Is(kind, "TPopupMenu")) {
            menus.push_back(object);
            object += 1 + object->descendants;
        } else if (Is(kind, "TMenuItem")) {
            object += 1 + object->descendants;
        } else {
            ++object;
        }
    }
    return menus;
}

// The main menu among the form's menus: the one its Menu property names.
const Object *MainMenuIn(const FormFile &file, const std::vector<const Object *> &menus)
{
    const Property *menu = file.Root().Find("Menu");
    if (!menu || menu->value.kind != Value::Kind::Identifier)
        return nullptr;
    const std::string_view name = ValueText(file, menu->value);
    for (const Object *candidate : menus) {
        if (candidate->ClassName() == "TMainMenu" && candidate->Name() == name)
            return candidate;
    }
    return nullptr;
}

// MenusOf, with the objects the walk covered.
std::vector<const Object *> MenusCovered(const FormFile &file, const Object **main,
                                         const std::vector<bool> *covered)
{
    std::vector<const Object *> menus = AllMenus(file, covered);
    const Object *found = MainMenuIn(file, menus);
    if (found) {
        const auto at = std::find(menus.begin(), menus.end(), found);
        std::rotate(menus.begin(), at, at + 1);
    }
    if (main)
        *main = found;
    return menus;
}

} // namespace

const Object *MainMenuOf(const FormFile &file)
{
    return MainMenuIn(file, AllMenus(file, nullptr));
}

std::vector<const Object *> MenusOf(const FormFile &file, const Object **main)
{
    return MenusCovered(file, main, nullptr);
}

std::vector<const Object *> MenuItemsOf(const FormFile &file, const Object &menu)
{
    std::vector<const Object *> items;
    for (const Object &child : menu.Children()) {
        if (child.ClassName() != "TMenuItem")
            continue;
        const Property *caption = child.Find("Caption");
        if (caption && caption->value.kind == Value::Kind::String
            && file.Text(caption->value) == QLatin1String("-"))
            continue;
        items.push_back(&child);
    }
    return items;
}

QString WhereText(const CaptionRow &row)
{
    QString where;
    switch (row.place) {
    case Place::Form: break;
    case Place::Page:
    case Place::OtherMenu: where = row.path; break;
    case Place::MainMenu: where = QStringLiteral("Main menu"); break;
    case Place::Submenu: where = QStringLiteral("Menu ") + row.path; break;
    }
    QString why;
    switch (row.part) {
    case shortcuts::Part::Competes: break;
    case shortcuts::Part::Hidden: why = QStringLiteral("caption not shown"); break;
    case shortcuts::Part::Inert: why = QStringLiteral("no FocusControl"); break;
    case shortcuts::Part::Literal: why = QStringLiteral("shows & as it is"); break;
    }
    if (why.isEmpty())
        return where;
    return where.isEmpty() ? why : where + QStringLiteral("; ") + why;
}

QString WherePhrase(const CaptionRow &row)
{
    switch (row.place) {
    case Place::Form: break;
    case Place::Page: return QStringLiteral("on page ") + row.path;
    case Place::MainMenu: return QStringLiteral("in the main menu");
    case Place::Submenu: return QStringLiteral("in menu ") + row.path;
    case Place::OtherMenu: return QStringLiteral("in ") + row.path;
    }
    return {};
}

namespace {

char32_t PlainLetterOf(const FormFile &file, const CaptionSite &site, bool &plain);
std::optional<FormError> InvalidCaptionAt(const FormFile &file, const CaptionSite &site);

// Each row's folded letter, found as the walk adds the row, and the first
// caption not valid in the file's encoding; past it no letter is wanted.
struct WalkLetters
{
    std::u32string &letters;
    std::optional<FormError> error;
    Rows rows = Rows::Actionable; // which rows the walk keeps

    // The row's letter, 0 for none or once a caption was found invalid.
    char32_t Of(const FormFile &file, const CaptionSite &site)
    {
        if (error)
            return 0;
        // A plain ASCII caption is valid in any encoding this reads it in,
        // so only the others are checked.
        bool plain;
        const char32_t letter = PlainLetterOf(file, site, plain);
        if (plain)
            return letter;
        error = InvalidCaptionAt(file, site);
        return error ? 0 : shortcuts::Folded(shortcuts::LetterOf(CaptionOf(file, site)));
    }
};

FormWalk WalkOf(const FormFile &file, WalkLetters *letters);

} // namespace

FormWalk Walk(const FormFile &file)
{
    return WalkOf(file, nullptr);
}

namespace {

FormWalk WalkOf(const FormFile &file, WalkLetters *letters)
{
    FormWalk walked;
    std::vector<WalkedRow> &rows = walked.rows;
    shortcuts::Scopes &scopes = walked.scopes;
    std::vector<QString> &paths = walked.paths;
    paths.emplace_back();
    const ControlCaptions captions(file);
    using shortcuts::Part;
    using Id = shortcuts::Scopes::Id;

    // Where the walk is: the scope, and the place and path rows there get.
    struct Within
    {
        Id scope = shortcuts::Scopes::Form;
        Place place = Place::Form;
        qint32 path = 0;
    };
    // A place's path: the one it is within, and one step more.
    auto PathWithin = [&](const Within &outer, const QString &step) {
        paths.push_back(outer.path == 0 ? step : paths[size_t(outer.path)] + Separator + step);
        return qint32(paths.size() - 1);
    };
    // Rows the checks and Autoassign can only pass over: a caption whose "&"
    // is no letter, a label without a target and without a letter, and for a
    // check that tells no missing letter, any row without one. The command
    // line leaves them out (most labels of a large form are such), unless
    // some Caption is set twice, which is told at its row.
    const bool keepEveryRow = !letters || file.captionSetAgain;
    const bool letteredOnly = letters && letters->rows == Rows::Lettered;
    // Most objects of a large form are captioned controls: rows for them all
    // at once, rather than copies as the rows grow. A walk of the rows with a
    // letter alone keeps a sixth of the objects or fewer on the forms measured,
    // and room for every object came to 20 MB of the 188 MB a check of a
    // million labels held: room for a quarter.
    const size_t room = size_t(letteredOnly && !keepEveryRow ? file.objects / 4 : file.objects);
    rows.reserve(room);
    scopes.rows.reserve(room);
    if (letters)
        letters->letters.reserve(room);
    auto Add = [&](const CaptionSite &site, const Within &within, Part part) {
        const char32_t letter = letters ? letters->Of(file, site) : 0;
        if (!keepEveryRow
            && (part == Part::Literal || (letter == 0 && (part == Part::Inert || letteredOnly))))
            return;
        WalkedRow row = WalkedRow::Of(site);
        row.part = part;
        if (walked.runs.empty() || walked.runs.back().path != within.path
            || walked.runs.back().place != within.place)
            walked.runs.push_back({quint32(rows.size()), within.path, within.place});
        scopes.rows.push_back({within.scope, part});
        rows.push_back(row);
        if (letters)
            letters->letters.push_back(letter);
    };
    // What a control's row reads of it, in one pass over its properties; the
    // last of each name counts, as with Find.
    struct ControlReads
    {
        const Property *caption = nullptr;
        const Property *showAccelChar = nullptr;
        const Property *focusControl = nullptr;
        const Property *showCaption = nullptr;
    };
    auto ReadsOf = [](const Object &control) {
        ControlReads reads;
        const std::span<const Property> properties = control.Properties();
        if (properties.empty())
            return reads;
        const char *text = control.Text();
        for (const Property &property : properties) {
            // By first letter and length before the names are compared.
            const char first = char(text[control.NameBegin(property)] | 0x20);
            if (first != 'c' && first != 's' && first != 'f')
                continue;
            const std::string_view name = control.NameOf(property);
            switch (name.size()) {
            case 7:
                if (IsNamed(name, "Caption"))
                    reads.caption = &property;
                break;
            case 11:
                if (IsNamed(name, "ShowCaption"))
                    reads.showCaption = &property;
                break;
            case 12:
                if (IsNamed(name, "FocusControl"))
                    reads.focusControl = &property;
                break;
            case 13:
                if (IsNamed(name, "ShowAccelChar"))
                    reads.showAccelChar = &property;
                break;
            default: break;
            }
        }
        return reads;
    };
    // How a control's caption takes part: a label reaches something only with a
    // target; "&" is a letter only where accelerator characters are shown.
    auto PartOf = [&](const Object &control, const ControlReads &reads) {
        if (IsFalseValue(file, reads.showAccelChar))
            return Part::Literal;
        const std::string_view kind = control.ClassName();
        if ((kind == "TLabel" || kind == "TStaticText") && !reads.focusControl)
            return Part::Inert;
        if (IsFalseValue(file, reads.showCaption))
            return Part::Hidden;
        return Part::Competes;
    };
    auto AddCaptionOf
        = [&](const Object &object, const Property *caption, const Within &within, Part part) {
              CaptionSite site;
              site.object = &object;
              // A caption that is not a string (no tool writes one) reads as empty,
              // and a new caption replaces it. A control without one, linked to an
              // action, shows the action's; a new caption of its own goes on its
              // own, the action is never changed.
              if (caption) {
                  site.value = &caption->value;
                  // As the captions' Source tells it, without looking it up again.
                  if (caption->value.kind == Value::Kind::String)
                      site.text = &caption->value;
              } else {
                  site.text = captions.Source(object);
              }
              Add(site, within, part);
          };
    auto AddCaption = [&](const Object &object, const Within &within, Part part) {
        AddCaptionOf(object, object.Find("Caption"), within, part);
    };
    auto AddEntries = [&](const Object &owner, std::string_view property, const Within &within) {
        for (const Value *entry : StringEntries(owner, property)) {
            CaptionSite site;
            site.object = &owner;
            site.value = site.text = entry;
            Add(site, within, Part::Competes);
        }
    };
    // A button panel's buttons keep their captions as properties of the panel,
    // and show the platform's own when the file stores none.
    auto AddPanelButtons = [&](const Object &panel, const Within &within) {
        for (const PanelButton *button : ShownPanelButtons(file, panel)) {
            CaptionSite site;
            site.object = &panel;
            site.button = button;
            const Property *caption = panel.Find(site.Property());
            if (caption && caption->value.kind == Value::Kind::String) {
                site.value = site.text = &caption->value;
            } else {
                if (caption)
                    site.value = &caption->value;
            }
            Add(site, within, Part::Competes);
        }
    };
    // The objects told by class along with everything they hold, none of
    // them a menu or an item: the look for menus, after the controls, steps
    // over them rather than reading the class of every control again.
    std::vector<bool> covered(size_t(file.objects));
    const Object *const root = &file.Root();
    auto Cover = [&](const Object &object, bool whole) {
        if (whole)
            covered[size_t(&object - root)] = true;
        return whole;
    };
    // And whether they are all the owner holds.
    auto PagesOf = [](const Object &owner, std::string_view pageClass, bool &only) {
        std::vector<const Object *> pages;
        only = true;
        for (const Object &child : owner.Children()) {
            if (child.ClassName() == pageClass)
                pages.push_back(&child);
            else
                only = false;
        }
        return pages;
    };
    // A page's part of the path: its caption as shown, else its name.
    auto PageWithin = [&](const Object &page, const Within &outer, Id pages) {
        QString shown = ShownText(captions.Text(page));
        if (shown.isEmpty())
            shown = NameText(page.Name());
        return Within {scopes.AddPage(pages), Place::Page, PathWithin(outer, shown)};
    };

    // Each tells whether it covered the whole of what it was given.
    std::function<bool(const Object &, const Within &)> VisitControl;
    auto VisitChildren = [&](const Object &container, const Within &within) {
        // In the platform's child order: the non-windowed kinds first, then
        // the rest, each group in file order. Two passes over the links, so
        // no list of them is made.
        // The first pass tells whether there is a second to make: mostly all
        // children are of one kind.
        bool windowed = false, all = true;
        for (const Object &child : container.Children()) {
            if (IsNonWindowed(child))
                all = VisitControl(child, within) && all;
            else
                windowed = true;
        }
        if (!windowed)
            return all;
        for (const Object &child : container.Children()) {
            if (!IsNonWindowed(child))
                all = VisitControl(child, within) && all;
        }
        return all;
    };
    // Pages listed by their captions, then their controls page by page, each
    // page a scope of its own.
    auto VisitPages = [&](const Object &owner, std::string_view pageClass, bool listed,
                          const Within &within) {
        bool all;
        const std::vector<const Object *> pages = PagesOf(owner, pageClass, all);
        if (listed) {
            for (const Object *page : pages)
                AddCaption(*page, within, Part::Competes);
        }
        const Id control = scopes.AddPages(within.scope);
        for (const Object *page : pages)
            all = Cover(*page, VisitChildren(*page, PageWithin(*page, within, control))) && all;
        return all;
    };

    VisitControl = [&](const Object &control, const Within &within) {
        const std::string_view kind = control.ClassName();
        // What the walk does not go into is covered only when there is none.
        const bool leaf = control.descendants == 0;
        if (control.kind == Object::Kind::Inline) {
            // An embedded frame's class is no control's: the look for menus
            // reads it, and steps over what the walk covered inside.
            VisitChildren(control, within);
            return false;
        }
        if (IsOneOf(kind, "TLabel", "TCheckBox", "TRadioButton", "TBitBtn", "TButton",
                    "TStaticText", "TSpeedButton", "TToggleBox")) {
            const ControlReads reads = ReadsOf(control);
            AddCaptionOf(control, reads.caption, within, PartOf(control, reads));
            return Cover(control, leaf);
        }
        if (kind == "TRadioGroup" || kind == "TCheckGroup") {
            AddEntries(control, "Items.Strings", within);
            return Cover(control, leaf);
        }
        if (kind == "TTabSet") {
            AddEntries(control, "Tabs.Strings", within);
            return Cover(control, leaf);
        }
        if (kind == "TTabbedNotebook")
            return Cover(control, VisitPages(control, "TTabPage", true, within));
        if (kind == "TPageControl")
            return Cover(control, VisitPages(control, "TTabSheet", true, within));
        if (kind == "TNotebook")
            return Cover(control, VisitPages(control, "TPage", false, within));
        if (kind == "TButtonPanel") {
            AddPanelButtons(control, within);
            return Cover(control, leaf);
        }
        if (kind == "TGroupBox"
            || IsOneOf(kind, "TPanel", "TScrollBox", "TFlowPanel", "TPairSplitter",
                       "TPairSplitterSide"))
            return Cover(control, VisitChildren(control, within));
        // Any other kind is skipped, and whatever it contains with it. It may
        // be a menu, or hold one.
        return false;
    };

    VisitChildren(file.Root(), {});

    // Menus after the controls. The main menu's top items take the keys no
    // control took, on every page; every submenu, and each level of any other
    // menu, is a set of its own.
    std::function<void(const Object &, const Within &)> VisitItems
        = [&](const Object &menu, const Within &within) {
              for (const Object *item : MenuItemsOf(file, menu)) {
                  AddCaption(*item, within, Part::Competes);
                  if (MenuItemsOf(file, *item).empty())
                      continue;
                  QString shown = ShownText(captions.Text(*item));
                  if (shown.isEmpty())
                      shown = NameText(item->Name());
                  const Place place
                      = within.place == Place::OtherMenu ? Place::OtherMenu : Place::Submenu;
                  VisitItems(*item, {scopes.AddSet(), place, PathWithin(within, shown)});
              }
          };
    const Object *mainMenu = nullptr;
    for (const Object *menu : MenusCovered(file, &mainMenu, &covered)) {
        if (menu == mainMenu)
            VisitItems(*menu, {shortcuts::Scopes::Form, Place::MainMenu, 0});
        else
            VisitItems(*menu,
                       {scopes.AddSet(), Place::OtherMenu, PathWithin({}, NameText(menu->Name()))});
    }
    return walked;
}

} // namespace

static_assert(sizeof(WalkedRow) <= 12);

const FormWalk::Run &FormWalk::PlaceOf(size_t row) const
{
    const auto after = std::upper_bound(runs.begin(), runs.end(), row,
                                        [](size_t row, const Run &run) { return row < run.first; });
    Q_ASSERT(after != runs.begin());
    return *(after - 1);
}

QString CaptionOf(const FormFile &file, const CaptionSite &site)
{
    if (site.text)
        return file.Text(*site.text);
    if (site.button)
        return QString::fromLatin1(site.button->defaultCaption);
    return {};
}

QString NameOf(const CaptionSite &site)
{
    return site.button ? PanelButtonName(*site.object, *site.button)
                       : NameText(site.object->Name());
}

QString TypeOf(const CaptionSite &site)
{
    return site.button ? QStringLiteral("TPanelBitBtn") : NameText(site.object->ClassName());
}

namespace {

// The letter of a caption that is one quoted piece of plain ASCII, found in
// the bytes; `plain` tells whether it was one. The bytes are all looked at in
// one pass that takes many at a time, then the "&" is found.
char32_t PlainLetterOf(const FormFile &file, const CaptionSite &site, bool &plain)
{
    plain = false;
    if (!site.text || file.encoding == Encoding::Named)
        return 0;
    const char *data = file.bytes.constData();
    const qsizetype begin = site.text->span.begin;
    const qsizetype end = site.text->span.end;
    if (end - begin < 2 || data[begin] != '\'' || data[end - 1] != '\'')
        return 0;
    const auto *inner = reinterpret_cast<const uchar *>(data + begin + 1);
    const qsizetype size = end - begin - 2;
    // Eight bytes at a time: captions are short, too short for the compiler's
    // own wide loops. The last eight overlap the ones before when the size is
    // not a multiple of eight; a caption under eight bytes goes byte by byte.
    bool ampersand = false;
    if (size >= 8) {
        quint64 other = 0, amps = 0;
        for (qsizetype at = 0;; at += 8) {
            if (at > size - 8)
                at = size - 8;
            const quint64 word = words::At(inner + at);
            other |= words::NotPlain(word);
            amps |= words::Equal(word, '&');
            if (at == size - 8)
                break;
        }
        if (other)
            return 0;
        ampersand = amps != 0;
    } else {
        for (qsizetype i = 0; i < size; ++i) {
            if (words::NotPlainByte(inner[i]))
                return 0;
            ampersand |= inner[i] == '&';
        }
    }
    plain = true;
    if (!ampersand)
        return 0;
    // The first "&" not doubled, and what follows it.
    for (qsizetype at = 0; at < size; ++at) {
        if (inner[at] != '&')
            continue;
        if (at + 1 == size)
            return 0;
        if (inner[at + 1] != '&')
            return shortcuts::Folded(char32_t(inner[at + 1]));
        ++at;
    }
    return 0;
}

std::optional<FormError> InvalidCaptionAt(const FormFile &file, const CaptionSite &site)
{
    if (!site.text)
        return std::nullopt;
    const Span span = site.text->span;
    if (const auto bad = FirstInvalidByte(file.encoding, file.bytes.constData() + span.begin,
                                          span.end - span.begin))
        return FormError {file.path, file.LocationOf(span.begin + *bad),
                          QStringLiteral("a caption is not valid %1; is the file in another "
                                         "encoding?")
                              .arg(file.encoding.Name())};
    return std::nullopt;
}

} // namespace

char32_t FoldedLetterOf(const FormFile &file, const CaptionSite &site)
{
    // Most captions are one quoted piece of plain ASCII: the letter is found in
    // the bytes. Anything else is decoded first.
    bool plain;
    const char32_t letter = PlainLetterOf(file, site, plain);
    return plain ? letter : shortcuts::Folded(shortcuts::LetterOf(CaptionOf(file, site)));
}

CaptionRow RowOf(const FormFile &file, const FormWalk &walk, size_t index)
{
    const WalkedRow &walked = walk.rows[index];
    CaptionRow row;
    row.site = walked.Site(file);
    row.type = TypeOf(row.site);
    row.name = NameOf(row.site);
    row.caption = CaptionOf(file, row.site);
    // The scopes may have been taken from the walk; then the row's is not known.
    row.scope = walk.scopes.RowAt(index).scope;
    row.part = walked.part;
    const FormWalk::Run &run = walk.PlaceOf(index);
    row.place = run.place;
    row.path = walk.paths[size_t(run.path)];
    return row;
}

FormCaptions WalkForm(const FormFile &file)
{
    FormWalk walk = Walk(file);
    FormCaptions walked;
    walked.rows.reserve(walk.rows.size());
    // One string per class, shared by all its rows.
    std::unordered_map<std::string_view, QString> types;
    for (size_t i = 0; i < walk.rows.size(); ++i) {
        CaptionRow row = RowOf(file, walk, i);
        if (!row.site.button) {
            auto [at, added] = types.try_emplace(row.site.object->ClassName());
            if (added)
                at->second = row.type;
            row.type = at->second;
        }
        walked.rows.push_back(std::move(row));
    }
    walked.scopes = std::move(walk.scopes);
    return walked;
}

std::vector<CaptionRow> WalkCaptions(const FormFile &file)
{
    return WalkForm(file).rows;
}

namespace {

template<class Row>
std::optional<FormError> InvalidCaption(const FormFile &file, const std::vector<Row> &rows)
{
    for (const Row &row : rows) {
        if (auto error = InvalidCaptionAt(file, row.site))
            return error;
    }
    return std::nullopt;
}

} // namespace

std::variant<std::vector<CaptionRow>, FormError> ReadCaptions(const FormFile &file)
{
    std::vector<CaptionRow> rows = WalkCaptions(file);
    if (auto error = InvalidCaption(file, rows))
        return std::move(*error);
    return rows;
}

std::optional<FormError> ReadForm(const QString &path, FormFile &file,
                                  std::vector<CaptionRow> &rows, const Encoding &ansi)
{
    return ReadForm(QFile::encodeName(path), file, rows, ansi);
}

std::optional<FormError> ReadForm(const QByteArray &nativePath, FormFile &file,
                                  std::vector<CaptionRow> &rows, const Encoding &ansi)
{
    FormCaptions captions;
    auto error = ReadForm(nativePath, file, captions, ansi);
    rows = std::move(captions.rows);
    return error;
}

std::optional<FormError> ReadForm(const QString &path, FormFile &file, FormCaptions &captions,
                                  const Encoding &ansi)
{
    return ReadForm(QFile::encodeName(path), file, captions, ansi);
}

std::optional<FormError> ReadForm(const QByteArray &nativePath, FormFile &file,
                                  FormCaptions &captions, const Encoding &ansi, Keep keep)
{
    auto read = Read(nativePath, ansi, keep);
    if (auto *error = std::get_if<FormError>(&read))
        return std::move(*error);
    file = std::get<FormFile>(std::move(read));
    captions = WalkForm(file);
    return InvalidCaption(file, captions.rows);
}

std::optional<FormError> ReadWalk(const QByteArray &nativePath, FormFile &file, FormWalk &walk,
                                  std::u32string &letters, const Encoding &ansi, Keep keep,
                                  Rows rows)
{
    auto read = Read(nativePath, ansi, keep);
    if (auto *error = std::get_if<FormError>(&read))
        return std::move(*error);
    file = std::get<FormFile>(std::move(read));
    letters.clear();
    WalkLetters found {letters, std::nullopt, rows};
    walk = WalkOf(file, &found);
    if (found.error)
        return found.error;
    return std::nullopt;
}

} // namespace formfile
