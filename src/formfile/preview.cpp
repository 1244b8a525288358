#include "formfile/preview.h"

#include "formfile/builder.h"
#include "formfile/config.h"
#include "formfile/writer.h"
#include "shortcut.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>

namespace formfile {

TFilePreview::TFilePreview(FormFile formFile) : file(std::move(formFile))
{
    Walk();
    SetName(QStringLiteral("preview"));
    SetCaption(QFileInfo(file.path).fileName());
    BuildForm(file, *this);
    ArrangeTabOrder();
    ShowError = [this](const QString &message, bool canRetry) {
        QWidget *parent
            = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
        if (!canRetry) {
            QMessageBox::warning(parent, QStringLiteral("Quellmar"), message);
            return false;
        }
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Quellmar"), message,
                        QMessageBox::Retry | QMessageBox::Cancel, parent);
        box.setInformativeText(QStringLiteral(
            "Retry saves again. Cancel goes back to the optimizer, with your changes."));
        box.setDefaultButton(QMessageBox::Retry);
        return box.exec() == QMessageBox::Retry;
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
    MarkNoShortcutRows(optimizer);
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
                .arg(file.path),
            false);
        return false;
    }
    const Rewritten rewritten = Rewrite(file, rows, captions);
    if (rewritten.changed == 0)
        return RecordNoShortcutRows();
    if (!rewritten.error.isEmpty()) {
        ShowError(QStringLiteral("The captions were not saved to %1:\n%2")
                      .arg(file.path, rewritten.error),
                  false);
        return false;
    }
    // What keeps a save from happening may be mended meanwhile (a file made
    // writable again), so the user may try as often as they like.
    while (const std::optional<QString> failure = Save(file, rewritten.bytes)) {
        if (!ShowError(
                QStringLiteral("The captions were not saved to %1:\n%2").arg(file.path, *failure),
                true))
            return false;
    }
    // The file now holds the new text; rows are found in it anew.
    auto reread = Parse(file.path, rewritten.bytes, file.encoding);
    const QByteArray nativePath = file.nativePath;
    file = std::get<FormFile>(std::move(reread));
    file.nativePath = nativePath;
    Walk();
    if (dialog)
        dialog->Competition = scopes;
    return RecordNoShortcutRows();
}

void TFilePreview::MarkNoShortcutRows(Ttshortcut &optimizer)
{
    config::Finder finder;
    const config::Finder::Result governing = finder.For(file.nativePath);
    if (governing.error) {
        ShowStatus(QStringLiteral("The config cannot be read: %1").arg(governing.error->Text()));
        return;
    }
    if (governing.config)
        optimizer.SetNoShortcutMarks(
            config::NoShortcutRows(governing.config, file.nativePath, rows));
}

bool TFilePreview::RecordNoShortcutRows()
{
    if (!dialog)
        return true;
    const std::vector<bool> marked = dialog->NoShortcutMarks();
    const std::vector<QString> keys = config::RowKeys(rows);
    std::vector<QString> controls;
    for (size_t i = 0; i < marked.size() && i < keys.size(); ++i) {
        if (marked[i] && std::find(controls.begin(), controls.end(), keys[i]) == controls.end())
            controls.push_back(keys[i]);
    }
    const config::Recorded recorded = config::RecordNoShortcut(file.nativePath, controls);
    const QString where = QFile::decodeName(recorded.configPath);
    if (recorded.error) {
        ShowError(QStringLiteral("The controls that want no shortcut were not recorded in %1:\n%2")
                      .arg(where, *recorded.error),
                  false);
        return false;
    }
    if (recorded.changed)
        ShowStatus(
            controls.empty()
                ? QStringLiteral("No control of this form is listed under [no-shortcut] "
                                 "in %1 any more.")
                      .arg(where)
                : QStringLiteral("No shortcut recorded in %1 for %2.")
                      .arg(
                          where,
                          QStringList(controls.begin(), controls.end()).join(QLatin1String(", "))));
    return true;
}

QString TFilePreview::StatusText() const
{
    return status ? status->text() : QString();
}

void TFilePreview::ShowStatus(const QString &text)
{
    if (!status) {
        // A line of its own below the form's controls.
        status = new QLabel(this);
        status->setObjectName(QStringLiteral("status"));
        status->setAccessibleName(QStringLiteral("Status"));
        status->setFrameShape(QFrame::StyledPanel);
        const int height = status->sizeHint().height();
        status->setGeometry(0, this->height(), width(), height);
        resize(width(), this->height() + height);
    }
    status->setText(text);
    status->show();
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
