// A form file shown as the form it describes, with the optimizer opened on it.
// OK saves the changed captions into the file; a key opens the optimizer again.
#pragma once

#include "formfile/captions.h"
#include "vcl/forms.h"

#include <functional>
#include <memory>

class QLabel;
class Ttshortcut;

namespace formfile {

class TFilePreview : public vcl::TForm
{
public:
    explicit TFilePreview(FormFile file);

    // Sets the dialog on this form and shows it modally, as the demo form's
    // speed button does.
    void OpenOptimizer(Ttshortcut &dialog);
    // All of that but the showing: the dialog's table filled for this form.
    void PrepareOptimizer(Ttshortcut &dialog);

    // Saves the captions if any changed; says why not otherwise, and tries
    // again as often as the user asks. Keeps the file's new text, so the next
    // save builds on it.
    bool SaveCaptions(const std::vector<QString> &captions);

    const FormFile &File() const { return file; }

    // Whether the optimizer first judges the form as one set (--whole-form).
    bool WholeForm = false;

    // How a failed save is told to the user: a message box unless replaced.
    // Where trying again may help, it offers Retry and Cancel and returns
    // whether Retry was chosen; otherwise it only tells.
    std::function<bool(const QString &message, bool canRetry)> ShowError;

    // The status line under the form: what the last OK recorded besides the
    // captions. Empty until there is something to say.
    QString StatusText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The config's [no-shortcut] rows start marked "x"; OK records the rows
    // that are "x" then, and drops those that are no longer.
    void MarkNoShortcutRows(Ttshortcut &dialog);
    bool RecordNoShortcutRows();
    void ShowStatus(const QString &text);

    void Walk();
    FormFile file;
    QLabel *status = nullptr;
    std::vector<CaptionRow> rows;
    std::shared_ptr<const shortcuts::Scopes> scopes;
    Ttshortcut *dialog = nullptr;
};

} // namespace formfile
