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
#include <unordered_map>
#include <utility>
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
    char32_t letter = 0; // the letter given, folded
};

// The marks of a table kept up to date as rows change, always those Marks()
// gives for the rows as they are: a row's letter or wish can only change the
// marks of later rows with its old or new letter that it competes with and
// that no nearer row hides from it, and of the rows those hand their part as
// a source on to. For each scope (and page control) and letter the rows
// holding it are kept in order, so such rows are found without reading the
// others. Those lists are built when a few rows change for the first time
// after Reset; many rows changed at once are judged by one whole analysis, so
// a table that only ever changes whole (opening, Autoassign, Clear all) never
// pays for them.
class LiveMarks
{
public:
    // Rows in order, in blocks of a few hundred, so that a row comes or goes
    // at a cost that does not grow with the list.
    class RowList
    {
    public:
        void Append(qint32 row); // after every row held
        void Insert(qint32 row);
        void Erase(qint32 row);
        qint32 LastBefore(qint32 row) const; // -1 for none
        qint32 FirstAfter(qint32 row) const; // INT_MAX for none

    private:
        size_t BlockReaching(qint32 row) const;
        std::vector<std::vector<qint32>> blocks;
    };

    // Every row judged anew, as Marks() does; the rows are 0-based here. The
    // scopes are used until the next Reset and must live that long.
    void Reset(std::u32string letters, const std::vector<bool> &noShortcut, const Scopes &scopes);
    // Row row now has this (folded) letter and wish; Update judges it.
    void Change(size_t row, char32_t letter, bool noShortcut);
    // Judges the changed rows and every row they can affect; the rows whose
    // marks changed, in no order, and when asked their marks before.
    std::vector<qint32> Update(std::vector<Mark> *before = nullptr);
    // Rows that held no letter taking a key and now hold one no row they
    // compete with holds, as AutoAssign gives them (its rows from 1), with
    // nothing else changed since the last Update. No other row's mark can
    // change: a row whose nearest earlier row changed would compete with a
    // served row and hold its letter. So each served row is judged alone, as
    // none.
    void Assigned(const std::vector<Assignment> &rows);

    size_t Size() const { return marks.size(); }
    const std::vector<Mark> &Marks() const { return marks; }
    const std::u32string &Letters() const { return letters; }
    // Whether each row wants no letter, as its mark says; after Update, what
    // the rows' cells said when it judged them.
    const std::vector<bool> &WantsNone() const { return wantsNone; }

private:
    using Id = Scopes::Id;
    using List = RowList;
    bool Usable();
    void Build();
    void Insert(qint32 row);
    void Remove(qint32 row);
    List *Find(Id node, bool own, char32_t letter);
    List &Get(Id node, bool own, char32_t letter);
    const List *Own(Id scope, char32_t letter);
    qint32 Nearest(qint32 row);
    void Candidates(qint32 row, char32_t letter, std::vector<qint32> &out);
    void CandidatesIn(Id scope, qint32 row, char32_t letter, qint32 bound,
                      std::vector<qint32> &out);
    bool IsSource(qint32 row) const;
    Mark Judge(qint32 row);
    bool Takes(qint32 row) const;
    Id ScopeOf(qint32 row) const { return scopes->RowAt(size_t(row)).scope; }

    const Scopes *scopes = nullptr;
    std::u32string letters;
    std::vector<Mark> marks;
    // What each row wants as its cell said before the changes being judged.
    std::vector<bool> wantsNone;
    // The rows changed since the last Update, each followed by the letter it
    // held before (NUL for none that takes a key).
    std::vector<qint32> changed;
    // The shape of the scope tree: each node's children, and whether the
    // tree is one the kept lists describe (otherwise every change is judged
    // by a whole analysis).
    std::vector<std::vector<Id>> children;
    bool shapeKnown = false, shapeUsable = false;
    // For each node and letter: the rows of the node's subtree holding it,
    // and for a scope with page controls under it also its own rows.
    std::unordered_map<quint64, List> lists;
    bool built = false;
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
// The same over count captions told by row (from 0), which stay as they are
// while it runs, so a caller need not copy them.
std::vector<Assignment> AutoAssign(size_t count,
                                   const std::function<QString(size_t row)> &captionOf,
                                   const std::vector<bool> &noShortcut, const Scopes &scopes = {});

// The same for a caller that assigns again and again, as the dialog does: the
// captions are read in place, without a copy each, and the tables of the
// letters held are kept from one run to the next.
class AutoAssigner
{
public:
    using CaptionReader = std::function<const QString &(size_t row)>;
    std::vector<Assignment> Run(const std::u32string &letters, const CaptionReader &captionOf,
                                const std::vector<bool> &noShortcut, const Scopes &scopes = {});
    // Over count captions, whose letters are read first.
    std::vector<Assignment> Run(size_t count, const CaptionReader &captionOf,
                                const std::vector<bool> &noShortcut, const Scopes &scopes = {});

private:
    std::vector<qint32> dense;
    std::unordered_map<quint64, qint32> other;
};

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
// The same, each given as it is found, so that none is kept.
void EachFinding(const std::u32string &letters, const Scopes &scopes,
                 const std::vector<bool> &noShortcut,
                 const std::function<void(const Finding &)> &each);

// The finding's stable name: "repeated-letter", "missing-letter",
// "label-without-target", "hidden-letter".
QString RuleName(Finding::Kind kind);

} // namespace shortcuts
