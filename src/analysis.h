// Shortcut analysis over plain lists of captions: each caption's letter, the
// marks of repeated and missing letters, and the automatic choice of free
// letters. The dialog and the command-line checker share it, so both always
// reach the same verdict. Which rows compete with which is the scope model's
// answer (scopes.h); without one, every row competes with every other.
#pragma once

#include "scopes.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace shortcuts {

// Captions hold at most this many characters.
constexpr int CaptionCapacity = 255;

// Letters compare by Unicode case folding: "A" and "a", "Ä" and "ä", "Д" and
// "д" are one key.
char32_t Folded(char32_t c);
// How a folded letter is shown in a message: upper case.
QString LetterText(char32_t letter);

// The character right after the first single "&" ("&&" is a literal
// ampersand), a surrogate pair taken whole, not folded; NUL when there is none
// or that "&" ends the caption.
char32_t LetterOf(const QString &caption);
// Where that "&" stands, or -1.
qsizetype MarkingAmpersand(const QString &caption);

// The caption without its marking ampersands: every single "&" goes, each
// "&&" stays, so "Save && &load" becomes "Save && load".
QString WithoutMarks(const QString &caption);

// One folded letter (NUL for none) per caption, in order.
std::u32string Letters(const std::vector<QString> &captions);

struct Mark
{
    enum class Kind { None, NoShortcut, Missing, Repeat };
    Kind kind = Kind::None;
    qint32 source = 0; // for Repeat: the 1-based row whose letter this one repeats
};

// The marks of rows 1 to letters.size(). A row is marked with the nearest
// earlier row it competes with that has its letter, when that row is a source.
// A row with noShortcut set wants no letter and is never a source; if its
// letter repeats an earlier source, the repeat mark replaces its wish and it
// becomes a source itself. Only rows that could have a letter that takes a key
// are ever missing one. A Literal row's letter is none, whatever its caption.
std::vector<Mark> Marks(const std::u32string &letters, const std::vector<bool> &noShortcut,
                        const Scopes &scopes = {});

// Text of a mark as the mark column shows it: "", "x", "?" or "=n".
QString MarkText(const Mark &mark);

struct Assignment
{
    qint32 row = 0; // 1-based
    QString caption;
};

// Serves the rows without a letter top to bottom: each takes the leftmost digit
// or letter A to Z of its caption that no row it competes with holds yet, or,
// when none is free, the leftmost free letter of a script with case (accented
// Latin, Greek, Cyrillic...), marked with an "&" inserted before it. Rows that
// want no letter, and rows whose letter would not be shown or would reach
// nothing, are left alone. A row that gets no letter is not in the result.
std::vector<Assignment> AutoAssign(const std::vector<QString> &captions,
                                   const std::vector<bool> &noShortcut, const Scopes &scopes = {});
// The same from the rows' folded letters, each caption asked for only when its
// row is served.
std::vector<Assignment> AutoAssign(const std::u32string &letters,
                                   const std::function<QString(size_t)> &captionOf,
                                   const std::vector<bool> &noShortcut, const Scopes &scopes = {});

// What a checker reports of a form's captions.
struct Finding
{
    enum class Kind {
        RepeatedLetter, // the letter of a nearer earlier row it competes with
        MissingLetter, // no letter, where one could take a key
        LabelWithoutTarget, // a letter that reaches nothing
        HiddenLetter, // a letter on a caption that is not shown, which still takes the key
    };
    Kind kind = Kind::RepeatedLetter;
    qint32 row = 0; // 1-based
    qint32 source = 0; // for RepeatedLetter: the row repeated, 1-based
    char32_t letter = 0; // folded; NUL for MissingLetter
};

// The findings of every row, in row order (a row may have two: a hidden
// caption's letter that also repeats another).
std::vector<Finding> Findings(const std::vector<QString> &captions, const Scopes &scopes = {},
                              const std::vector<bool> &noShortcut = {});
std::vector<Finding> Findings(const std::u32string &letters, const Scopes &scopes = {},
                              const std::vector<bool> &noShortcut = {});

// The finding's stable name: "repeated-letter", "missing-letter",
// "label-without-target", "hidden-letter".
QString RuleName(Finding::Kind kind);

} // namespace shortcuts
