// The program's command line: a form file to open in a window, or the headless
// modes that check or fix form files for editors and CI.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace commandline {

// What competes with what: captions seen together (pages of one page control
// and menu levels apart), or the whole form as one set.
enum class Scope { Pages, WholeForm };

struct Options
{
    enum class Mode { Demo, Open, Check, Autoassign, Help, Version, Wrong };
    Mode mode = Mode::Demo;
    bool missing = false;
    Scope scope = Scope::Pages;
    QStringList files;
    QString error; // for Wrong
};

// The arguments after the program's name.
Options Parse(const QStringList &arguments);

QString HelpText();
QString VersionText();

// Exit statuses of the headless modes.
constexpr int Clean = 0;
constexpr int Repeated = 1;
constexpr int Unreadable = 2;

// One warning per repeated letter, per letter that does nothing and per letter
// of a caption not shown (and a note per missing one if asked), in the form
// compilers use. 0: no warning anywhere; 1: some; 2: a file could not be read.
int Check(const QStringList &files, bool missing, QTextStream &out, QTextStream &err,
          Scope scope = Scope::Pages);

// Autoassign on each file's table, saved as OK saves; one line per changed
// caption. 0: all done; 1: a caption found no free letter; 2: a file could not
// be read or saved.
int Autoassign(const QStringList &files, QTextStream &out, QTextStream &err,
               Scope scope = Scope::Pages);

// A caption as one line of a message: quotes, backslashes and control characters
// escaped as in C.
QString Quoted(const QString &text);

} // namespace commandline
