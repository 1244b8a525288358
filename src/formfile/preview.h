// A form file shown as the form it describes, with the optimizer opened on it
// beside it. Choosing a row in the optimizer shows its control: the pages that
// hold it are turned to, and a frame is drawn around it. OK saves the changed
// captions into the file; a key opens the optimizer again, Ctrl+O another file,
// Escape closes.
#pragma once

#include "formfile/builder.h"
#include "formfile/captions.h"
#include "vcl/forms.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class QLabel;
class QTimer;
class Ttshortcut;

namespace vcl {
class TControl;
class TMenu;
class TMenuItem;
class TStrings;
} // namespace vcl

namespace formfile {

class THighlight;

class TFilePreview : public vcl::TForm
{
public:
    // When the form's controls are made: at once, or in steps once the
    // optimizer beside the form has been drawn, so that the user who opens a
    // file waits for the optimizer alone and the form fills in while the
    // optimizer already takes keys. Anything that needs the controls sooner
    // (a chosen row, a save) has the rest made then.
    enum class ControlsMade { AtOnce, OnceOptimizerDrawn };
    explicit TFilePreview(FormFile file, ControlsMade made = ControlsMade::AtOnce);
    // With the file's captions as WalkForm found them, so it is not walked
    // again. Their rows point into the file's objects, which stay where they
    // are when the file is moved.
    TFilePreview(FormFile file, FormCaptions walked, ControlsMade made);
    ~TFilePreview() override;

    // Sets the dialog on this form and shows it modally beside it, as the demo
    // form's speed button does.
    void OpenOptimizer(Ttshortcut &dialog);
    // All of that but the showing: the dialog's table filled for this form.
    void PrepareOptimizer(Ttshortcut &dialog);

    // Saves the captions if any changed; says why not otherwise, and tries
    // again as often as the user asks. Keeps the file's new text, so the next
    // save builds on it.
    bool SaveCaptions(const std::vector<QString> &captions);

    const FormFile &File() const { return file; }

    // Replaces the form shown with the one a file describes.
    void Load(FormFile file);
    // Whether controls remain to be made.
    bool Building() const { return building != nullptr; }

    // Shows the control of a data row (from 1): turns the pages that hold it
    // to the front and frames it; for a menu item, opens the menus down to it
    // and highlights it. Any other number takes the frame away and closes the
    // menus. While the controls are being made in steps, the optimizer's
    // cursor row is shown once they are all made.
    void ShowRow(qint32 row);
    // The control the frame is around, or null.
    QWidget *Highlighted() const;
    // The frame itself, in the form's coordinates; shown or not.
    const QWidget *HighlightFrame() const;

    // The line below the form: which keys do what, or what was saved last.
    QString StatusText() const;

    // Where the dialog goes: beside the form, never over it, as far as the
    // screen allows; the form moves aside when only that makes room.
    void PlaceBeside(QWidget &dialog);

    // Whether the optimizer first judges the form as one set (--whole-form).
    bool WholeForm = false;

    // The code page a .dfm without a byte-order mark that Ctrl+O opens is read
    // in, as the command line and the file's config say; unset, the one this
    // form was read in.
    std::function<Encoding(const QByteArray &nativePath)> AnsiFor;

    // How a failed save is told to the user: a message box unless replaced.
    // Where trying again may help, it offers Retry and Cancel and returns
    // whether Retry was chosen; otherwise it only tells.
    std::function<bool(const QString &message, bool canRetry)> ShowError;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Everything but the controls, which are made at once unless deferred.
    void Begin(FormFile file, bool deferControls, std::optional<FormCaptions> walked = {});
    void StartSteps();
    void BuildSome();
    void FinishBuilding();
    void MapRows(const BuiltForm &form);
    TFilePreview(FormFile file, std::optional<FormCaptions> walked, ControlsMade made);
    void OpenFile();
    void PlaceStatusLine();
    void ShowStatus(const QString &text);
    // A note on the status line until the next row is chosen; empty, the
    // line says again what it said before the note.
    void ShowNote(const QString &note);
    void CloseMenus();
    void Walk();
    // The config's [no-shortcut] rows start marked "x"; OK records the rows
    // that are "x" then, and drops those that are no longer.
    void MarkNoShortcutRows(Ttshortcut &dialog);
    bool RecordNoShortcutRows();

    FormFile file;
    std::vector<CaptionRow> rows;
    std::shared_ptr<const shortcuts::Scopes> scopes;
    // The widget each row's control has, by row: rows are found again after a
    // save, in the same order, while the widgets stay.
    std::vector<QWidget *> rowWidgets;
    // Each row's place among its control's entries (tabs, group buttons).
    std::vector<int> rowEntries;
    // Where OK writes each row's caption on the form: the control's own
    // caption, or an entry of a list (tabs, pages, group buttons); neither for
    // a row whose control has no widget, or a menu item.
    struct CaptionTarget
    {
        vcl::TControl *control = nullptr;
        vcl::TStrings *entries = nullptr;
        int index = 0;
    };
    std::vector<CaptionTarget> rowTargets;
    void WriteCaptions(qint32 count, const std::function<QString(qint32 row)> &caption);
    // The status line's text before it told why a chosen row has no frame,
    // while it tells that.
    std::optional<QString> statusBeforeNote;
    // The menu item of each row that is one, else null.
    std::vector<vcl::TMenuItem *> rowItems;
    std::unordered_map<const vcl::TMenu *, QWidget *> popupOwners;
    vcl::TMenu *menuShown = nullptr;
    qint32 menuRow = 0; // the row menuShown is open for
    // The row whose menus were closed when the program lost the screen's
    // attention, to open again when it has it back.
    qint32 menuRowAway = 0;
    Ttshortcut *dialog = nullptr;
    QLabel *statusText = nullptr;
    THighlight *highlight = nullptr;
    bool optimizerSized = false;
    // The controls still to be made, while they are made in steps; after the
    // file, which it reads.
    std::unique_ptr<FormBuilder> building;
    QTimer *steps = nullptr;
    bool painted = false;
    // The cursor's row is shown once there are controls to show it on.
    bool showCursorRow = false;
};

// What the status line says after a save.
QString SavedText(int changed, const QString &fileName);

// The window title for a form: its own caption and the file's name.
QString PreviewTitle(const FormFile &file);

} // namespace formfile
