// The checker's settings: a .quellmar.toml found up the folder tree from each
// form (or one named on the command line), with excludes, rule severities, the
// scope of the analysis, the code page of .dfm files, and the controls that
// want no shortcut, which the optimizer's OK records there.
#pragma once

#include "formfile/captions.h"
#include "formfile/findings.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace config {

inline constexpr char FileName[] = ".quellmar.toml";

struct Config
{
    QByteArray path; // the file, as native bytes
    QByteArray folder; // its folder, absolute: paths in it are relative to this
    std::vector<std::string> exclude;
    std::vector<std::pair<QString, findings::Severity>> severities;
    // "pages" or "whole-form"; empty when the config does not say.
    QString scope;
    // The code page of .dfm files without a byte-order mark; empty when unsaid.
    QString encoding;
    // Form path relative to the folder, with "/" between its parts, to the
    // controls (see RowKeys) that want no shortcut, in the config's order.
    std::map<QString, std::vector<QString>> noShortcut;

    // The form's path as the config names it.
    QString KeyOf(const QByteArray &formPath) const;
    const std::vector<QString> *NoShortcutFor(const QByteArray &formPath) const;
    // Whether an exclude pattern leaves the path out, taken relative to the folder.
    bool Excludes(const QByteArray &path) const;
};

// Reads and checks a config. Errors carry toml++'s reason and place, or ours
// for a value of the wrong kind.
std::variant<Config, formfile::FormError> Load(const QByteArray &path);

// The nearest config up the folder tree from each path, each folder's answer
// remembered; or always the one named explicitly.
class Finder
{
public:
    explicit Finder(QByteArray explicitPath = {});
    struct Result
    {
        const Config *config = nullptr; // none found
        const formfile::FormError *error = nullptr; // the nearest config is broken
    };
    // The config that governs a file or folder: the nearest one in the folder
    // holding it or above.
    Result For(const QByteArray &path);
    // Where the config that For(path) would use lies, or a new one beside the
    // path when there is none.
    QByteArray PathFor(const QByteArray &path);

private:
    Result Nearest(const QByteArray &folder);
    QByteArray explicitPath;
    QByteArray here; // the current folder, once asked
    QByteArray absolute; // For's path, made in place
    QByteArray lastFolder; // the folder For asked for last, and its answer
    std::optional<Result> last;
    std::map<QByteArray, Result> byFolder;
    std::vector<std::unique_ptr<Config>> configs;
    std::vector<std::unique_ptr<formfile::FormError>> errors;
};

// The absolute form of a path, lexically: no link is followed.
QByteArray Absolute(const QByteArray &path);

// The name a row has in [no-shortcut]: the control's name, or for one entry of
// a string list (radio group items, tabs) the owner's name and the entry's
// index, "RadioGroup1[2]".
std::vector<QString> RowKeys(const std::vector<formfile::CaptionRow> &rows);

// Which rows the config's [no-shortcut] names for the form.
std::vector<bool> NoShortcutRows(const Config *config, const QByteArray &formPath,
                                 const std::vector<formfile::CaptionRow> &rows);

// The config's text with the form's [no-shortcut] entry set to the controls
// (removed when there are none). Every other line stays as it was; the result
// is proven to read back as meant. On failure, the reason in error.
QByteArray EditNoShortcut(const QByteArray &text, const QString &formKey,
                          const std::vector<QString> &controls, QString &error);

// Records the form's no-shortcut controls in the config that governs it, or in
// a new .quellmar.toml beside it; saved as a form file is. Returns the reason
// on failure; configPath tells which file it was (or would have been).
struct Recorded
{
    bool changed = false;
    QByteArray configPath;
    std::optional<QString> error;
};
Recorded RecordNoShortcut(const QByteArray &formPath, const std::vector<QString> &controls);

} // namespace config
