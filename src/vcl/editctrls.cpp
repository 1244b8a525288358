#include "vcl/editctrls.h"

namespace vcl {

TEdit::TEdit(QWidget *parent) : TControlOf(parent, Windowing::Windowed)
{
    setReadOnly(true);
}

TComboBox::TComboBox(QWidget *parent) : TControlOf(parent, Windowing::Windowed)
{
    // Editable so that any Text shows, even one that is no entry; read-only, so
    // nothing typed changes what the file says.
    setEditable(true);
    lineEdit()->setReadOnly(true);
    setInsertPolicy(QComboBox::NoInsert);
}

void TComboBox::SetItems(const QStringList &items)
{
    const QString text = currentText();
    clear();
    addItems(items);
    SetText(text);
}

void TComboBox::SetText(const QString &text)
{
    const int index = findText(text, Qt::MatchExactly);
    if (index >= 0)
        setCurrentIndex(index);
    setEditText(text);
}

TMemo::TMemo(QWidget *parent) : TControlOf(parent, Windowing::Windowed)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TMemo::SetLines(const QStringList &lines)
{
    setPlainText(lines.join(u'\n'));
}

TListBox::TListBox(QWidget *parent) : TControlOf(parent, Windowing::Windowed) {}

void TListBox::SetItems(const QStringList &items)
{
    clear();
    addItems(items);
}

} // namespace vcl
