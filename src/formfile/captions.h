// The captions of a form file in the order the optimizer lists them, each with
// its place in the file, so a checker can report it and a writer can change it.
#pragma once

#include "formfile/formfile.h"
#include "scopes.h"

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace formfile {

struct PanelButton;

// Where a caption stands: a Caption property, one entry of a string list, or a
// control without a Caption line (the caption is then empty).
struct CaptionSite
{
    const Object *object = nullptr;
    const Value *value = nullptr; // the caption's own value, rewritten on a change; may be null
    const Value *text = nullptr; // the string the caption is read from: its own, or its action's
    // For a button panel's button: which one, whose caption is a property of
    // the panel.
    const PanelButton *button = nullptr;

    // Where the caption's value starts, or the object lacking one (a button
    // lacking a string caption: the panel). Told, not kept: a large form has
    // a million rows.
    qsizetype Offset() const
    {
        const Value *at = button ? text : value;
        return at ? at->span.begin : object->begin;
    }

    // The property a caption without a value of its own is written to, and for
    // a button panel's button, the flag that must say the caption is its own.
    std::string_view Property() const;
    std::string_view OwnCaptionFlag() const;
};

// Where a caption is seen.
enum class Place : quint8 {
    Form, // on the form, outside any page
    Page, // on a page: path names the pages, outermost first
    MainMenu, // a top item of the form's main menu
    Submenu, // in a submenu of the main menu: path names the items above it
    OtherMenu, // in any other menu: path starts with the menu's name
};

struct CaptionRow
{
    QString type;
    QString name;
    QString caption;
    CaptionSite site;
    // What the analysis needs: the scope the caption is seen in (of the walk's
    // scope model) and how it takes part.
    shortcuts::Scopes::Id scope = shortcuts::Scopes::Form;
    shortcuts::Part part = shortcuts::Part::Competes;
    Place place = Place::Form;
    QString path; // "Editor › Display", "File › Recent", "PopupMenu1 › Sort"
};

// Where a row is, for people: "" on the form, "Editor › Display" on a page,
// "Main menu", "Menu File › Recent", "PopupMenu1"; with a word on why its letter
// does nothing or is not shown, when that is so.
QString WhereText(const CaptionRow &row);
// The same as a phrase of a message: "on page Editor › Display", "in the main
// menu", "in menu File", "in PopupMenu1"; empty on the form.
QString WherePhrase(const CaptionRow &row);

// A form's captions and which of them compete with which.
struct FormCaptions
{
    std::vector<CaptionRow> rows;
    shortcuts::Scopes scopes; // one row per caption row, in order
};

// A caption row as the walk finds it, nothing decoded: its place in the file
// and its part. Its scope is the walk's scopes' row of the same index, and
// where it is seen the walk's run of rows it is in (FormWalk::PlaceOf). A
// large form has a million of these, so the site is kept in the places of an
// object and a value and what that value is to the row.
struct WalkedRow
{
    quint32 object = 0; // in the file's table of objects
    // 0 for none; else 1 + twice the index of a property (whose value it is)
    // or, plus one, of a list's entry.
    quint32 value = 0;
    // The value is the row's own and its text (a string), its own and no text,
    // or the text it shows from elsewhere (an action's) with none of its own.
    enum class Holds : quint8 { OwnText, OwnValue, OtherText };
    Holds holds = Holds::OwnText;
    quint8 button = 0; // for a button panel's button, 1 + its index in PanelButtons
    shortcuts::Part part = shortcuts::Part::Competes;

    // A site of the file whose value and text are not two different values.
    static WalkedRow Of(const CaptionSite &site);
    CaptionSite Site(const FormFile &file) const;
};

struct FormWalk
{
    std::vector<WalkedRow> rows;
    std::vector<QString> paths; // each place's path once; [0] is the form's, empty
    shortcuts::Scopes scopes; // one row per walked row, in order
    // Where rows are seen, for each run of rows seen in one place: from its
    // first row on, up to the next run's.
    struct Run
    {
        quint32 first = 0;
        qint32 path = 0; // in paths
        Place place = Place::Form;
    };
    std::vector<Run> runs;

    // The run a row is in.
    const Run &PlaceOf(size_t row) const;
};

// Walks the form as the optimizer walks the form built from it: the kinds by
// exact class name, containers descended, children in the platform's order;
// then the main menu's items and every other menu's, depth first.
FormWalk Walk(const FormFile &file);
// The same rows with their texts, as the table shows them.
FormCaptions WalkForm(const FormFile &file);
CaptionRow RowOf(const FormFile &file, const FormWalk &walk, size_t row);
// A row's caption (a button panel's button's default one when the file has
// none), name and type, as CaptionRow holds them.
QString CaptionOf(const FormFile &file, const CaptionSite &site);
QString NameOf(const CaptionSite &site);
QString TypeOf(const CaptionSite &site);
// The caption's letter, folded, as shortcuts::Letters gives it.
char32_t FoldedLetterOf(const FormFile &file, const CaptionSite &site);
std::vector<CaptionRow> WalkCaptions(const FormFile &file);

// The walk, refused if a caption's bytes are not valid in the file's encoding:
// such a caption could not be shown, nor written back, as it stands. Strings
// that are not captions are never decoded, so they may hold anything.
std::variant<std::vector<CaptionRow>, FormError> ReadCaptions(const FormFile &file);

// Reads a file and its captions, or says why it cannot; ansi as for Read.
std::optional<FormError> ReadForm(const QByteArray &nativePath, FormFile &file,
                                  std::vector<CaptionRow> &rows,
                                  const Encoding &ansi = Encoding::Windows1252);
std::optional<FormError> ReadForm(const QString &path, FormFile &file,
                                  std::vector<CaptionRow> &rows,
                                  const Encoding &ansi = Encoding::Windows1252);
std::optional<FormError> ReadForm(const QByteArray &nativePath, FormFile &file,
                                  FormCaptions &captions,
                                  const Encoding &ansi = Encoding::Windows1252,
                                  Keep keep = Keep::All);
std::optional<FormError> ReadForm(const QString &path, FormFile &file, FormCaptions &captions,
                                  const Encoding &ansi = Encoding::Windows1252);
// Which rows the command line's walk keeps: those a check or Autoassign can
// act on, or only those with a letter, for a check that tells no caption
// without one (such a row gives no other finding).
enum class Rows { Actionable, Lettered };

// Reads a file and walks it, nothing decoded but what the walk must; `letters`
// gets each row's folded letter (FoldedLetterOf), found in the same look at
// its caption as the check that the caption is valid. Rows no check and no
// Autoassign can act on (a caption whose "&" is no letter, a label without a
// target or a letter) are left out, as the command line needs; with
// Rows::Lettered, so is every row without a letter.
std::optional<FormError> ReadWalk(const QByteArray &nativePath, FormFile &file, FormWalk &walk,
                                  std::u32string &letters,
                                  const Encoding &ansi = Encoding::Windows1252,
                                  Keep keep = Keep::All, Rows rows = Rows::Actionable);

// The button panel's buttons in the order they are listed, with the names the
// file gives their properties and the captions they show by default.
struct PanelButton
{
    std::string_view name; // "OKButton"
    std::string_view flag; // "pbOK", as ShowButtons names it
    const char *defaultCaption;
};
extern const PanelButton PanelButtons[4];

inline CaptionSite WalkedRow::Site(const FormFile &file) const
{
    CaptionSite site;
    site.object = &file.Root() + object;
    const Value *at = nullptr;
    if (value != 0) {
        const Tables &tables = site.object->TablesOf();
        at = value % 2 == 0 ? &tables.entries[(value - 2) / 2]
                            : &tables.properties[(value - 1) / 2].value;
    }
    site.value = holds == Holds::OtherText ? nullptr : at;
    site.text = holds == Holds::OwnValue ? nullptr : at;
    site.button = button ? &PanelButtons[button - 1] : nullptr;
    return site;
}
// Inline: the walk makes one for every row of a large form.
inline WalkedRow WalkedRow::Of(const CaptionSite &site)
{
    Q_ASSERT(site.object && (!site.value || !site.text || site.value == site.text));
    WalkedRow row;
    row.object = site.object->index;
    const Value *value = site.value ? site.value : site.text;
    if (site.value == site.text)
        row.holds = Holds::OwnText;
    else
        row.holds = site.value ? Holds::OwnValue : Holds::OtherText;
    if (value) {
        const Tables &tables = site.object->TablesOf();
        if (value >= tables.entries && value < tables.entries + tables.entryCount) {
            row.value = 2 + 2 * quint32(value - tables.entries);
        } else {
            const auto *property = reinterpret_cast<const Property *>(
                reinterpret_cast<const char *>(value) - offsetof(Property, value));
            row.value = 1 + 2 * quint32(property - tables.properties);
        }
    }
    row.button = site.button ? quint8(site.button - PanelButtons + 1) : 0;
    return row;
}
// Which of them a button panel shows, by ShowButtons (all four by default).
std::vector<const PanelButton *> ShownPanelButtons(const FormFile &file, const Object &panel);
// A button's name as the table shows it: "ButtonPanel1.OKButton".
QString PanelButtonName(const Object &panel, const PanelButton &button);
// The caption a button shows: the panel's "OKButton.Caption", else its default.
QString PanelButtonCaption(const FormFile &file, const Object &panel, const PanelButton &button);

// The menus of a form in the order they are listed: the form's main menu (the
// one its Menu property names), then every other one in file order; `main`,
// when given, is set to the main menu or null. One pass over the tree.
std::vector<const Object *> MenusOf(const FormFile &file, const Object **main = nullptr);
// The form's main menu, if its Menu property names one of the file.
const Object *MainMenuOf(const FormFile &file);
// A menu's or item's items, separators left out.
std::vector<const Object *> MenuItemsOf(const FormFile &file, const Object &menu);

// Classes drawn by their parent on the original platform: they come first in
// their container's child order. An embedded frame never is one.
bool IsNonWindowedClass(std::string_view className);
bool IsNonWindowed(const Object &object);

// The caption a control shows: its own Caption, else the caption of the action
// it is linked to (an action of the same file), else none.
class ControlCaptions
{
public:
    explicit ControlCaptions(const FormFile &file) : file(file) {}
    QString Text(const Object &control) const;
    // The string value the caption comes from; null for none.
    const Value *Source(const Object &control) const;

private:
    const Object *Action(std::string_view name) const;
    const FormFile &file;
    // Every object by name, made when a linked control is first met.
    mutable std::unordered_map<std::string_view, const Object *> byName;
    mutable bool indexed = false;
};

// The string entries of a string list property such as "Items.Strings".
std::vector<const Value *> StringEntries(const Object &object, std::string_view property);

// Components with no place on screen (menus, actions, image lists, dialogs,
// timers, data sources, and anything with neither bounds nor alignment).
bool IsNonVisual(const Object &object);

// A name or class as written in the file.
QString NameText(std::string_view text);

} // namespace formfile
