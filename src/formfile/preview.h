// A form file shown as the form it describes, with the optimizer opened on it.
// OK saves the changed captions into the file; a key opens the optimizer again.
#pragma once

#include "formfile/captions.h"
#include "vcl/forms.h"

#include <functional>

class Ttshortcut;

namespace formfile {

class TFilePreview : public vcl::TForm
{
public:
    explicit TFilePreview(FormFile file);

    // Sets the dialog on this form and shows it modally, as the demo form's
    // speed button does.
    void OpenOptimizer(Ttshortcut &dialog);

    // Saves the captions if any changed; says why not otherwise, and tries
    // again as often as the user asks. Keeps the file's new text, so the next
    // save builds on it.
    bool SaveCaptions(const std::vector<QString> &captions);

    const FormFile &File() const { return file; }

    // How a failed save is told to the user: a message box unless replaced.
    // Where trying again may help, it offers Retry and Cancel and returns
    // whether Retry was chosen; otherwise it only tells.
    std::function<bool(const QString &message, bool canRetry)> ShowError;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    FormFile file;
    std::vector<CaptionRow> rows;
    Ttshortcut *dialog = nullptr;
};

} // namespace formfile
