// A form file shown as the form it describes, with the optimizer opened on it.
// OK saves the changed captions into the file; a key opens the optimizer again.
#pragma once

#include "formfile/captions.h"
#include "vcl/forms.h"

#include <functional>
#include <memory>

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

    // Saves the captions if any changed; says why not otherwise. Keeps the
    // file's new text, so the next save builds on it.
    bool SaveCaptions(const std::vector<QString> &captions);

    const FormFile &File() const { return file; }

    // Whether the optimizer first judges the form as one set (--whole-form).
    bool WholeForm = false;

    // How a failed save is told to the user; a message box unless replaced.
    std::function<void(const QString &message)> ShowError;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Walk();
    FormFile file;
    std::vector<CaptionRow> rows;
    std::shared_ptr<const shortcuts::Scopes> scopes;
    Ttshortcut *dialog = nullptr;
};

} // namespace formfile
