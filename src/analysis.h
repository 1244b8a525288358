// Shortcut analysis over plain lists of captions: each caption's letter, the
// marks of repeated and missing letters, and the automatic choice of free
// letters. The dialog and the command-line checker share it, so both always
// reach the same verdict.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace shortcuts {

// Only the first rows take part in marking and assigning.
constexpr int LetterCapacity = 255;
// Captions hold at most this many characters.
constexpr int CaptionCapacity = 255;

// Only 'a' to 'z' fold; accented and other letters stay as they are.
constexpr char32_t UpperCase(char32_t c)
{
    return (c >= U'a' && c <= U'z') ? c - U'a' + U'A' : c;
}

constexpr bool IsCandidate(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z');
}

// The character right after the first "&", a surrogate pair taken whole, not
// upper-cased; NUL when there is no "&" or the only one ends the caption.
char32_t LetterOf(const QString &caption);

// One upper-cased letter (NUL for none) per caption, in order.
std::u32string Letters(const std::vector<QString> &captions);

struct Mark
{
    enum class Kind { None, NoShortcut, Missing, Repeat };
    Kind kind = Kind::None;
    qint32 source = 0; // for Repeat: the 1-based row whose letter this one repeats
};

// The marks of rows 1 to letters.size(). A row with noShortcut set wants no
// letter and is never a source; if its letter repeats an earlier source, the
// repeat mark replaces its wish and it becomes a source itself.
std::vector<Mark> Marks(const std::u32string &letters, const std::vector<bool> &noShortcut);

// Text of a mark as the mark column shows it: "", "x", "?" or "=n".
QString MarkText(const Mark &mark);

struct Assignment
{
    qint32 row = 0; // 1-based
    QString caption;
};

// Serves the rows without a letter top to bottom: each takes the leftmost
// candidate character of its caption that no row holds yet, marked with an "&"
// inserted before it. Rows that want no letter are left alone.
std::vector<Assignment> AutoAssign(const std::vector<QString> &captions,
                                   const std::vector<bool> &noShortcut);

} // namespace shortcuts
