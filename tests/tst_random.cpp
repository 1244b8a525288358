// Long seeded sessions with the optimizer dialog on generated forms: every control
// kind the walk knows or skips, hostile captions, and a random stream of commands.
// After each step the table is compared with a model of the captions and marks
// kept here, and the form with what the last scan or OK left on it. The same
// captions also go through form files: written here in every shape the syntax
// allows, read, changed and read again.
#include "formfile/writer.h"
#include "formfilesupport.h"
#include "testsupport.h"
#include "vcl/dialogs.h"
#include "vcl/grids.h"
#include "vcl/notebooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <random>

using namespace vcl;
using testsupport::Column;

namespace {

constexpr int MarkColumn = 1;
constexpr int CaptionColumn = 4;
// Rows near here once ended the analysis; commands still aim at them often.
constexpr int EdgeRows = 255;
constexpr int FullCaption = 255;

// ---- The model of the table

char32_t Fold(char32_t c)
{
    return QChar::toCaseFolded(c);
}

bool IsAsciiAlphanumeric(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

char32_t CodePoint(const QString &text, qsizetype i)
{
    const char16_t first = text[i].unicode();
    if (QChar::isHighSurrogate(first) && i + 1 < text.size()
        && QChar::isLowSurrogate(text[i + 1].unicode()))
        return QChar::surrogateToUcs4(first, text[i + 1].unicode());
    return first;
}

// Where the first "&" that is not half of an "&&" stands, or the size.
qsizetype FirstSingleAmpersand(const QString &caption)
{
    qsizetype i = 0;
    while (i < caption.size()) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&') {
                i += 2;
                continue;
            }
            return i;
        }
        ++i;
    }
    return caption.size();
}

// The code point after the first single "&", folded; 0 for none.
char32_t LetterOf(const QString &caption)
{
    const qsizetype p = FirstSingleAmpersand(caption);
    if (p + 1 >= caption.size())
        return 0;
    return Fold(CodePoint(caption, p + 1));
}

// The index of the first unpaired surrogate, or -1.
qsizetype LoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
                ++i;
                continue;
            }
            return i;
        }
        if (QChar::isLowSurrogate(u))
            return i;
    }
    return -1;
}

// Every single "&" goes, "&&" pairs stay.
QString WithoutAmpersands(const QString &caption)
{
    QString kept;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != u'&')
            kept += caption[i];
        else if (i + 1 < caption.size() && caption[i + 1] == u'&')
            kept += caption[i++] + QString(u'&');
    }
    return kept;
}

// What column 1 and column 4 must hold, row by row ([0] is data row 1).
struct TableModel
{
    QStringList captions;
    std::vector<bool> noShortcut;
    QStringList marks;

    qsizetype Analysed() const { return captions.size(); }

    std::vector<char32_t> Letters() const
    {
        std::vector<char32_t> letters;
        for (qsizetype i = 0; i < Analysed(); ++i)
            letters.push_back(LetterOf(captions[i]));
        return letters;
    }

    void Scanned(const QStringList &formCaptions)
    {
        captions = formCaptions;
        noShortcut.assign(size_t(captions.size()), false);
        Remark();
    }

    void Remark()
    {
        const std::vector<char32_t> letters = Letters();
        const qsizetype n = Analysed();
        marks.clear();
        for (qsizetype r = 0; r < captions.size(); ++r)
            marks << (noShortcut[size_t(r)] ? QStringLiteral("x") : QString());
        // The nearest later row of each letter, found from the end.
        std::vector<qsizetype> next(size_t(n), -1);
        QHash<char32_t, qsizetype> seen;
        for (qsizetype i = n - 1; i >= 0; --i) {
            if (letters[size_t(i)] == 0)
                continue;
            next[size_t(i)] = seen.value(letters[size_t(i)], -1);
            seen.insert(letters[size_t(i)], i);
        }
        for (qsizetype p = 0; p < n; ++p) {
            if (marks[p] == u"x" || letters[size_t(p)] == 0)
                continue;
            if (next[size_t(p)] >= 0)
                marks[next[size_t(p)]] = QStringLiteral("=%1").arg(p + 1);
        }
        for (qsizetype p = 0; p < n; ++p) {
            if (letters[size_t(p)] == 0 && marks[p] != u"x")
                marks[p] = QStringLiteral("?");
            // A repeat overwrites an "x"; from then on the row is an ordinary one.
            noShortcut[size_t(p)] = marks[p] == u"x";
        }
    }

    void AutoAssign()
    {
        std::vector<char32_t> letters = Letters();
        QSet<char32_t> taken;
        for (char32_t c : letters) {
            if (c != 0)
                taken.insert(c);
        }
        for (qsizetype p = 0; p < Analysed(); ++p) {
            if (noShortcut[size_t(p)] || letters[size_t(p)] != 0
                || captions[p].size() >= FullCaption)
                continue;
            const QString caption = captions[p];
            const qsizetype end = FirstSingleAmpersand(caption);
            // Digits and A to Z first; then any letter with an upper and a lower form.
            for (int pass = 0; pass < 2 && letters[size_t(p)] == 0; ++pass) {
                for (qsizetype q = 0; q < end;
                     q += QChar::requiresSurrogates(CodePoint(caption, q)) ? 2 : 1) {
                    const char32_t c = CodePoint(caption, q);
                    const bool wanted = pass == 0 ? IsAsciiAlphanumeric(c)
                                                  : c >= 128 && QChar::isLetter(c)
                            && (QChar::toUpper(c) != c || QChar::toLower(c) != c);
                    if (!wanted || taken.contains(Fold(c)))
                        continue;
                    taken.insert(Fold(c));
                    letters[size_t(p)] = Fold(c);
                    captions[p] = caption.left(q) + u'&' + caption.mid(q);
                    break;
                }
            }
        }
        Remark();
    }

    void ClearAll()
    {
        for (QString &caption : captions)
            caption = WithoutAmpersands(caption);
        Remark();
    }

    void NoShortcut(qsizetype row)
    {
        noShortcut[size_t(row - 1)] = true;
        captions[row - 1] = WithoutAmpersands(captions[row - 1]);
        Remark();
    }

    void Edit(qsizetype row, const std::optional<QString> &answer)
    {
        if (answer)
            captions[row - 1] = *answer;
        Remark();
    }
};

// ---- Hostile captions

class CaptionMaker
{
public:
    explicit CaptionMaker(std::mt19937 &rng) : rng(rng) {}

    int Below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(rng); }
    bool Chance(int percent) { return Below(100) < percent; }

    QString Token()
    {
        static const QStringList odd = {
            "&",
            "&&",
            "\u00e9",
            "\u00c4",
            "\u00df",
            "\u0436",
            "\u0416",
            "\u03bb",
            "\u03a9",
            "\u6f22",
            "\u5b57",
            "\t",
            "\n",
            "\x01",
            " ",
            // Pairs sharing a high surrogate: only the whole code point distinguishes them.
            "\U0001F600",
            "\U0001F601",
            "\U0001F389",
            "\U0001F388",
            "\U0001D538",
            "\U0001D539",
            // Unicode upper-cases these to I, S and K; only a to z fold here.
            "\u0131",
            "\u017f",
            "\u212a",
            // What a decoder may take for a byte-order mark (from UTF-8 it would be
            // dropped already here), and noncharacters.
            QStringLiteral("\ufeff"),
            QStringLiteral("\ufeff"),
            "\ufffe",
            "\uffff",
            "\ufdd0",
            "\ufdef",
            "\U0001fffe",
            "\U0010ffff",
        };
        switch (Below(10)) {
        case 0:
        case 1: return QChar(u'a' + Below(26));
        case 2:
        case 3: return QChar(u'A' + Below(26));
        case 4: return QChar(u'0' + Below(10));
        default: return odd[Below(int(odd.size()))];
        }
    }

    // A character nothing can assign: accented, non-Latin, outside the basic plane.
    QString Inert()
    {
        static const QStringList inert = {"\u00e9",
                                          "\u00df",
                                          "\u0436",
                                          "\u03a9",
                                          "\u5b57",
                                          "\u0131",
                                          "\u017f",
                                          "\U0001F600",
                                          "\U0001D538",
                                          " ",
                                          "\t",
                                          "\x01",
                                          QStringLiteral("\ufeff"),
                                          "\ufffe",
                                          "\U0010ffff"};
        return inert[Below(int(inert.size()))];
    }

    // Exactly this many UTF-16 units, never ending inside a surrogate pair.
    QString OfLength(int units)
    {
        QString text;
        while (text.size() < units) {
            QString token = Chance(3) ? Token()
                : Chance(50)          ? QString(QChar(u'a' + Below(26)))
                                      : Inert();
            if (text.size() + token.size() > units)
                token = QChar(u'A' + Below(26));
            text += token;
        }
        return text;
    }

    QString Make()
    {
        const int shape = Below(100);
        if (shape < 5)
            return {};
        if (shape < 10)
            return OfLength(FullCaption);
        if (shape < 15)
            return OfLength(FullCaption - 1);
        if (shape < 17)
            return OfLength(Chance(50) ? FullCaption - 2 : FullCaption + 1);
        QString text;
        const int tokens = 1 + Below(12);
        for (int i = 0; i < tokens; ++i)
            text += shape < 25 ? Inert() : Token();
        if (shape >= 25 && shape < 32)
            text += u'&';
        return text;
    }

    // A small change to an existing caption, at a code point boundary.
    QString Vary(const QString &caption)
    {
        std::vector<qsizetype> bounds;
        for (qsizetype i = 0; i <= caption.size(); ++i) {
            if (i == caption.size() || !caption[i].isLowSurrogate())
                bounds.push_back(i);
        }
        const qsizetype at = bounds[size_t(Below(int(bounds.size())))];
        QString varied = caption;
        switch (Below(3)) {
        case 0: varied.insert(at, u'&'); break;
        case 1: varied.insert(at, Token()); break;
        default:
            if (at < caption.size())
                varied.remove(at, caption[at].isHighSurrogate() ? 2 : 1);
        }
        return varied;
    }

private:
    std::mt19937 &rng;
};

// ---- Generated forms

// One row the walk must produce, and how to read the caption back from the form.
struct ListedRow
{
    QString type;
    QString name;
    std::function<QString()> read;
};

// A caption the walk never lists; nothing may ever change it.
struct UnlistedCaption
{
    QString what;
    QString caption;
    std::function<QString()> read;
};

// One generated control and whatever it holds, kept so Walk can list the rows
// the dialog must produce.
struct Node
{
    enum Kind {
        Label,
        Check,
        Radio,
        Button,
        BitBtn,
        RadioGroup,
        TabSet,
        Tabbed,
        Notebook,
        Group,
        Skipped
    };
    Kind kind;
    bool windowed;
    TControl *control;
    std::vector<std::vector<Node>> pages; // children of each page, or of a group box in [0]
};

class FormBuilder
{
public:
    explicit FormBuilder(CaptionMaker &captions) : captions(captions) {}

    std::unique_ptr<TForm> Build(int rowCount, std::vector<ListedRow> &rows,
                                 std::vector<UnlistedCaption> &unlisted)
    {
        auto form = std::make_unique<TForm>();
        form->SetName(QStringLiteral("Generated"));
        budget = rowCount;
        std::vector<Node> top;
        while (budget > 0)
            AddChild(form.get(), top, 0);
        // A few decorations after the last listed control too.
        for (int i = captions.Below(3); i > 0; --i)
            AddSkipped(form.get(), top, 0);
        Walk(top, rows);
        unlisted = std::move(this->unlisted);
        return form;
    }

private:
    QString NextName() { return QStringLiteral("C%1").arg(++serial); }

    template<class Control>
    Control *Make(QWidget *parent)
    {
        auto *control = new Control(parent);
        control->SetName(NextName());
        // Qt's own child order follows the stacking; the walk must not.
        if (captions.Chance(20))
            control->raise();
        return control;
    }

    int Entries()
    {
        const int count = qMin(budget, 1 + captions.Below(4));
        budget -= count;
        return count;
    }

    void Fill(QWidget *container, std::vector<Node> &children, int depth)
    {
        for (int i = captions.Below(5); i > 0 && budget > 0; --i)
            AddChild(container, children, depth);
        if (captions.Chance(15))
            AddSkipped(container, children, depth);
    }

    void AddSkipped(QWidget *parent, std::vector<Node> &children, int depth)
    {
        TControl *control = nullptr;
        switch (captions.Below(3)) {
        case 0: {
            auto *speed = Make<TSpeedButton>(parent);
            const QString caption = captions.Make();
            speed->setText(caption);
            unlisted.push_back({"speed button text", caption, [speed] { return speed->text(); }});
            control = speed;
            break;
        }
        case 1: control = Make<TBevel>(parent); break;
        default: control = Make<TShape>(parent); break;
        }
        // Whatever a skipped control holds is skipped with it.
        if (depth < 3 && captions.Chance(40))
            AddHidden(control->Widget());
        children.push_back({Node::Skipped, false, control, {}});
    }

    // A control inside one the walk never enters.
    void AddHidden(QWidget *parent)
    {
        auto *label = Make<TLabel>(parent);
        const QString caption = captions.Make();
        label->SetCaption(caption);
        unlisted.push_back({"hidden label", caption, [label] { return label->Caption(); }});
    }

    template<class Control>
    void AddCaptioned(QWidget *parent, std::vector<Node> &children, Node::Kind kind)
    {
        auto *control = Make<Control>(parent);
        control->SetCaption(captions.Make());
        --budget;
        if (kind == Node::Button && captions.Chance(10))
            AddHidden(control);
        children.push_back({kind, kind != Node::Label, control, {}});
    }

    void AddChild(QWidget *parent, std::vector<Node> &children, int depth)
    {
        const bool nest = depth < 4;
        switch (captions.Below(nest ? 16 : 10)) {
        case 0:
        case 1:
        case 2: AddCaptioned<TLabel>(parent, children, Node::Label); break;
        case 3: AddCaptioned<TCheckBox>(parent, children, Node::Check); break;
        case 4: AddCaptioned<TRadioButton>(parent, children, Node::Radio); break;
        case 5: AddCaptioned<TButton>(parent, children, Node::Button); break;
        case 6: AddCaptioned<TBitBtn>(parent, children, Node::BitBtn); break;
        case 7: {
            auto *group = Make<TRadioGroup>(parent);
            const QString title = captions.Make();
            group->SetCaption(title);
            unlisted.push_back({"radio group title", title, [group] { return group->Caption(); }});
            for (int i = Entries(); i > 0; --i)
                group->Items().Add(captions.Make());
            if (captions.Chance(10)) {
                auto *inside = Make<TCheckBox>(group);
                const QString caption = captions.Make();
                inside->SetCaption(caption);
                unlisted.push_back({"check box in a radio group", caption,
                                    [inside] { return inside->Caption(); }});
            }
            children.push_back({Node::RadioGroup, true, group, {}});
            break;
        }
        case 8: {
            auto *tabs = Make<TTabSet>(parent);
            for (int i = Entries(); i > 0; --i)
                tabs->Tabs().Add(captions.Make());
            children.push_back({Node::TabSet, true, tabs, {}});
            break;
        }
        case 9: AddSkipped(parent, children, depth); break;
        case 10:
        case 11: {
            auto *tabbed = Make<TTabbedNotebook>(parent);
            Node node {Node::Tabbed, true, tabbed, {}};
            const int pages = Entries();
            for (int i = 0; i < pages; ++i)
                tabbed->Pages().Add(captions.Make());
            node.pages.resize(size_t(pages));
            for (int i = 0; i < pages; ++i)
                Fill(tabbed->Page(i), node.pages[size_t(i)], depth + 1);
            children.push_back(std::move(node));
            break;
        }
        case 12:
        case 13: {
            auto *notebook = Make<TNotebook>(parent);
            Node node {Node::Notebook, true, notebook, {}};
            const int pages = 1 + captions.Below(3);
            for (int i = 0; i < pages; ++i) {
                const QString caption = captions.Make();
                notebook->Pages().Add(caption);
                unlisted.push_back(
                    {"notebook page", caption, [notebook, i] { return notebook->Pages().Get(i); }});
            }
            node.pages.resize(size_t(pages));
            for (int i = 0; i < pages; ++i)
                Fill(notebook->Page(i), node.pages[size_t(i)], depth + 1);
            children.push_back(std::move(node));
            break;
        }
        default: {
            auto *box = Make<TGroupBox>(parent);
            const QString title = captions.Make();
            box->SetCaption(title);
            unlisted.push_back({"group box title", title, [box] { return box->Caption(); }});
            Node node {Node::Group, true, box, {{}}};
            Fill(box, node.pages[0], depth + 1);
            children.push_back(std::move(node));
            break;
        }
        }
    }

    // In every container the non-windowed controls first, then the windowed ones,
    // each group in creation order.
    static void Walk(const std::vector<Node> &children, std::vector<ListedRow> &rows)
    {
        for (bool windowed : {false, true}) {
            for (const Node &node : children) {
                if (node.windowed == windowed)
                    Visit(node, rows);
            }
        }
    }

    static void Visit(const Node &node, std::vector<ListedRow> &rows)
    {
        TControl *control = node.control;
        auto own = [&](const char *type) {
            rows.push_back({type, control->Name(), [control] { return control->Caption(); }});
        };
        auto entries = [&](TStrings &strings, const char *type) {
            for (int i = 0; i < strings.Count(); ++i)
                rows.push_back({type, control->Name(), [&strings, i] { return strings.Get(i); }});
        };
        switch (node.kind) {
        case Node::Label: own("TLabel"); break;
        case Node::Check: own("TCheckbox"); break;
        case Node::Radio: own("TRadiobox"); break;
        case Node::Button: own("TButton"); break;
        case Node::BitBtn: own("TBitBtn"); break;
        case Node::RadioGroup:
            entries(static_cast<TRadioGroup *>(control)->Items(), "TRadiogroup");
            break;
        case Node::TabSet: entries(static_cast<TTabSet *>(control)->Tabs(), "TTabset"); break;
        case Node::Tabbed: {
            auto *tabbed = static_cast<TTabbedNotebook *>(control);
            for (int i = 0; i < tabbed->Pages().Count(); ++i) {
                // The page keeps its own copy of the tab's caption; both must agree.
                rows.push_back({"TTabbednotebook", control->Name(), [tabbed, i] {
                                    const QString tab = tabbed->Pages().Get(i);
                                    const QString page = tabbed->Page(i)->Caption();
                                    return tab == page
                                        ? tab
                                        : "tab \"" + tab + "\", page \"" + page + '"';
                                }});
            }
            for (const auto &page : node.pages)
                Walk(page, rows);
            break;
        }
        case Node::Notebook:
        case Node::Group:
            for (const auto &page : node.pages)
                Walk(page, rows);
            break;
        case Node::Skipped: break;
        }
    }

    CaptionMaker &captions;
    int budget = 0;
    int serial = 0;
    std::vector<UnlistedCaption> unlisted;
};

QString Quoted(const QString &text)
{
    QString shown;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.isSurrogate())
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return '"' + shown + '"';
}

// Follows what the grid tells its view between two looks, so a cell whose text
// changed without notice, and would go on showing the old one, is caught.
class ViewWatch
{
public:
    explicit ViewWatch(TStringGrid &grid) : model(*grid.model())
    {
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             told.push_back({from.row(), from.column(), to.row(), to.column()});
                         });
        QObject::connect(&model, &QAbstractItemModel::headerDataChanged, &context,
                         [this](Qt::Orientation orientation, int first, int last) {
                             if (orientation == Qt::Horizontal)
                                 told.push_back({-1, first, -1, last});
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &context,
                         [this] { everything = true; });
        // Rows that come into view are drawn afresh.
        auto fresh
            = [this](const QModelIndex &, int first, int) { freshFrom = qMin(freshFrom, first); };
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context, fresh);
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context, fresh);
        Look();
    }

    // Every cell that differs from the last look must have been announced.
    QString Look()
    {
        QString fault;
        const int rows = model.rowCount();
        const int columns = model.columnCount();
        std::vector<QStringList> now(size_t(rows) + 1);
        for (int c = 0; c < columns; ++c)
            now[0] << model.headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                now[size_t(r) + 1] << model.index(r, c).data().toString();
        }
        if (!everything && columns == lastColumns) {
            for (int r = -1; r < qMin(rows, freshFrom) && fault.isEmpty(); ++r) {
                if (size_t(r) + 1 >= shown.size())
                    break;
                for (int c = 0; c < columns && fault.isEmpty(); ++c) {
                    const QString &before = shown[size_t(r) + 1][c];
                    const QString &after = now[size_t(r) + 1][c];
                    if (before != after && !Told(r, c))
                        fault = QStringLiteral(
                                    "view row %1, column %2 changed from %3 to %4 unannounced")
                                    .arg(r)
                                    .arg(c)
                                    .arg(Quoted(before), Quoted(after));
                }
            }
        }
        shown = std::move(now);
        lastColumns = columns;
        told.clear();
        everything = false;
        freshFrom = std::numeric_limits<int>::max();
        return fault;
    }

private:
    bool Told(int row, int column) const
    {
        for (const auto &[top, left, bottom, right] : told) {
            if (row >= top && row <= bottom && column >= left && column <= right)
                return true;
        }
        return false;
    }

    QAbstractItemModel &model;
    QObject context;
    std::vector<std::array<int, 4>> told; // top, left, bottom, right; row -1 is the header
    bool everything = false;
    int freshFrom = std::numeric_limits<int>::max();
    std::vector<QStringList> shown; // [0] is the header
    int lastColumns = -1;
};

// ---- One session

enum class Command { Scan, Autoassign, ClearAll, NoShortcut, Edit, EditCancel, Ok, Cancel };

const char *CommandName(Command command)
{
    switch (command) {
    case Command::Scan: return "scan";
    case Command::Autoassign: return "Autoassign";
    case Command::ClearAll: return "Clear all";
    case Command::NoShortcut: return "No shortcut";
    case Command::Edit: return "Edit";
    case Command::EditCancel: return "Edit, cancelled";
    case Command::Ok: return "OK";
    case Command::Cancel: return "Cancel";
    }
    return "?";
}

class Session
{
public:
    // The program keeps one dialog for every form it opens, so the sessions share
    // theirs: each first scan follows a table of another size, marks and all.
    Session(Ttshortcut &dialog, ViewWatch &view, Ttshortcut &checker, unsigned seed, int rowCount)
        : seed(seed), rng(seed), captions(rng), dialog(dialog), view(view), checker(checker)
    {
        FormBuilder builder(captions);
        form = builder.Build(rowCount, rows, unlisted);
        for (const ListedRow &row : rows)
            formCaptions << row.read();
        dialog.TargetForm = form.get();
        checker.TargetForm = form.get();
    }
    ~Session()
    {
        dialog.TargetForm = nullptr;
        checker.TargetForm = nullptr;
    }

    // Runs the steps; returns the number of violations (at most one: the session
    // stops at the first).
    int Run(int steps, qint64 &done)
    {
        if (const QString fault = Scan(); !fault.isEmpty()) {
            qWarning("seed %u, %lld rows, first scan: %s", seed, (long long)rows.size(),
                     qPrintable(fault));
            return 1;
        }
        for (int step = 0; step < steps; ++step) {
            command = Pick();
            const QString fault = Apply();
            ++done;
            if (!fault.isEmpty()) {
                qWarning("seed %u, %lld rows, step %d, %s: %s", seed, (long long)rows.size(), step,
                         CommandName(command), qPrintable(fault));
                return 1;
            }
            // Lets the grid bring its view up to date now and then, as a shown dialog would.
            if (step % 64 == 0) {
                QCoreApplication::processEvents();
                if (const QString fault = view.Look(); !fault.isEmpty()) {
                    qWarning("seed %u, %lld rows, up to step %d: %s", seed, (long long)rows.size(),
                             step, qPrintable(fault));
                    return 1;
                }
            }
        }
        return 0;
    }

private:
    Command Pick()
    {
        const int roll = captions.Below(100);
        if (roll < 7)
            return Command::Scan;
        if (roll < 19)
            return Command::Autoassign;
        if (roll < 23)
            return Command::ClearAll;
        if (roll < 43)
            return Command::NoShortcut;
        if (roll < 80)
            return Command::Edit;
        if (roll < 87)
            return Command::EditCancel;
        if (roll < 94)
            return Command::Ok;
        return Command::Cancel;
    }

    qint32 PickRow()
    {
        const int count = int(rows.size());
        // Big forms: often right at the edge of the analysed rows, or past it.
        if (count > EdgeRows && captions.Chance(30))
            return qBound(1, EdgeRows - 2 + captions.Below(6), count);
        return 1 + captions.Below(count);
    }

    QString Apply()
    {
        switch (command) {
        case Command::Scan: return Scan();
        case Command::Autoassign:
            dialog.autoassignClick(nullptr);
            model.AutoAssign();
            return CheckTable();
        case Command::ClearAll:
            dialog.clearallClick(nullptr);
            model.ClearAll();
            return CheckTable();
        case Command::NoShortcut: {
            const qint32 row = PickRow();
            dialog.textfeld->SetRow(row);
            dialog.noshortcutClick(nullptr);
            model.NoShortcut(row);
            return CheckTable();
        }
        case Command::Edit:
        case Command::EditCancel: {
            const qint32 row = PickRow();
            std::optional<QString> answer;
            if (command == Command::Edit)
                answer = captions.Chance(35) ? captions.Vary(model.captions[row - 1])
                                             : captions.Make();
            dialog.textfeld->SetRow(row);
            SetInputBoxAnswerer(
                [&](const QString &, const QString &, const QString &) { return answer; });
            dialog.editlabelClick(nullptr);
            SetInputBoxAnswerer({});
            model.Edit(row, answer);
            return CheckTable();
        }
        case Command::Ok: {
            dialog.ScanForm(true);
            formCaptions = model.captions;
            if (QString fault = CheckTable(); !fault.isEmpty())
                return fault;
            if (QString fault = CheckForm(); !fault.isEmpty())
                return "on the form after OK: " + fault;
            const QStringList types = Column(dialog, 2);
            const QStringList names = Column(dialog, 3);
            const QStringList table = Column(dialog, CaptionColumn);
            if (QString fault = Scan(); !fault.isEmpty())
                return "rescan after OK: " + fault;
            if (Column(dialog, CaptionColumn) != table || Column(dialog, 2) != types
                || Column(dialog, 3) != names)
                return QStringLiteral("rescan after OK changed the table");
            return {};
        }
        case Command::Cancel: {
            if (QString fault = CheckForm(); !fault.isEmpty())
                return "on the form after Cancel: " + fault;
            checker.ScanForm(false);
            TableModel fresh;
            fresh.Scanned(formCaptions);
            if (QString fault = CheckTable(checker, fresh, true); !fault.isEmpty())
                return "second dialog's scan: " + fault;
            return CheckTable();
        }
        }
        return {};
    }

    QString Scan()
    {
        dialog.ScanForm(false);
        model.Scanned(formCaptions);
        return CheckTable(dialog, model, true);
    }

    QString CheckTable() { return CheckTable(dialog, model, false); }

    QString CheckTable(const Ttshortcut &table, const TableModel &expected, bool scanned)
    {
        const TStringGrid &grid = *table.textfeld;
        if (grid.RowCount() != expected.captions.size() + 1)
            return QStringLiteral("%1 rows, expected %2")
                .arg(grid.RowCount() - 1)
                .arg(expected.captions.size());
        for (qint32 r = 1; r < grid.RowCount(); ++r) {
            const QString &caption = grid.Cells(CaptionColumn, r);
            const QString &mark = grid.Cells(MarkColumn, r);
            if (caption != expected.captions[r - 1])
                return QStringLiteral("row %1: caption %2, expected %3")
                    .arg(r)
                    .arg(Quoted(caption), Quoted(expected.captions[r - 1]));
            if (LoneSurrogate(caption) >= 0)
                return QStringLiteral("row %1: caption %2 holds a lone surrogate")
                    .arg(r)
                    .arg(Quoted(caption));
            if (mark != expected.marks[r - 1])
                return QStringLiteral("row %1: mark \"%2\", expected \"%3\" (caption %4)")
                    .arg(r)
                    .arg(mark, expected.marks[r - 1], Quoted(caption));
            if (scanned) {
                const ListedRow &row = rows[size_t(r - 1)];
                if (grid.Cells(0, r) != QString::number(r) || grid.Cells(2, r) != row.type
                    || grid.Cells(3, r) != row.name)
                    return QStringLiteral("row %1: \"%2|%3|%4\", expected \"%1|%5|%6\"")
                        .arg(r)
                        .arg(grid.Cells(0, r), grid.Cells(2, r), grid.Cells(3, r), row.type,
                             row.name);
            }
        }
        return CheckSizes(table);
    }

    // Every column as wide as its widest shown text plus 5, every row one line
    // high plus 2, whatever the table held before.
    QString CheckSizes(const Ttshortcut &table)
    {
        const TStringGrid &grid = *table.textfeld;
        const QFontMetrics metrics(table.font());
        for (qint32 c = 0; c < grid.ColCount(); ++c) {
            int widest = 1;
            qint32 at = 0;
            for (qint32 r = 0; r < grid.RowCount(); ++r) {
                const QString &text = grid.Cells(c, r);
                auto known = widths.constFind(text);
                if (known == widths.constEnd())
                    known = widths.insert(text, metrics.horizontalAdvance(text));
                if (*known > widest) {
                    widest = *known;
                    at = r;
                }
            }
            if (grid.ColWidths(c) != widest + 5)
                return QStringLiteral("column %1 is %2 wide, expected %3 for row %4's %5")
                    .arg(c)
                    .arg(grid.ColWidths(c))
                    .arg(widest + 5)
                    .arg(at)
                    .arg(Quoted(grid.Cells(c, at)));
        }
        for (qint32 r = 0; r < grid.RowCount(); ++r) {
            if (grid.RowHeights(r) != metrics.height() + 2)
                return QStringLiteral("row %1 is %2 high, expected %3")
                    .arg(r)
                    .arg(grid.RowHeights(r))
                    .arg(metrics.height() + 2);
        }
        return {};
    }

    // The form holds what the last scan read or the last OK wrote, nothing else.
    QString CheckForm()
    {
        for (size_t i = 0; i < rows.size(); ++i) {
            const QString caption = rows[i].read();
            if (caption != formCaptions[qsizetype(i)])
                return QStringLiteral("row %1 (%2 %3): %4, expected %5")
                    .arg(i + 1)
                    .arg(rows[i].type, rows[i].name, Quoted(caption),
                         Quoted(formCaptions[qsizetype(i)]));
            if (LoneSurrogate(caption) >= 0)
                return QStringLiteral("row %1: %2 holds a lone surrogate")
                    .arg(i + 1)
                    .arg(Quoted(caption));
        }
        for (const UnlistedCaption &other : unlisted) {
            if (other.read() != other.caption)
                return QStringLiteral("%1 %2 became %3")
                    .arg(other.what, Quoted(other.caption), Quoted(other.read()));
        }
        return {};
    }

    unsigned seed;
    std::mt19937 rng;
    CaptionMaker captions;
    std::unique_ptr<TForm> form;
    std::vector<ListedRow> rows;
    std::vector<UnlistedCaption> unlisted;
    QStringList formCaptions; // the form's listed captions, walk order
    Ttshortcut &dialog;
    ViewWatch &view;
    Ttshortcut &checker; // a second dialog, only for reading the form
    TableModel model;
    Command command = Command::Scan;
    QHash<QString, int> widths; // measured here, once per text
};

// ---- Form files

// A string's UTF-16 units as bytes: compared so, nothing can pass for another.
QByteArray Raw(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// Writes captions in any shape the syntax allows, independently of the writer
// under test: characters as they are or as codes (decimal or hexadecimal),
// quoted pieces broken anywhere, "+" joins over line ends of the file's kind.
class FileWriter
{
public:
    FileWriter(CaptionMaker &random, bool ansi, QByteArray lineEnd)
        : random(random), ansi(ansi), lineEnd(std::move(lineEnd))
    {}

    QByteArray String(const QString &text)
    {
        QByteArray out;
        bool quoted = false;
        auto code = [&](char32_t unit) {
            if (quoted)
                out += '\'';
            quoted = false;
            out += random.Chance(50) ? '#' + QByteArray::number(uint(unit))
                                     : "#$" + QByteArray::number(uint(unit), 16);
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i].unicode();
            const bool pair = QChar::isHighSurrogate(unit) && i + 1 < text.size()
                && text[i + 1].isLowSurrogate();
            const QString character = text.mid(i, pair ? 2 : 1);
            if (pair)
                ++i;
            if (quoted && random.Chance(8)) {
                out += "' +" + lineEnd + "      ";
                quoted = false;
            }
            const bool control = unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
            const bool plain = ansi ? unit < 0x7F || (unit >= 0xA0 && unit <= 0xFF)
                                    : !QChar::isSurrogate(unit) || pair;
            if (control || !plain || random.Chance(15)) {
                if (pair && random.Chance(50))
                    code(QChar::surrogateToUcs4(unit, character[1].unicode()));
                else
                    for (QChar each : character)
                        code(each.unicode());
                continue;
            }
            if (!quoted)
                out += '\'';
            quoted = true;
            if (unit == u'\'')
                out += "''";
            else
                out += ansi ? QByteArray(1, char(unit)) : character.toUtf8();
        }
        if (quoted)
            out += '\'';
        return out.isEmpty() ? QByteArray("''") : out;
    }

private:
    CaptionMaker &random;
    bool ansi;
    QByteArray lineEnd;
};

// A generated form file and the captions its walk must give, in order.
struct GeneratedFile
{
    QByteArray bytes;
    QStringList captions;
};

GeneratedFile MakeFile(CaptionMaker &random, bool dfm, int controls)
{
    const QByteArray lineEnd = QList<QByteArray> {"\n", "\r\n", "\r"}[random.Below(3)];
    GeneratedFile made;
    // A UTF-8 mark before the text, never inside a string, is no character; a
    // .dfm without one is in Windows-1252.
    const bool mark = random.Chance(20);
    if (mark)
        made.bytes = "\xEF\xBB\xBF";
    FileWriter writer(random, dfm && !mark, lineEnd);
    made.bytes += "object Generated: TForm" + lineEnd + "  Width = 640" + lineEnd;
    for (int i = 0; i < controls; ++i) {
        const QByteArray name = "C" + QByteArray::number(i);
        if (random.Chance(15)) {
            made.bytes += "  object " + name + ": TRadioGroup" + lineEnd + "    Width = 100"
                + lineEnd + "    Items.Strings = (" + lineEnd;
            for (int entries = 1 + random.Below(3); entries > 0; --entries) {
                const QString caption = random.Make();
                made.captions << caption;
                made.bytes += "      " + writer.String(caption) + lineEnd;
            }
            made.bytes += "    )" + lineEnd + "  end" + lineEnd;
            continue;
        }
        made.bytes += "  object " + name + ": TButton" + lineEnd + "    Width = 75" + lineEnd;
        if (random.Chance(10)) {
            // No Caption line: an empty caption, and a new line when it changes.
            made.captions << QString();
        } else {
            const QString caption = random.Make();
            made.captions << caption;
            made.bytes += "    Caption = " + writer.String(caption) + lineEnd;
        }
        made.bytes += "  end" + lineEnd;
    }
    made.bytes += "end" + lineEnd;
    return made;
}

// The first row whose caption differs from the expected one, unit for unit.
QString CompareCaptions(const std::vector<formfile::CaptionRow> &rows, const QStringList &expected)
{
    if (qsizetype(rows.size()) != expected.size())
        return QStringLiteral("%1 rows, expected %2").arg(rows.size()).arg(expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r) {
        if (Raw(rows[size_t(r)].caption) != Raw(expected[r]))
            return QStringLiteral("row %1: %2, expected %3 (UTF-16 %4, expected %5)")
                .arg(r + 1)
                .arg(Quoted(rows[size_t(r)].caption), Quoted(expected[r]),
                     QString::fromLatin1(Raw(rows[size_t(r)].caption).toHex()),
                     QString::fromLatin1(Raw(expected[r]).toHex()));
    }
    return {};
}

// Reads a generated file, changes some captions and reads the result: each time
// every caption must come back exactly, and every unchanged one byte for byte.
QString RoundTripFile(unsigned seed, bool dfm)
{
    std::mt19937 rng(seed);
    CaptionMaker random(rng);
    const GeneratedFile made = MakeFile(random, dfm, 1 + random.Below(30));
    const QString path = dfm ? QStringLiteral("generated.dfm") : QStringLiteral("generated.lfm");
    auto parsed = formfile::Parse(path, made.bytes);
    if (auto *error = std::get_if<formfile::FormError>(&parsed))
        return "reading: " + error->Text();
    const formfile::FormFile &file = std::get<formfile::FormFile>(parsed);
    const std::vector<formfile::CaptionRow> rows = formfile::WalkCaptions(file);
    if (QString fault = CompareCaptions(rows, made.captions); !fault.isEmpty())
        return "read: " + fault;
    // The command line finds letters in the bytes where it can: as from the text.
    for (size_t r = 0; r < rows.size(); ++r) {
        if (formfile::FoldedLetterOf(file, rows[r].site)
            != shortcuts::Folded(shortcuts::LetterOf(rows[r].caption)))
            return QStringLiteral("row %1: the letter found in the bytes differs").arg(r + 1);
    }

    std::vector<QString> changed(made.captions.begin(), made.captions.end());
    std::vector<bool> kept(changed.size(), true);
    for (size_t r = 0; r < changed.size(); ++r) {
        if (!random.Chance(40))
            continue;
        changed[r] = random.Chance(50) ? random.Vary(changed[r]) : random.Make();
        kept[r] = changed[r] == made.captions[qsizetype(r)];
    }
    const formfile::Rewritten rewritten = formfile::Rewrite(file, rows, changed);
    if (!rewritten.error.isEmpty())
        return "rewriting: " + rewritten.error;
    // The command line's rewrite, proved by reading back only the values it
    // changed, must write the same.
    std::vector<formfile::CaptionChange> changes;
    for (size_t r = 0; r < changed.size(); ++r)
        changes.push_back({r, changed[r]});
    const formfile::Rewritten local = formfile::Rewrite(file, formfile::Walk(file), changes);
    if (!local.error.isEmpty())
        return "rewriting by the changed values: " + local.error;
    if (local.bytes != rewritten.bytes)
        return QStringLiteral("the rewrite by the changed values differs");
    auto again = formfile::Parse(path, rewritten.bytes);
    if (auto *error = std::get_if<formfile::FormError>(&again))
        return "reading the rewritten file: " + error->Text();
    const formfile::FormFile &after = std::get<formfile::FormFile>(again);
    const std::vector<formfile::CaptionRow> rowsAfter = formfile::WalkCaptions(after);
    if (QString fault = CompareCaptions(rowsAfter, QStringList(changed.begin(), changed.end()));
        !fault.isEmpty())
        return "after the rewrite: " + fault;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!kept[r] || !rows[r].site.value)
            continue;
        const formfile::Span before = rows[r].site.value->span;
        const formfile::Span now = rowsAfter[r].site.value->span;
        if (file.bytes.mid(before.begin, before.end - before.begin)
            != after.bytes.mid(now.begin, now.end - now.begin))
            return QStringLiteral("row %1 was not changed, but its bytes were").arg(r + 1);
    }
    return {};
}

} // namespace

class RandomTest : public QObject
{
    Q_OBJECT

private slots:
    void shouldMatchTheModelOverRandomSessions();
    void shouldFoldByCaseFolding_data();
    void shouldFoldByCaseFolding();
    void shouldRoundTripHostileCaptionsThroughFiles();
    // Last: the fault it guards against can take the whole run down.
    void shouldSyncAfterDroppingColumns_data();
    void shouldSyncAfterDroppingColumns();
};

void RandomTest::shouldMatchTheModelOverRandomSessions()
{
    // Mostly small forms, since every command fits the grid to all of its cells;
    // a few pass the 255 analysed rows.
    struct Plan
    {
        int forms;
        int minRows;
        int maxRows;
        int steps;
    };
    const Plan plans[] = {{24, 5, 30, 3300}, {8, 30, 60, 2500}, {3, 256, 300, 700}};
    constexpr unsigned firstSeed = 20240611;

    struct Form
    {
        unsigned seed;
        int rows;
        int steps;
    };
    std::vector<Form> forms;
    std::mt19937 sizes(firstSeed);
    for (const Plan &plan : plans) {
        for (int i = 0; i < plan.forms; ++i) {
            const int rows = std::uniform_int_distribution<int>(plan.minRows, plan.maxRows)(sizes);
            forms.push_back({firstSeed + unsigned(forms.size()) + 1, rows, plan.steps});
        }
    }
    // Big and small forms take turns in the one dialog.
    std::shuffle(forms.begin(), forms.end(), sizes);

    QElapsedTimer timer;
    timer.start();
    Ttshortcut dialog;
    ViewWatch view(*dialog.textfeld);
    Ttshortcut checker;
    qint64 steps = 0;
    int violations = 0;
    unsigned previous = 0;
    for (const Form &form : forms) {
        Session session(dialog, view, checker, form.seed, form.rows);
        if (session.Run(form.steps, steps) > 0) {
            // The dialog carries the previous form's table into the first scan.
            if (previous != 0)
                qWarning("  (the dialog showed the form of seed %u before)", previous);
            ++violations;
        }
        previous = form.seed;
    }
    qInfo("%lld steps, %d violations, %lld ms", (long long)steps, violations,
          (long long)timer.elapsed());
    QCOMPARE(violations, 0);
}

void RandomTest::shouldRoundTripHostileCaptionsThroughFiles()
{
    constexpr unsigned firstSeed = 20261224;
    int violations = 0;
    for (unsigned seed = firstSeed; seed < firstSeed + 600; ++seed) {
        const bool dfm = seed % 2 != 0;
        if (const QString fault = RoundTripFile(seed, dfm); !fault.isEmpty()) {
            qWarning("seed %u, %s: %s", seed, dfm ? ".dfm" : ".lfm", qPrintable(fault));
            ++violations;
        }
    }
    QCOMPARE(violations, 0);
}

// The generator's case-mapping traps, one at a time: letters compare by Unicode
// case folding, which joins the long s with s and the Kelvin sign with k but not
// the dotless i with I; none of them is ever handed out as a plain letter.
void RandomTest::shouldFoldByCaseFolding_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<QStringList>("assigned");
    QTest::newRow("dotless i") << QStringList {"&\u0131", "&I"} << QStringList {"", ""}
                               << QStringList {"&\u0131", "&I"};
    QTest::newRow("long s") << QStringList {"&\u017f", "&s"} << QStringList {"", "=1"}
                            << QStringList {"&\u017f", "&s"};
    QTest::newRow("Kelvin sign") << QStringList {"&k", "&\u212a"} << QStringList {"", "=1"}
                                 << QStringList {"&k", "&\u212a"};
    QTest::newRow("never assigned") << QStringList {"\u0131\u017f\u212ax"} << QStringList {"?"}
                                    << QStringList {"\u0131\u017f\u212a&x"};
}

void RandomTest::shouldFoldByCaseFolding()
{
    QFETCH(QStringList, captions);
    QFETCH(QStringList, marks);
    QFETCH(QStringList, assigned);
    TForm form;
    for (const QString &caption : captions)
        (new TLabel(&form))->SetCaption(caption);
    Ttshortcut dialog;
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    QCOMPARE(Column(dialog, MarkColumn), marks);
    dialog.autoassignClick(nullptr);
    QCOMPARE(Column(dialog, CaptionColumn), assigned);
}

// A cell written just before its column is dropped still waits for the next sync
// to tell the view; that sync must not reach for the dropped cell. Dropping only
// leaves it freed (AddressSanitizer sees that); adding the column back leaves an
// empty one in its place.
void RandomTest::shouldSyncAfterDroppingColumns_data()
{
    QTest::addColumn<QList<int>>("counts");
    QTest::newRow("fewer columns") << QList<int> {2};
    QTest::newRow("fewer, then as many again") << QList<int> {2, 5};
}

void RandomTest::shouldSyncAfterDroppingColumns()
{
    QFETCH(QList<int>, counts);
    TStringGrid grid(nullptr);
    grid.SetColCount(5);
    grid.SetRowCount(3);
    grid.Sync();
    grid.SetCells(1, 1, QStringLiteral("kept"));
    grid.SetCells(4, 1, QStringLiteral("dropped"));
    for (int count : counts)
        grid.SetColCount(count);
    grid.Sync();
    QCOMPARE(grid.Cells(1, 1), QStringLiteral("kept"));
    QCOMPARE(grid.model()->index(0, 1).data().toString(), QStringLiteral("kept"));
}

QTEST_MAIN(RandomTest)
#include "tst_random.moc"
