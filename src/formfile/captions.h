// The captions of a form file in the order the optimizer lists them, each with
// its place in the file, so a checker can report it and a writer can change it.
#pragma once

#include "formfile/formfile.h"

#include <QString>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace formfile {

// Where a caption stands: a Caption property, one entry of a string list, or a
// control without a Caption line (the caption is then empty).
struct CaptionSite
{
    const Object *object = nullptr;
    const Value *value = nullptr; // the caption's own value, rewritten on a change; may be null
    const Value *text = nullptr; // the string the caption is read from: its own, or its action's
    qsizetype offset = 0; // where the value (or the object, lacking one) starts
};

struct CaptionRow
{
    QString type;
    QString name;
    QString caption;
    CaptionSite site;
};

// Walks the form as the optimizer walks the form built from it: the kinds by
// exact class name, containers descended, children in the platform's order.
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
