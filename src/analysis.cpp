#include "analysis.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <unordered_map>

namespace shortcuts {

namespace {

using Id = Scopes::Id;

bool WantsNone(const std::vector<bool> &noShortcut, size_t row)
{
    return row < noShortcut.size() && noShortcut[row];
}

// The code point at q, a surrogate pair taken whole, and its length.
std::pair<char32_t, int> CodePointAt(const QString &text, qsizetype q)
{
    const QChar first = text[q];
    if (first.isHighSurrogate() && q + 1 < text.size() && text[q + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(first, text[q + 1]), 2};
    return {first.unicode(), 1};
}

// Dense numbers for the letters of one analysis: ASCII ones by table, any other
// through a map, so the work per row stays a look-up.
class LetterIds
{
public:
    LetterIds() { ascii.fill(-1); }
    qint32 Of(char32_t letter)
    {
        if (letter < 128) {
            qint32 &id = ascii[letter];
            if (id < 0)
                id = count++;
            return id;
        }
        const auto [found, added] = other.try_emplace(letter, count);
        if (added)
            ++count;
        return found->second;
    }
    qint32 Count() const { return count; }

private:
    std::array<qint32, 128> ascii;
    std::unordered_map<char32_t, qint32> other;
    qint32 count = 0;
};

// The letters held by the rows of each scope's subtree, counted, so a row can
// ask whether any row it competes with holds a letter: those in its own
// scope's subtree, and for each page control above it, the rows of the
// control's scope outside that control. Digits and A to Z (the letters handed
// out first) are counted densely, any other in a map.
class HeldLetters
{
public:
    static constexpr qint32 DenseCount = 36;
    // The dense index of a folded letter, or -1.
    static constexpr qint32 DenseIndex(char32_t letter)
    {
        if (letter >= U'0' && letter <= U'9')
            return qint32(letter - U'0');
        if (letter >= U'a' && letter <= U'z')
            return 10 + qint32(letter - U'a');
        return -1;
    }

    // The counts are kept in the caller's tables, emptied here.
    HeldLetters(const Scopes &scopes, std::vector<qint32> &dense,
                std::unordered_map<quint64, qint32> &other)
        : nodes(scopes.Nodes()), dense(dense), other(other)
    {
        dense.assign(nodes.size() * DenseCount, 0);
        other.clear();
    }

    void Add(Id scope, char32_t letter)
    {
        const qint32 index = DenseIndex(letter);
        for (Id node = scope; node >= 0; node = nodes[size_t(node)].parent) {
            if (index >= 0)
                ++dense[size_t(node) * DenseCount + size_t(index)];
            else
                ++other[Key(node, letter)];
        }
    }

    // For a digit or A to Z, by its dense index.
    bool HeldDense(Id scope, qint32 index) const
    {
        auto count = [&](Id node) { return dense[size_t(node) * DenseCount + size_t(index)]; };
        return HeldBy(scope, count);
    }

    bool Held(Id scope, char32_t letter) const
    {
        const qint32 index = DenseIndex(letter);
        if (index >= 0)
            return HeldDense(scope, index);
        auto count = [&](Id node) -> qint32 {
            const auto found = other.find(Key(node, letter));
            return found == other.end() ? 0 : found->second;
        };
        return HeldBy(scope, count);
    }

private:
    template<class Count>
    bool HeldBy(Id scope, const Count &count) const
    {
        if (count(scope) > 0)
            return true;
        for (Id node = scope; nodes[size_t(node)].parent >= 0;) {
            const Id pages = nodes[size_t(node)].parent;
            const Id outer = nodes[size_t(pages)].parent;
            if (count(outer) > count(pages))
                return true;
            node = outer;
        }
        return false;
    }
    static quint64 Key(Id node, char32_t letter) { return (quint64(node) << 32) | letter; }

    const std::vector<Scopes::Node> &nodes;
    std::vector<qint32> &dense;
    std::unordered_map<quint64, qint32> &other;
};

// For each ASCII unit, the bit of its dense index (as HeldLetters::DenseIndex
// gives it, a letter of either case), a bit of its own for "&", or none: the
// scan for a free letter tests a unit against the letters known to be held
// with one mask.
constexpr quint64 AmpersandBit = quint64(1) << 63;
constexpr std::array<quint64, 128> UnitBits = [] {
    std::array<quint64, 128> bits {};
    for (int c = 0; c < 128; ++c) {
        const char32_t folded = c >= 'A' && c <= 'Z' ? char32_t(c + ('a' - 'A')) : char32_t(c);
        const qint32 index = HeldLetters::DenseIndex(folded);
        bits[size_t(c)] = c == '&' ? AmpersandBit : index >= 0 ? quint64(1) << index : 0;
    }
    return bits;
}();

// A letter of a script with case: one that has an upper and a lower form.
bool IsCasedLetter(char32_t c)
{
    return QChar::isLetter(c) && (QChar::toUpper(c) != c || QChar::toLower(c) != c);
}

} // namespace

char32_t Folded(char32_t c)
{
    return c < 128 ? ((c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c) : QChar::toCaseFolded(c);
}

QString LetterText(char32_t letter)
{
    const char32_t shown = QChar::toUpper(letter);
    return QString::fromUcs4(&shown, 1);
}

qsizetype MarkingAmpersand(const QString &caption)
{
    const qsizetype size = caption.size();
    for (qsizetype q = caption.indexOf(u'&'); q >= 0; q = caption.indexOf(u'&', q)) {
        if (q + 1 < size && caption[q + 1] == u'&') {
            q += 2;
            continue;
        }
        return q;
    }
    return -1;
}

char32_t LetterOf(const QString &caption)
{
    const qsizetype amp = MarkingAmpersand(caption);
    if (amp < 0 || amp + 1 >= caption.size())
        return 0;
    return CodePointAt(caption, amp + 1).first;
}

QString WithoutMarks(const QString &caption)
{
    if (!caption.contains(u'&'))
        return caption;
    // Written through a pointer: appending one character at a time costs a
    // check of room and size for each, which Clear all pays on every row.
    const qsizetype size = caption.size();
    const QChar *in = caption.constData();
    QString kept(size, Qt::Uninitialized);
    QChar *out = kept.data();
    for (qsizetype q = 0; q < size; ++q) {
        if (in[q] != u'&') {
            *out++ = in[q];
        } else if (q + 1 < size && in[q + 1] == u'&') {
            *out++ = u'&';
            *out++ = u'&';
            ++q;
        }
    }
    kept.truncate(out - kept.constData());
    return kept;
}

std::u32string Letters(const std::vector<QString> &captions)
{
    std::u32string letters;
    letters.reserve(captions.size());
    for (const QString &caption : captions)
        letters.push_back(Folded(LetterOf(caption)));
    return letters;
}

namespace {

// For each scope and letter, the last row so far in the scope's subtree, the
// page control it was reached through (-1: the scope's own), and the last row
// reached through any other way. The nearest row a row competes with is then
// the last of its own scope's subtree, or, for each page control above it, the
// last of the control's scope reached other than through the control.
struct Last
{
    qint32 row = -1;
    Id through = -2;
    qint32 other = -1;
};

// The rows holding letters that take keys, visited in row order (or in row
// order letter by letter), each told the earlier row it repeats.
class Repeats
{
public:
    Repeats(const Scopes &scopes, const std::vector<bool> &noShortcut, size_t rows)
        : nodes(scopes.Nodes()), noShortcut(noShortcut), isSource(rows, false)
    {}

    // Row p of the scope; the state of (scope, letter) stands at offset +
    // scope * stride. The 1-based row it repeats, or 0.
    qint32 Visit(std::vector<Last> &last, qint32 p, Id scope, size_t offset, size_t stride)
    {
        qint32 nearest = last[offset + size_t(scope) * stride].row;
        for (Id node = scope; nodes[size_t(node)].parent >= 0;) {
            const Id pages = nodes[size_t(node)].parent;
            const Id outer = nodes[size_t(pages)].parent;
            const Last &seen = last[offset + size_t(outer) * stride];
            nearest = qMax(nearest, seen.through != pages ? seen.row : seen.other);
            node = outer;
        }
        qint32 repeats = 0;
        isSource[size_t(p)] = !WantsNone(noShortcut, size_t(p));
        if (nearest >= 0 && isSource[size_t(nearest)]) {
            repeats = nearest + 1;
            isSource[size_t(p)] = true;
        }
        auto record = [&](Id node, Id through) {
            Last &seen = last[offset + size_t(node) * stride];
            if (seen.through != through) {
                seen.other = seen.row;
                seen.through = through;
            }
            seen.row = p;
        };
        record(scope, -1);
        for (Id node = scope; nodes[size_t(node)].parent >= 0;) {
            const Id pages = nodes[size_t(node)].parent;
            const Id outer = nodes[size_t(pages)].parent;
            record(outer, pages);
            node = outer;
        }
        return repeats;
    }

private:
    const std::vector<Scopes::Node> &nodes;
    const std::vector<bool> &noShortcut;
    std::vector<bool> isSource;
};

// Whether one table of every scope and letter is small enough for a single
// pass in row order.
bool OneTable(size_t nodes, size_t letters)
{
    return nodes * letters <= (size_t(1) << 22);
}

} // namespace

std::vector<Mark> Marks(const std::u32string &letters, const std::vector<bool> &noShortcut,
                        const Scopes &scopes)
{
    const size_t n = letters.size();
    std::vector<Mark> marks(n);
    LetterIds ids;
    std::vector<qint32> idOf(n, -1);
    std::vector<Id> scopeOf(n, Scopes::Form);
    for (size_t p = 0; p < n; ++p) {
        const Scopes::Row row = scopes.RowAt(p);
        const bool wantsNone = WantsNone(noShortcut, p);
        const char32_t letter = row.part == Part::Literal ? 0 : letters[p];
        if (wantsNone)
            marks[p].kind = Mark::Kind::NoShortcut;
        else if (letter == 0 && row.part == Part::Competes)
            marks[p].kind = Mark::Kind::Missing;
        if (letter != 0 && TakesKeys(row.part)) {
            idOf[p] = ids.Of(letter);
            scopeOf[p] = row.scope;
        }
    }

    const std::vector<Scopes::Node> &nodes = scopes.Nodes();
    Repeats repeats(scopes, noShortcut, n);
    auto visit = [&](std::vector<Last> &last, qint32 p, size_t offset, size_t stride) {
        if (const qint32 source = repeats.Visit(last, p, scopeOf[size_t(p)], offset, stride))
            marks[size_t(p)] = {Mark::Kind::Repeat, source};
    };

    const size_t letterCount = size_t(ids.Count());
    if (OneTable(nodes.size(), letterCount)) {
        // One pass in row order over a table of every scope and letter.
        std::vector<Last> last(nodes.size() * letterCount);
        for (size_t p = 0; p < n; ++p) {
            if (idOf[p] >= 0)
                visit(last, qint32(p), size_t(idOf[p]), letterCount);
        }
        return marks;
    }
    // Too many scopes and letters for one table: letter by letter, each in row
    // order, since a row's mark depends only on the earlier rows with its letter.
    std::vector<qint32> start(letterCount + 1, 0);
    for (const qint32 id : idOf) {
        if (id >= 0)
            ++start[size_t(id) + 1];
    }
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<qint32> order(size_t(start.back()));
    {
        std::vector<qint32> next(start.begin(), start.end() - 1);
        for (size_t p = 0; p < n; ++p) {
            if (idOf[p] >= 0)
                order[size_t(next[size_t(idOf[p])]++)] = qint32(p);
        }
    }
    std::vector<Last> last(nodes.size());
    for (size_t id = 0; id < letterCount; ++id) {
        for (qint32 k = start[id]; k < start[id + 1]; ++k)
            visit(last, order[size_t(k)], 0, 1);
        // Only the scopes of this letter's rows and their ancestors were touched.
        for (qint32 k = start[id]; k < start[id + 1]; ++k) {
            for (Id node = scopeOf[size_t(order[size_t(k)])]; node >= 0;
                 node = nodes[size_t(node)].parent)
                last[size_t(node)] = {};
        }
    }
    return marks;
}

QString MarkText(const Mark &mark)
{
    switch (mark.kind) {
    case Mark::Kind::NoShortcut: return QStringLiteral("x");
    case Mark::Kind::Missing: return QStringLiteral("?");
    case Mark::Kind::Repeat: return QLatin1Char('=') + QString::number(mark.source);
    case Mark::Kind::None: break;
    }
    return {};
}

namespace {

// Past this many changed rows at once, one whole analysis costs less than
// finding each row's place in the kept lists.
constexpr size_t ChangesJudgedAlone = 64;

constexpr size_t RowBlock = 256;

} // namespace

// The first block whose last row is row or later; the number of blocks when
// none is.
size_t LiveMarks::RowList::BlockReaching(qint32 row) const
{
    return size_t(
        std::partition_point(blocks.begin(), blocks.end(),
                             [row](const std::vector<qint32> &block) { return block.back() < row; })
        - blocks.begin());
}

void LiveMarks::RowList::Append(qint32 row)
{
    if (blocks.empty() || blocks.back().size() >= RowBlock) {
        blocks.emplace_back();
        blocks.back().reserve(RowBlock);
    }
    blocks.back().push_back(row);
}

void LiveMarks::RowList::Insert(qint32 row)
{
    if (blocks.empty()) {
        Append(row);
        return;
    }
    const size_t at = qMin(BlockReaching(row), blocks.size() - 1);
    std::vector<qint32> &block = blocks[at];
    block.insert(std::lower_bound(block.begin(), block.end(), row), row);
    if (block.size() >= 2 * RowBlock) {
        std::vector<qint32> upper(block.begin() + RowBlock, block.end());
        block.resize(RowBlock);
        blocks.insert(blocks.begin() + qsizetype(at) + 1, std::move(upper));
    }
}

void LiveMarks::RowList::Erase(qint32 row)
{
    const size_t at = BlockReaching(row);
    if (at == blocks.size())
        return;
    std::vector<qint32> &block = blocks[at];
    const auto found = std::lower_bound(block.begin(), block.end(), row);
    if (found == block.end() || *found != row)
        return;
    block.erase(found);
    if (block.empty())
        blocks.erase(blocks.begin() + qsizetype(at));
}

qint32 LiveMarks::RowList::LastBefore(qint32 row) const
{
    const size_t at = BlockReaching(row);
    if (at < blocks.size()) {
        const std::vector<qint32> &block = blocks[at];
        const auto found = std::lower_bound(block.begin(), block.end(), row);
        if (found != block.begin())
            return *(found - 1);
    }
    return at > 0 ? blocks[at - 1].back() : -1;
}

qint32 LiveMarks::RowList::FirstAfter(qint32 row) const
{
    const size_t at = BlockReaching(row + 1);
    if (at == blocks.size())
        return INT_MAX;
    const std::vector<qint32> &block = blocks[at];
    return *std::upper_bound(block.begin(), block.end(), row);
}

namespace {

qint32 LastBefore(const LiveMarks::RowList *list, qint32 row)
{
    return list ? list->LastBefore(row) : -1;
}

qint32 FirstAfter(const LiveMarks::RowList *list, qint32 row)
{
    return list ? list->FirstAfter(row) : INT_MAX;
}

} // namespace

void LiveMarks::Reset(std::u32string newLetters, const std::vector<bool> &noShortcut,
                      const Scopes &newScopes)
{
    scopes = &newScopes;
    letters = std::move(newLetters);
    marks = shortcuts::Marks(letters, noShortcut, newScopes);
    wantsNone.assign(marks.size(), false);
    for (size_t p = 0; p < marks.size(); ++p)
        wantsNone[p] = marks[p].kind == Mark::Kind::NoShortcut;
    changed.clear();
    lists.clear();
    built = false;
    shapeKnown = false;
}

bool LiveMarks::Takes(qint32 row) const
{
    const Part part = scopes->RowAt(size_t(row)).part;
    return part != Part::Literal && TakesKeys(part) && letters[size_t(row)] != 0;
}

void LiveMarks::Change(size_t row, char32_t letter, bool noShortcut)
{
    if (row >= marks.size())
        return;
    const qint32 r = qint32(row);
    const char32_t before = Takes(r) ? letters[row] : 0;
    if (built && changed.size() / 2 >= ChangesJudgedAlone) {
        // A change of many rows: the whole analysis judges them, and the lists
        // are built again when single rows change next.
        lists.clear();
        built = false;
    }
    if (built && before != 0)
        Remove(r);
    letters[row] = letter;
    wantsNone[row] = noShortcut;
    if (built && Takes(r))
        Insert(r);
    changed.push_back(r);
    changed.push_back(qint32(before));
}

// The kept lists describe trees whose page controls stand in scopes and whose
// pages are scopes, every row in a scope.
bool LiveMarks::Usable()
{
    if (shapeKnown)
        return shapeUsable;
    shapeKnown = true;
    shapeUsable = false;
    const std::vector<Scopes::Node> &nodes = scopes->Nodes();
    children.assign(nodes.size(), {});
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Id parent = nodes[i].parent;
        if (parent >= Id(i))
            return false;
        if (nodes[i].pages ? parent < 0 || nodes[size_t(parent)].pages
                           : parent >= 0 && !nodes[size_t(parent)].pages)
            return false;
        if (parent >= 0)
            children[size_t(parent)].push_back(Id(i));
    }
    for (size_t p = 0; p < marks.size(); ++p) {
        const Id scope = ScopeOf(qint32(p));
        if (scope < 0 || size_t(scope) >= nodes.size() || nodes[size_t(scope)].pages)
            return false;
    }
    shapeUsable = true;
    return true;
}

LiveMarks::List *LiveMarks::Find(Id node, bool own, char32_t letter)
{
    const auto found = lists.find((quint64(node) << 33) | (quint64(own) << 32) | letter);
    return found == lists.end() ? nullptr : &found->second;
}

LiveMarks::List &LiveMarks::Get(Id node, bool own, char32_t letter)
{
    return lists[(quint64(node) << 33) | (quint64(own) << 32) | letter];
}

// A scope's own rows: its subtree's when it holds no page control.
const LiveMarks::List *LiveMarks::Own(Id scope, char32_t letter)
{
    return Find(scope, !children[size_t(scope)].empty(), letter);
}

void LiveMarks::Build()
{
    lists.clear();
    const std::vector<Scopes::Node> &nodes = scopes->Nodes();
    // Rows of one scope and letter mostly come together: the last list asked
    // for is kept at hand.
    quint64 lastKey = ~quint64(0);
    List *last = nullptr;
    auto append = [&](Id node, bool own, char32_t letter, qint32 row) {
        const quint64 key = (quint64(node) << 33) | (quint64(own) << 32) | letter;
        if (key != lastKey) {
            lastKey = key;
            last = &lists[key];
        }
        last->Append(row);
    };
    for (qint32 p = 0; p < qint32(marks.size()); ++p) {
        if (!Takes(p))
            continue;
        const char32_t letter = letters[size_t(p)];
        const Id scope = ScopeOf(p);
        if (!children[size_t(scope)].empty())
            Get(scope, true, letter).Append(p);
        append(scope, false, letter, p);
        for (Id node = nodes[size_t(scope)].parent; node >= 0; node = nodes[size_t(node)].parent)
            Get(node, false, letter).Append(p);
    }
    built = true;
}

void LiveMarks::Insert(qint32 row)
{
    const char32_t letter = letters[size_t(row)];
    auto put = [row](List &list) { list.Insert(row); };
    const Id scope = ScopeOf(row);
    if (!children[size_t(scope)].empty())
        put(Get(scope, true, letter));
    for (Id node = scope; node >= 0; node = scopes->Nodes()[size_t(node)].parent)
        put(Get(node, false, letter));
}

void LiveMarks::Remove(qint32 row)
{
    const char32_t letter = letters[size_t(row)];
    auto drop = [row](List *list) {
        if (list)
            list->Erase(row);
    };
    const Id scope = ScopeOf(row);
    if (!children[size_t(scope)].empty())
        drop(Find(scope, true, letter));
    for (Id node = scope; node >= 0; node = scopes->Nodes()[size_t(node)].parent)
        drop(Find(node, false, letter));
}

// The nearest earlier row with the row's letter that it competes with: the
// last of its scope's subtree, and for each page control above it, the last
// of the scope around the control that is not on the control's other pages.
qint32 LiveMarks::Nearest(qint32 row)
{
    const std::vector<Scopes::Node> &nodes = scopes->Nodes();
    const char32_t letter = letters[size_t(row)];
    const Id scope = ScopeOf(row);
    qint32 nearest = LastBefore(Find(scope, false, letter), row);
    for (Id node = scope; nodes[size_t(node)].parent >= 0;) {
        const Id pages = nodes[size_t(node)].parent;
        const Id outer = nodes[size_t(pages)].parent;
        nearest = qMax(nearest, LastBefore(Own(outer, letter), row));
        for (const Id other : children[size_t(outer)]) {
            if (other != pages)
                nearest = qMax(nearest, LastBefore(Find(other, false, letter), row));
        }
        node = outer;
    }
    return nearest;
}

// The later rows with the letter whose nearest row it is, or would be: those
// it competes with that no row between them hides it from.
void LiveMarks::Candidates(qint32 row, char32_t letter, std::vector<qint32> &out)
{
    const std::vector<Scopes::Node> &nodes = scopes->Nodes();
    Id root = ScopeOf(row);
    while (nodes[size_t(root)].parent >= 0)
        root = nodes[size_t(nodes[size_t(root)].parent)].parent;
    CandidatesIn(root, row, letter, INT_MAX, out);
}

// Within a scope's subtree, below bound: the first row after row of the
// subtree when it is the scope's own (every other row there sees it), then the
// same on each page seen with row, bounded by what else that page sees.
void LiveMarks::CandidatesIn(Id scope, qint32 row, char32_t letter, qint32 bound,
                             std::vector<qint32> &out)
{
    const qint32 first = FirstAfter(Find(scope, false, letter), row);
    if (first >= bound)
        return;
    if (ScopeOf(first) == scope)
        out.push_back(first);
    const qint32 below = qMin(bound, FirstAfter(Own(scope, letter), row));
    const std::vector<Id> &controls = children[size_t(scope)];
    // The two page controls whose first row after row comes first bound the
    // pages of every other control.
    qint32 least = INT_MAX, second = INT_MAX;
    Id leastControl = -1;
    for (const Id control : controls) {
        const qint32 after = FirstAfter(Find(control, false, letter), row);
        if (after < least) {
            second = least;
            least = after;
            leastControl = control;
        } else if (after < second) {
            second = after;
        }
    }
    const std::vector<Scopes::Node> &nodes = scopes->Nodes();
    for (const Id control : controls) {
        if (FirstAfter(Find(control, false, letter), row) >= below)
            continue;
        const qint32 pageBound = qMin(below, control == leastControl ? second : least);
        // On a page control above row only row's own page is seen with it.
        Id shown = -1;
        for (Id node = ScopeOf(row); node >= 0; node = nodes[size_t(node)].parent) {
            if (nodes[size_t(node)].parent == control)
                shown = node;
        }
        if (shown >= 0) {
            CandidatesIn(shown, row, letter, pageBound, out);
            continue;
        }
        for (const Id page : children[size_t(control)])
            CandidatesIn(page, row, letter, pageBound, out);
    }
}

bool LiveMarks::IsSource(qint32 row) const
{
    return !wantsNone[size_t(row)] || marks[size_t(row)].kind == Mark::Kind::Repeat;
}

Mark LiveMarks::Judge(qint32 row)
{
    const Part part = scopes->RowAt(size_t(row)).part;
    Mark mark;
    if (wantsNone[size_t(row)])
        mark.kind = Mark::Kind::NoShortcut;
    else if (letters[size_t(row)] == 0 && part == Part::Competes)
        mark.kind = Mark::Kind::Missing;
    if (Takes(row)) {
        const qint32 nearest = Nearest(row);
        if (nearest >= 0 && IsSource(nearest))
            mark = {Mark::Kind::Repeat, nearest + 1};
    }
    return mark;
}

std::vector<qint32> LiveMarks::Update(std::vector<Mark> *before)
{
    if (before)
        before->clear();
    std::vector<qint32> out;
    if (changed.empty())
        return out;
    const size_t count = changed.size() / 2;
    if (count > ChangesJudgedAlone || !Usable()) {
        const std::vector<Mark> old = std::move(marks);
        marks = shortcuts::Marks(letters, wantsNone, *scopes);
        for (size_t p = 0; p < marks.size(); ++p) {
            wantsNone[p] = marks[p].kind == Mark::Kind::NoShortcut;
            if (marks[p].kind != old[p].kind || marks[p].source != old[p].source) {
                out.push_back(qint32(p));
                if (before)
                    before->push_back(old[p]);
            }
        }
        changed.clear();
        return out;
    }
    if (!built)
        Build();
    // Rows are judged in table order, so a row's nearest row is settled
    // before it: a heap of the rows still to judge, smallest first.
    std::vector<qint32> due;
    auto push = [&due](qint32 row) {
        due.push_back(row);
        std::push_heap(due.begin(), due.end(), std::greater<>());
    };
    std::vector<qint32> found;
    for (size_t i = 0; i < changed.size(); i += 2) {
        const qint32 row = changed[i];
        const char32_t before = char32_t(changed[i + 1]);
        push(row);
        found.clear();
        if (before != 0)
            Candidates(row, before, found);
        if (Takes(row) && letters[size_t(row)] != before)
            Candidates(row, letters[size_t(row)], found);
        for (const qint32 candidate : found)
            push(candidate);
    }
    qint32 last = -1;
    while (!due.empty()) {
        std::pop_heap(due.begin(), due.end(), std::greater<>());
        const qint32 row = due.back();
        due.pop_back();
        if (row == last)
            continue;
        last = row;
        const Mark mark = Judge(row);
        Mark &now = marks[size_t(row)];
        if (mark.kind == now.kind && mark.source == now.source)
            continue;
        const bool wasSource = IsSource(row);
        if (before)
            before->push_back(now);
        now = mark;
        out.push_back(row);
        // Whether a row can be repeated changed: so may the marks of the rows
        // it is nearest to.
        if (IsSource(row) != wasSource && Takes(row)) {
            found.clear();
            Candidates(row, letters[size_t(row)], found);
            for (const qint32 candidate : found)
                push(candidate);
        }
    }
    for (size_t i = 0; i < changed.size(); i += 2)
        wantsNone[size_t(changed[i])] = marks[size_t(changed[i])].kind == Mark::Kind::NoShortcut;
    for (const qint32 row : out)
        wantsNone[size_t(row)] = marks[size_t(row)].kind == Mark::Kind::NoShortcut;
    changed.clear();
    return out;
}

void LiveMarks::Assigned(const std::vector<Assignment> &rows)
{
    // Many rows at once: the lists are built again when single rows change next.
    if (built && rows.size() > ChangesJudgedAlone) {
        lists.clear();
        built = false;
    }
    for (const Assignment &assignment : rows) {
        const qint32 row = assignment.row - 1;
        const char32_t letter = assignment.letter;
        if (row < 0 || size_t(row) >= marks.size())
            continue;
        letters[size_t(row)] = letter;
        if (built && Takes(row))
            Insert(row);
        marks[size_t(row)] = {};
    }
}

std::vector<Assignment> AutoAssign(const std::vector<QString> &captions,
                                   const std::vector<bool> &noShortcut, const Scopes &scopes)
{
    return AutoAssign(
        Letters(captions), [&](size_t row) { return captions[row]; }, noShortcut, scopes);
}

std::vector<Assignment> AutoAssign(size_t count,
                                   const std::function<QString(size_t row)> &captionOf,
                                   const std::vector<bool> &noShortcut, const Scopes &scopes)
{
    std::u32string letters(count, 0);
    for (size_t p = 0; p < count; ++p)
        letters[p] = Folded(LetterOf(captionOf(p)));
    return AutoAssign(letters, captionOf, noShortcut, scopes);
}

namespace {

// Serves the rows into changed, which it empties first; captionOf gives a
// caption by value or in place.
template<class CaptionOf>
void Assign(const std::u32string &letters, const CaptionOf &captionOf,
            const std::vector<bool> &noShortcut, const Scopes &scopes, HeldLetters &held,
            std::vector<Assignment> &changed)
{
    changed.clear();
    for (size_t p = 0; p < letters.size(); ++p) {
        const Scopes::Row row = scopes.RowAt(p);
        if (letters[p] != 0 && TakesKeys(row.part))
            held.Add(row.scope, letters[p]);
    }
    // What is known of the digits and A to Z held around the scope of the last
    // row served, one bit each: rows of one scope mostly come together, and
    // only their own assignments change what that scope sees until a row of
    // another scope is served, so each letter is looked up once per run of rows.
    Id knownScope = -1;
    quint64 known = 0, heldThere = 0;
    for (size_t p = 0; p < letters.size(); ++p) {
        const Scopes::Row row = scopes.RowAt(p);
        if (WantsNone(noShortcut, p) || letters[p] != 0 || row.part != Part::Competes)
            continue;
        const QString &caption = captionOf(p);
        // A caption with no room for the "&" gets no letter rather than losing one.
        if (caption.size() >= CaptionCapacity)
            continue;
        if (row.scope != knownScope) {
            knownScope = row.scope;
            known = heldThere = 0;
        }
        // The first single "&" decides the letter, so a new "&" counts only
        // before it: one after it (as in "&" NUL "x") would never become the
        // letter, and every run would add another. Before it stand only "&&"
        // pairs, and an "&" is never put before an "&". The scan for digits and
        // A to Z finds that "&" on its way.
        const qsizetype size = caption.size();
        const QChar *text = caption.constData();
        auto assign = [&](qsizetype q, char32_t folded) {
            held.Add(row.scope, folded);
            if (const qint32 index = HeldLetters::DenseIndex(folded); index >= 0) {
                known |= quint64(1) << index;
                heldThere |= quint64(1) << index;
            }
            // Built in one piece: a copy that an insert then detaches costs a
            // second pass over the caption.
            QString assigned(size + 1, Qt::Uninitialized);
            QChar *out = assigned.data();
            std::copy(text, text + q, out);
            out[q] = u'&';
            std::copy(text + q, text + size, out + q + 1);
            changed.push_back({qint32(p + 1), std::move(assigned), folded});
        };
        // Digits and A to Z first, each one UTF-16 unit.
        qsizetype end = size;
        bool otherScripts = false;
        bool done = false;
        for (qsizetype q = 0; q < size; ++q) {
            const char16_t unit = text[q].unicode();
            if (unit >= 128) {
                otherScripts = true;
                continue;
            }
            // Neither a candidate nor an "&", or a letter known to be held.
            const quint64 bit = UnitBits[unit];
            if (!(bit & ~heldThere))
                continue;
            if (bit == AmpersandBit) {
                if (q + 1 < size && text[q + 1] == u'&') {
                    ++q;
                    continue;
                }
                end = q;
                break;
            }
            const qint32 index = std::countr_zero(bit);
            if (!(known & bit)) {
                known |= bit;
                if (held.HeldDense(row.scope, index)) {
                    heldThere |= bit;
                    continue;
                }
            }
            assign(q, index < 10 ? U'0' + char32_t(index) : U'a' + char32_t(index - 10));
            done = true;
            break;
        }
        // Then letters of other scripts with case, surrogate pairs taken whole.
        for (qsizetype q = 0; otherScripts && !done && q < end;) {
            const auto [c, length] = CodePointAt(caption, q);
            if (c >= 128 && IsCasedLetter(c) && !held.Held(row.scope, Folded(c))) {
                assign(q, Folded(c));
                done = true;
            }
            q += length;
        }
    }
}

} // namespace

std::vector<Assignment> AutoAssign(const std::u32string &letters,
                                   const std::function<QString(size_t)> &captionOf,
                                   const std::vector<bool> &noShortcut, const Scopes &scopes)
{
    std::vector<qint32> dense;
    std::unordered_map<quint64, qint32> other;
    HeldLetters held(scopes, dense, other);
    std::vector<Assignment> changed;
    Assign(letters, captionOf, noShortcut, scopes, held, changed);
    return changed;
}

std::vector<Assignment> AutoAssigner::Run(const std::u32string &letters,
                                          const CaptionReader &captionOf,
                                          const std::vector<bool> &noShortcut, const Scopes &scopes)
{
    HeldLetters held(scopes, dense, other);
    std::vector<Assignment> assigned;
    Assign(letters, captionOf, noShortcut, scopes, held, assigned);
    return assigned;
}

std::vector<Assignment> AutoAssigner::Run(size_t count, const CaptionReader &captionOf,
                                          const std::vector<bool> &noShortcut, const Scopes &scopes)
{
    std::u32string letters(count, 0);
    for (size_t p = 0; p < count; ++p)
        letters[p] = Folded(LetterOf(captionOf(p)));
    return Run(letters, captionOf, noShortcut, scopes);
}

std::vector<Finding> Findings(const std::vector<QString> &captions, const Scopes &scopes,
                              const std::vector<bool> &noShortcut)
{
    return Findings(Letters(captions), scopes, noShortcut);
}

std::vector<Finding> Findings(const std::u32string &letters, const Scopes &scopes,
                              const std::vector<bool> &noShortcut)
{
    std::vector<Finding> findings;
    EachFinding(letters, scopes, noShortcut,
                [&](const Finding &finding) { findings.push_back(finding); });
    return findings;
}

void EachFinding(const std::u32string &letters, const Scopes &scopes,
                 const std::vector<bool> &noShortcut,
                 const std::function<void(const Finding &)> &each)
{
    const size_t n = letters.size();
    auto add = [&](size_t p, Part part, char32_t letter, Mark mark) {
        const qint32 row = qint32(p + 1);
        if (part == Part::Inert && letter != 0)
            each({Finding::Kind::LabelWithoutTarget, row, 0, letter});
        if (part == Part::Hidden && letter != 0)
            each({Finding::Kind::HiddenLetter, row, 0, letter});
        if (mark.kind == Mark::Kind::Repeat)
            each({Finding::Kind::RepeatedLetter, row, mark.source, letter});
        else if (mark.kind == Mark::Kind::Missing)
            each({Finding::Kind::MissingLetter, row, 0, 0});
    };
    const std::vector<Scopes::Node> &nodes = scopes.Nodes();
    // The letters are numbered first, in the order they are first met: with
    // too many scopes and letters for one table, Marks() goes letter by
    // letter, and that must be known before the first finding is given.
    // Mostly no more than ASCII's 128 and the rows beyond it tell that one does.
    LetterIds ids;
    size_t most = 128;
    for (const char32_t letter : letters)
        most += letter >= 128;
    if (!OneTable(nodes.size(), std::min(most, n))) {
        for (size_t p = 0; p < n; ++p) {
            const Part part = scopes.RowAt(p).part;
            if (letters[p] != 0 && part != Part::Literal && TakesKeys(part))
                ids.Of(letters[p]);
        }
    }
    if (!OneTable(nodes.size(), size_t(ids.Count()))) {
        const std::vector<Mark> marks = Marks(letters, noShortcut, scopes);
        for (size_t q = 0; q < n; ++q) {
            const Part part = scopes.RowAt(q).part;
            add(q, part, part == Part::Literal ? 0 : letters[q], marks[q]);
        }
        return;
    }
    // Each row's mark as Marks() gives it, made as the rows go while one table
    // does for all scopes and letters, so that no mark, letter number or scope
    // is kept per row: a large form has a million rows. The table holds each
    // letter's states of all scopes together, so a letter first met adds its
    // own at the end.
    Repeats repeats(scopes, noShortcut, n);
    std::vector<Last> last;
    for (size_t p = 0; p < n; ++p) {
        const Scopes::Row row = scopes.RowAt(p);
        const char32_t letter = row.part == Part::Literal ? 0 : letters[p];
        Mark mark;
        if (WantsNone(noShortcut, p))
            mark.kind = Mark::Kind::NoShortcut;
        else if (letter == 0 && row.part == Part::Competes)
            mark.kind = Mark::Kind::Missing;
        if (letter != 0 && TakesKeys(row.part)) {
            const size_t id = size_t(ids.Of(letter));
            if (id * nodes.size() == last.size())
                last.resize(last.size() + nodes.size());
            if (const qint32 source
                = repeats.Visit(last, qint32(p), row.scope, id * nodes.size(), 1))
                mark = {Mark::Kind::Repeat, source};
        }
        add(p, row.part, letter, mark);
    }
}

QString RuleName(Finding::Kind kind)
{
    switch (kind) {
    case Finding::Kind::RepeatedLetter: return QStringLiteral("repeated-letter");
    case Finding::Kind::MissingLetter: return QStringLiteral("missing-letter");
    case Finding::Kind::LabelWithoutTarget: return QStringLiteral("label-without-target");
    case Finding::Kind::HiddenLetter: return QStringLiteral("hidden-letter");
    }
    return {};
}

} // namespace shortcuts
