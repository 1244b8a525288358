// The controls that show data rather than a caption: edits, combo boxes, memos
// and list boxes. A preview shows them read-only with the text a form file
// gives them; none has a shortcut letter.
#pragma once

#include "vcl/classes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

namespace vcl {

class TEdit : public TControlOf<QLineEdit>
{
public:
    explicit TEdit(QWidget *parent);
    QString Text() const { return text(); }
    void SetText(const QString &text) { setText(text); }
};

// Shows its Text in the edit part, with its Items in the list.
class TComboBox : public TControlOf<QComboBox>
{
public:
    explicit TComboBox(QWidget *parent);
    void SetItems(const QStringList &items);
    void SetText(const QString &text);
    QString Text() const { return currentText(); }
};

class TMemo : public TControlOf<QPlainTextEdit>
{
public:
    explicit TMemo(QWidget *parent);
    void SetLines(const QStringList &lines);
};

class TListBox : public TControlOf<QListWidget>
{
public:
    explicit TListBox(QWidget *parent);
    void SetItems(const QStringList &items);
};

} // namespace vcl
