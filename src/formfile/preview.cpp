#include "formfile/preview.h"

#include "formfile/builder.h"
#include "formfile/writer.h"
#include "shortcut.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>

namespace formfile {

TFilePreview::TFilePreview(FormFile formFile) : file(std::move(formFile))
{
    Walk();
    SetName(QStringLiteral("preview"));
    SetCaption(QFileInfo(file.path).fileName());
    BuildForm(file, *this);
    ArrangeTabOrder();
    ShowError = [this](const QString &message) {
        QMessageBox::warning(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                               : this,
                             QStringLiteral("Quellmar"), message);
    };
}

void TFilePreview::Walk()
{
    FormCaptions walked = WalkForm(file);
    rows = std::move(walked.rows);
    scopes = std::make_shared<const shortcuts::Scopes>(std::move(walked.scopes));
}

void TFilePreview::OpenOptimizer(Ttshortcut &optimizer)
{
    PrepareOptimizer(optimizer);
    optimizer.ShowModal();
    optimizer.AcceptCaptions = nullptr;
}

void TFilePreview::PrepareOptimizer(Ttshortcut &optimizer)
{
    const bool first = dialog != &optimizer;
    dialog = &optimizer;
    optimizer.TargetForm = this;
    optimizer.WalkKinds = Ttshortcut::Kinds::RealForms;
    optimizer.Competition = scopes;
    if (first)
        optimizer.WholeForm = WholeForm;
    optimizer.RowPlaces.clear();
    optimizer.RowPlaces.reserve(rows.size());
    for (const CaptionRow &row : rows)
        optimizer.RowPlaces.push_back(WhereText(row));
    optimizer.AcceptCaptions
        = [this](const std::vector<QString> &captions) { return SaveCaptions(captions); };
    optimizer.ScanForm(false);
}

bool TFilePreview::SaveCaptions(const std::vector<QString> &captions)
{
    // Rows are bound to the file's captions by position: the dialog's table must
    // list the very controls the file's walk does, or nothing is saved.
    bool same = dialog && captions.size() == rows.size();
    for (size_t i = 0; same && i < rows.size(); ++i) {
        same = dialog->textfeld->Cells(2, qint32(i + 1)) == rows[i].type
            && dialog->textfeld->Cells(3, qint32(i + 1)) == rows[i].name;
    }
    if (!same) {
        ShowError(
            QStringLiteral(
                "The captions were not saved to %1:\nthe form's controls do not match the file's.")
                .arg(file.path));
        return false;
    }
    const Rewritten rewritten = Rewrite(file, rows, captions);
    if (rewritten.changed == 0)
        return true;
    std::optional<QString> failure;
    if (!rewritten.error.isEmpty())
        failure = rewritten.error;
    else
        failure = Save(file, rewritten.bytes);
    if (failure) {
        ShowError(
            QStringLiteral("The captions were not saved to %1:\n%2").arg(file.path, *failure));
        return false;
    }
    // The file now holds the new text; rows are found in it anew.
    auto reread = Parse(file.path, rewritten.bytes);
    file = std::get<FormFile>(std::move(reread));
    Walk();
    if (dialog)
        dialog->Competition = scopes;
    return true;
}

void TFilePreview::keyPressEvent(QKeyEvent *event)
{
    // Alt plus a letter belongs to the form's controls; a lone modifier is no key.
    const int key = event->key();
    const bool modifierOnly = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
        || key == Qt::Key_Meta || key == Qt::Key_AltGr;
    if (modifierOnly || (event->modifiers() & Qt::AltModifier) || !dialog) {
        TForm::keyPressEvent(event);
        return;
    }
    event->accept();
    OpenOptimizer(*dialog);
}

} // namespace formfile
