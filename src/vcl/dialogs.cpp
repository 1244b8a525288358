#include "vcl/dialogs.h"
#include "vcl/classes.h"
#include "vcl/controls.h"

#include <QDialog>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace vcl {

namespace {
InputBoxAnswerer answerer;

// The input box's field. It knows while an undo or redo is putting back an
// earlier text, which is the user's own and is left exactly as it was.
class InputField : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    bool Restoring() const { return restoring; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
            Restore([&] { QLineEdit::keyPressEvent(event); });
        else
            QLineEdit::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu *menu = createStandardContextMenu();
        for (QAction *action : menu->actions()) {
            // Qt names these entries only in later versions; their text is its own.
            const QString name = action->objectName();
            const QString text = action->text().section(u'\t', 0, 0);
            const bool undo = name == QStringLiteral("edit-undo") || text == QLineEdit::tr("&Undo");
            if (!undo && name != QStringLiteral("edit-redo") && text != QLineEdit::tr("&Redo"))
                continue;
            action->disconnect(this);
            connect(action, &QAction::triggered, this,
                    [this, undo] { Restore([&] { undo ? this->undo() : redo(); }); });
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    void Restore(const std::function<void()> &change)
    {
        const bool was = restoring;
        restoring = true;
        change();
        restoring = was;
    }
    bool restoring = false;
};
} // namespace

void SetInputBoxAnswerer(InputBoxAnswerer newAnswerer)
{
    answerer = std::move(newAnswerer);
}

QString InputBox(const QString &caption, const QString &prompt, const QString &defaultText)
{
    if (answerer)
        return answerer(caption, prompt, defaultText).value_or(defaultText);

    QDialog box;
    box.setObjectName(QStringLiteral("InputBox"));
    box.setWindowTitle(caption);
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                       | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    box.setFont(MakeFont(QStringLiteral("MS Sans Serif"), -11, true));

    const QFontMetrics metrics(box.font());
    const int width = 280;
    const int margin = 8;
    const int lineHeight = metrics.height();
    const int editHeight = lineHeight + 10;
    const int buttonWidth = 75;
    const int buttonHeight = qMax(25, lineHeight + 12);

    auto *label = new QLabel(prompt, &box);
    label->setGeometry(margin, margin, width - 2 * margin, lineHeight);

    auto *edit = new InputField(defaultText, &box);
    edit->setObjectName(QStringLiteral("InputBoxEdit"));
    // A default text longer than the limit keeps every character.
    edit->setMaxLength(qMax(InputBoxMaxLength, int(defaultText.size())));
    edit->setText(defaultText);
    edit->setGeometry(margin, margin + lineHeight + 4, width - 2 * margin, editHeight);
    edit->selectAll();
    label->setBuddy(edit);
    // The field's limit counts UTF-16 units and would cut a character typed or
    // pasted at the limit in half; such a half is taken back out. What an undo or
    // redo brings back was there before and stays, lone surrogates included.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        if (edit->Restoring())
            return;
        const int cursor = edit->cursorPosition();
        const bool cutInHalf = text.size() == edit->maxLength() && cursor > 0
            && text[cursor - 1].isHighSurrogate()
            && (cursor == text.size() || !text[cursor].isLowSurrogate());
        if (cutInHalf) {
            edit->setText(QString(text).remove(cursor - 1, 1));
            edit->setCursorPosition(cursor - 1);
        }
    });

    const int buttonTop = edit->geometry().bottom() + 1 + 2 * margin;
    const int gap = 8;
    const int buttonsLeft = (width - 2 * buttonWidth - gap) / 2;
    auto *ok = new QPushButton(QStringLiteral("OK"), &box);
    ok->setObjectName(QStringLiteral("InputBoxOK"));
    ok->setGeometry(buttonsLeft, buttonTop, buttonWidth, buttonHeight);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    auto *cancel = new QPushButton(QStringLiteral("Abbruch"), &box);
    cancel->setObjectName(QStringLiteral("InputBoxCancel"));
    cancel->setGeometry(buttonsLeft + buttonWidth + gap, buttonTop, buttonWidth, buttonHeight);
    QObject::connect(cancel, &QPushButton::clicked, &box, &QDialog::reject);

    box.setFixedSize(width, buttonTop + buttonHeight + margin);
    CenterOnScreen(&box);
    edit->setFocus();
    return box.exec() == QDialog::Accepted ? edit->text() : defaultText;
}

} // namespace vcl
