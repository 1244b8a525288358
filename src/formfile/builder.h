// Builds a form of toolkit controls from a form file's objects: each class the
// toolkit has becomes that control, with its bounds, caption, entries, pages
// and children in file order; any other visual class becomes a stand-in frame,
// so the form keeps its shape; non-visual components are left out.
#pragma once

#include "formfile/formfile.h"
#include "vcl/forms.h"

#include <memory>
#include <unordered_map>

namespace vcl {
class TMenu;
class TMenuItem;
} // namespace vcl

namespace formfile {

// Qt paints a widget's children one level of recursion each, inside the
// recursion of its parent's siblings, so tens of thousands of shown controls
// would overflow the stack. Beyond this many in a form, counted in file order
// with each container before what it holds, controls are not shown, and not
// made either: their rows, marks and saving come from the file.
constexpr int MaxShownControls = 10000;

// The widget made for each of the file's objects that has one: a control, or
// the page of a notebook for a page object.
using BuiltWidgets = std::unordered_map<const Object *, QWidget *>;

struct BuiltForm
{
    BuiltWidgets widgets;
    // The item made for each menu item object.
    std::unordered_map<const Object *, vcl::TMenuItem *> menuItems;
    // For each popup menu, the first control whose PopupMenu names it.
    std::unordered_map<const vcl::TMenu *, QWidget *> popupOwners;
};

// Creates the root object's controls and menus on the form and sizes the form.
// The form takes the root's font.
BuiltForm BuildForm(const FormFile &file, vcl::TForm &form);

// The same in steps, so other windows can be drawn and take keys in between:
// made, it sizes the form and makes its menus; each step then makes one
// control, or finishes one that holds others. The file and the form must
// outlive it. On a form already shown, the controls are shown once all are
// made.
class FormBuilder
{
public:
    FormBuilder(const FormFile &file, vcl::TForm &form);
    ~FormBuilder();
    FormBuilder(const FormBuilder &) = delete;
    FormBuilder &operator=(const FormBuilder &) = delete;

    // Makes the next control; false once there is none left.
    bool Step();
    // Makes what is left and lays the form's children out.
    BuiltForm Finish();
    // Whether the form lays its children out as a table, which it does in
    // the size it has when they are all made.
    bool LaysOutForm() const;

    // What reads the file's properties and makes each control.
    class Builder;

private:
    std::unique_ptr<Builder> builder;
    vcl::TForm &form;
};

// The font an object sets for itself on top of the font it would inherit:
// Font.Name, Font.Height (negative: the characters' height in pixels at 96 dpi;
// positive: the line's), Font.Size in points at 96 dpi, Font.Style; with
// ParentFont = False and no font of its own, the application's. Empty when it
// keeps the inherited font.
std::optional<QFont> OwnFont(const FormFile &file, const Object &object, const QFont &inherited);

} // namespace formfile
