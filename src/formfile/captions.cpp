#include "formfile/captions.h"

#include <QFile>
#include <algorithm>
#include <functional>

namespace formfile {

namespace {

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The children in the platform's child order: the non-windowed kinds first,
// then the rest, each group in file order.
std::vector<const Object *> OrderedChildren(const Object &container)
{
    std::vector<const Object *> ordered;
    ordered.reserve(container.children.size());
    for (const Object &child : container.children) {
        if (IsNonWindowed(child))
            ordered.push_back(&child);
    }
    for (const Object &child : container.children) {
        if (!IsNonWindowed(child))
            ordered.push_back(&child);
    }
    return ordered;
}

} // namespace

QString NameText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool IsNonWindowed(const Object &object)
{
    // An embedded frame is a container of its own, whatever class it names.
    return object.kind != Object::Kind::Inline && IsNonWindowedClass(object.className);
}

bool IsNonWindowedClass(std::string_view className)
{
    return IsOneOf(className,
                   {"TLabel", "TSpeedButton", "TBevel", "TShape", "TImage", "TPaintBox",
                    "TDividerBevel", "TToolButton"});
}

bool IsNonVisual(const Object &object)
{
    const std::string_view name = object.className;
    // The kinds the optimizer knows are controls even when a file gives them no
    // bounds, so the form built from a file lists what the file's walk lists.
    if (object.kind == Object::Kind::Inline
        || IsOneOf(
            name,
            {"TLabel",          "TCheckBox",   "TRadioButton", "TRadioGroup",   "TTabSet",
             "TTabbedNotebook", "TNotebook",   "TBitBtn",      "TButton",       "TGroupBox",
             "TPanel",          "TScrollBox",  "TFlowPanel",   "TPairSplitter", "TPairSplitterSide",
             "TPageControl",    "TCheckGroup", "TStaticText",  "TSpeedButton",  "TToggleBox",
             "TTabSheet",       "TTabPage",    "TPage",        "TBevel",        "TShape"}))
        return false;
    if (IsOneOf(name,
                {"TImageList", "TMainMenu", "TPopupMenu", "TMenuItem", "TActionList", "TAction",
                 "TTimer", "TIdleTimer", "TDataSource", "TApplicationProperties"}))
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
            if (!object.name.empty())
                byName.emplace(object.name, &object);
            for (const Object &child : object.children)
                self(self, child);
        };
        index(index, file.root);
    }
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

std::vector<const Value *> StringEntries(const Object &object, std::string_view property)
{
    std::vector<const Value *> entries;
    if (const Property *list = object.Find(property);
        list && list->value.kind == Value::Kind::List) {
        for (const Value &item : list->value.items) {
            if (item.kind == Value::Kind::String)
                entries.push_back(&item);
        }
    }
    return entries;
}

std::vector<CaptionRow> WalkCaptions(const FormFile &file)
{
    std::vector<CaptionRow> rows;
    const ControlCaptions captions(file);

    auto AddCaption = [&](const Object &object, const char *type, const Object &owner) {
        CaptionRow row;
        row.type = QLatin1String(type);
        row.name = NameText(owner.name);
        row.site.object = &object;
        // A caption that is not a string (no tool writes one) reads as empty,
        // and a new caption replaces it. A control without one, linked to an
        // action, shows the action's; a new caption of its own goes on its
        // own, the action is never changed.
        row.site.text = captions.Source(object);
        if (row.site.text)
            row.caption = file.Text(*row.site.text);
        if (const Property *caption = object.Find("Caption")) {
            row.site.value = &caption->value;
            row.site.offset = caption->value.span.begin;
        } else {
            row.site.offset = object.span.begin;
        }
        rows.push_back(std::move(row));
    };
    auto AddEntries = [&](const Object &owner, std::string_view property, const char *type) {
        for (const Value *entry : StringEntries(owner, property)) {
            CaptionRow row;
            row.type = QLatin1String(type);
            row.name = NameText(owner.name);
            row.site = {&owner, entry, entry, entry->span.begin};
            row.caption = file.Text(*entry);
            rows.push_back(std::move(row));
        }
    };
    auto PagesOf = [](const Object &owner, std::string_view pageClass) {
        std::vector<const Object *> pages;
        for (const Object &child : owner.children) {
            if (child.className == pageClass)
                pages.push_back(&child);
        }
        return pages;
    };

    std::function<void(const Object &)> VisitControl;
    auto VisitChildren = [&](const Object &container) {
        for (const Object *child : OrderedChildren(container))
            VisitControl(*child);
    };
    // Pages listed by their captions under the owner's name, then their
    // controls page by page.
    auto VisitTabbedPages = [&](const Object &owner, std::string_view pageClass, const char *type) {
        const std::vector<const Object *> pages = PagesOf(owner, pageClass);
        for (const Object *page : pages)
            AddCaption(*page, type, owner);
        for (const Object *page : pages)
            VisitChildren(*page);
    };

    VisitControl = [&](const Object &control) {
        const std::string_view kind = control.className;
        if (control.kind == Object::Kind::Inline) {
            VisitChildren(control);
        } else if (kind == "TLabel") {
            AddCaption(control, "TLabel", control);
        } else if (kind == "TCheckBox") {
            AddCaption(control, "TCheckbox", control);
        } else if (kind == "TRadioButton") {
            AddCaption(control, "TRadiobox", control);
        } else if (kind == "TRadioGroup") {
            AddEntries(control, "Items.Strings", "TRadiogroup");
        } else if (kind == "TTabSet") {
            AddEntries(control, "Tabs.Strings", "TTabset");
        } else if (kind == "TTabbedNotebook") {
            VisitTabbedPages(control, "TTabPage", "TTabbednotebook");
        } else if (kind == "TNotebook") {
            for (const Object *page : PagesOf(control, "TPage"))
                VisitChildren(*page);
        } else if (kind == "TBitBtn") {
            AddCaption(control, "TBitBtn", control);
        } else if (kind == "TButton") {
            AddCaption(control, "TButton", control);
        } else if (kind == "TGroupBox"
                   || IsOneOf(kind,
                              {"TPanel", "TScrollBox", "TFlowPanel", "TPairSplitter",
                               "TPairSplitterSide"})) {
            VisitChildren(control);
        } else if (kind == "TPageControl") {
            VisitTabbedPages(control, "TTabSheet", "TTabSheet");
        } else if (kind == "TCheckGroup") {
            AddEntries(control, "Items.Strings", "TCheckGroup");
        } else if (kind == "TStaticText") {
            AddCaption(control, "TStaticText", control);
        } else if (kind == "TSpeedButton") {
            AddCaption(control, "TSpeedButton", control);
        } else if (kind == "TToggleBox") {
            AddCaption(control, "TToggleBox", control);
        }
        // Any other kind is skipped, and whatever it contains with it.
    };

    VisitChildren(file.root);
    return rows;
}

std::variant<std::vector<CaptionRow>, FormError> ReadCaptions(const FormFile &file)
{
    std::vector<CaptionRow> rows = WalkCaptions(file);
    for (const CaptionRow &row : rows) {
        if (!row.site.text)
            continue;
        const Span span = row.site.text->span;
        if (const auto bad = FirstInvalidByte(file.encoding, file.bytes.constData() + span.begin,
                                              span.end - span.begin))
            return FormError {
                file.path, file.LocationOf(span.begin + *bad),
                QStringLiteral("a caption is not valid %1; is the file in another encoding?")
                    .arg(file.encoding.Name())};
    }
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
    auto read = Read(nativePath, ansi);
    if (auto *error = std::get_if<FormError>(&read))
        return std::move(*error);
    file = std::get<FormFile>(std::move(read));
    auto walked = ReadCaptions(file);
    if (auto *error = std::get_if<FormError>(&walked))
        return std::move(*error);
    rows = std::get<std::vector<CaptionRow>>(std::move(walked));
    return std::nullopt;
}

} // namespace formfile
