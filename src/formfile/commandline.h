// The program's command line: a form file to open in a window, or the headless
// modes that check or fix form files for editors and CI.
#pragma once

#include "formfile/formfile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextStream>

namespace commandline {

struct Options
{
    enum class Mode { Demo, Open, Check, Autoassign, Help, Version, Wrong };
    Mode mode = Mode::Demo;
    bool missing = false;
    // The code page of .dfm files without a byte-order mark.
    formfile::Encoding encoding = formfile::Encoding::Windows1252;
    QList<QByteArray> files; // as given: a file's name is bytes, not always UTF-8
    QString error; // for Wrong
};

// The arguments after the program's name, as the system passed them.
Options Parse(const QList<QByteArray> &arguments);

QString HelpText();
QString VersionText();

// Exit statuses of the headless modes.
constexpr int Clean = 0;
constexpr int Repeated = 1;
constexpr int Unreadable = 2;

// One warning per repeated letter (and a note per missing one if asked), in the
// form compilers use. 0: no repeat anywhere; 1: some; 2: a file could not be read.
// A Caption set twice in one object gets a note at the one that does not count.
int Check(const QList<QByteArray> &files, bool missing, QTextStream &out, QTextStream &err,
          const formfile::Encoding &ansi = formfile::Encoding::Windows1252);

// Autoassign on each file's table, saved as OK saves; one line per changed
// caption. 0: all done; 2: a file could not be read or saved.
int Autoassign(const QList<QByteArray> &files, QTextStream &out, QTextStream &err,
               const formfile::Encoding &ansi = formfile::Encoding::Windows1252);

// A caption as one line of a message: quotes, backslashes and control characters
// escaped as in C.
QString Quoted(const QString &text);

} // namespace commandline
