// The optimizer dialog: lists every caption of a form in a grid, marks repeated
// and missing shortcut letters, edits the captions and writes them back.
//
//   ScanForm          walks the target form, collecting rows or writing them back
//   RefreshGrid       the marks of the rows changed since the last refresh and
//                     of those they affect, then FitGrid
//   ShortcutLetters   one folded letter (or NUL) per data row
//   *Click handlers   the dialog's commands, each ending in RefreshGrid
#pragma once

#include "analysis.h"
#include "shcut.h"
#include "vcl/controls.h"
#include "vcl/forms.h"
#include "vcl/grids.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Ttshortcut : public vcl::TForm
{
public:
    explicit Ttshortcut(QWidget *parent = nullptr);

    vcl::TBitBtn *OKBtn = nullptr;
    vcl::TBitBtn *CancelBtn = nullptr;
    vcl::TBitBtn *autoassign = nullptr;
    // The grid is built once the program's main form is on the screen, or
    // earlier on its first use: a scan, a command, the dialog's first showing or
    // any other look at it. The dialog waits hidden from start-up on, and a
    // table view costs more to build than the rest of the dialog.
    class Grid
    {
    public:
        explicit Grid(Ttshortcut &dialog) : dialog(dialog) {}
        vcl::TStringGrid *get() const { return grid ? grid : (grid = dialog.CreateGrid()); }
        operator vcl::TStringGrid *() const { return get(); }
        vcl::TStringGrid *operator->() const { return get(); }
        vcl::TStringGrid &operator*() const { return *get(); }

    private:
        Ttshortcut &dialog;
        mutable vcl::TStringGrid *grid = nullptr;
    };
    Grid textfeld {*this};
    vcl::TBitBtn *editlabel = nullptr;
    vcl::TBevel *Bevel2 = nullptr;
    vcl::TBitBtn *clearall = nullptr;
    TParvex *Parvex1 = nullptr;
    vcl::TBitBtn *noshortcut = nullptr;

    // Event handlers.
    void editlabelClick(QObject *Sender);
    void textfeldDblClick(QObject *Sender);
    void autoassignClick(QObject *Sender);
    void clearallClick(QObject *Sender);
    void OKBtnClick(QObject *Sender);
    void noshortcutClick(QObject *Sender);

    // The opener sets the target form and fills the table before showing the
    // dialog; the dialog never owns the target.
    vcl::TForm *TargetForm = nullptr;
    void ScanForm(bool WriteBack);

    // An opener that knows the rows better than the target's controls do (a
    // form file's, whose preview makes no widgets for controls it does not
    // show) lists them itself, and is handed the captions to write back, one
    // per data row, in place of the walk.
    using RowAdder
        = std::function<void(const QString &type, const QString &name, const QString &caption)>;
    std::function<void(const RowAdder &add)> ListRows;
    std::function<void(qint32 rows, const std::function<QString(qint32 row)> &caption)> WriteRows;

    // Which kinds the walk lists: the classic ones, or those and the further
    // kinds of real form files (panels, page controls, check groups, static
    // texts, speed buttons, toggle boxes). The opener sets it with the target.
    enum class Kinds { Classic, RealForms };
    Kinds WalkKinds = Kinds::Classic;

    // Asked on OK with the caption column, before anything is written back;
    // false keeps the dialog open with its table, so the user can retry or
    // cancel. The opener sets it; none means OK always writes back.
    std::function<bool(const std::vector<QString> &captions)> AcceptCaptions;

    // The rows marked "x" (one flag per data row), and such marks set after a
    // scan, so an opener can keep the choice of No shortcut between openings.
    std::vector<bool> NoShortcutMarks() const;
    void SetNoShortcutMarks(const std::vector<bool> &rows);

    // Which rows compete with which, and how each takes part, row by row; the
    // opener of a form file sets it with the target. Without one (the demo), or
    // for rows it does not reach, every row competes with every other.
    std::shared_ptr<const shortcuts::Scopes> Competition;
    // With Competition: judge the form as one set instead, as the demo is
    // judged. The dialog's "Whole form" check box shows and sets it.
    bool WholeForm = false;
    vcl::TCheckBox *wholeform = nullptr;
    // Where each row is, for people; when set, the table shows it in a sixth
    // column. The opener sets it with the target.
    std::vector<QString> RowPlaces;
    // The same as phrases ("on page Editor › Display", "in the main menu"), for
    // the marks' tooltips.
    std::vector<QString> RowPhrases;

    // A form file's dialog, as its opener sets it up: titled with the file's
    // name, resizable with the grid growing and the Caption column taking the
    // room left, marks coloured, and a mark's tooltip naming the row it
    // repeats or that repeats it. The demo form's dialog never is one.
    void ShowFormFile(const QString &fileName);
    bool ShowsFormFile() const { return formFile; }
    // The dialog's width at which every column of the table shows whole.
    int FittingWidth();

    // Told the data row (from 1) the cursor moves to, by mouse or keyboard.
    std::function<void(qint32 row)> RowChosen;

    // Whether a row's letter is repeated by a later row's "=n".
    bool IsRepeated(qint32 row) const;
    // The tooltip of a row's mark: the rows it repeats or that repeat it.
    QString MarkHint(qint32 row) const;

    // The marks always describe the captions: every scan and command ends here.
    void RefreshGrid();
    std::u32string ShortcutLetters() const;

    // Captions hold at most this many characters.
    static constexpr int CaptionCapacity = shortcuts::CaptionCapacity;

    // The grid is there before the dialog is first shown.
    void setVisible(bool visible) override;
    void BuildDeferred() override { textfeld.get(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QColor MarkColor(qint32 row) const;
    void FitCaptionColumn();
    vcl::TStringGrid *CreateGrid();
    void FitGrid();
    void AutoAssign();
    std::vector<QString> AnalysedCaptions() const;
    std::vector<bool> NoShortcutRows(qint32 count) const;
    bool WantsNone(qint32 row) const;
    const shortcuts::Scopes &ActiveScopes() const;
    void ShowWholeFormChoice(bool shown);
    mutable std::shared_ptr<const shortcuts::Scopes> flattenedFrom;
    mutable shortcuts::Scopes flattened;
    void RemoveShortcut(qint32 row);
    void CreateControls();

    // The mark column is not stored in the grid: its texts are told from the
    // marks when the grid draws, measures or reads them.
    QString MarkCellText(qint32 row) const;
    int MarkCellWidth(qint32 row, vcl::TCanvas &canvas) const;
    void MarkCellWritten(qint32 row, const QString &text);
    void RowChanged(qint32 row);
    void CountRepeats(const shortcuts::Mark &mark, qint32 by);
    void TellMarks(const std::vector<qint32> &rows, qint32 offset);

    // The folded letter of every row the last scan stored, which the refresh
    // after it takes instead of reading the captions again.
    std::u32string scannedLetters;
    // Every data row's letter and mark as the last refresh left them.
    shortcuts::LiveMarks live;
    // Texts written into mark cells since, by row, which the next refresh
    // judges ("x" asks for no letter) for the rows it analyses.
    std::unordered_map<qint32, QString> writtenMarks;
    // Rows whose caption or mark cell was written since the last refresh;
    // with allChanged, every row is judged anew.
    std::vector<qint32> changedRows;
    bool allChanged = true;
    // Keeps the tables of letters held from one Autoassign to the next.
    shortcuts::AutoAssigner assigner;

    // The table as the last refresh left it. A write-back changes no cell, so
    // when nothing changed since, its marks and sizes still describe it.
    struct Refreshed
    {
        quint64 textChanges = 0;
        qint32 rows = -1;
        quint64 fontGeneration = 0;
        // What the marks are judged by besides the cells.
        const shortcuts::Scopes *competition = nullptr;
        bool wholeForm = false;
        bool formFile = false;
        bool operator==(const Refreshed &) const = default;
    };
    Refreshed TableState();
    Refreshed refreshed;

    bool formFile = false;
    // For a form file's colours and tooltips: how many rows repeat each row.
    std::vector<qint32> repeats;
};

// One side of a repeated letter, as a mark's tooltip tells it:
// 'repeats row 12 "&Name" (Label5) on page Location', or 'repeated by ...';
// where is the other row's place as a phrase ("on page Location", "in the main
// menu"), left out when empty.
QString RepeatText(bool repeats, qint32 row, const QString &caption, const QString &name,
                   const QString &where);

QString NumText(qint32 value);

// The dialog's one instance, created at start-up.
extern Ttshortcut *tshortcut;
