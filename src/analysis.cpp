#include "analysis.h"

#include <array>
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
    static qint32 DenseIndex(char32_t letter)
    {
        if (letter >= U'0' && letter <= U'9')
            return qint32(letter - U'0');
        if (letter >= U'a' && letter <= U'z')
            return 10 + qint32(letter - U'a');
        return -1;
    }

    explicit HeldLetters(const Scopes &scopes)
        : nodes(scopes.Nodes()), dense(nodes.size() * DenseCount, 0)
    {}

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
    std::vector<qint32> dense;
    std::unordered_map<quint64, qint32> other;
};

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

    // For each scope and letter, the last row so far in the scope's subtree,
    // the page control it was reached through (-1: the scope's own), and the
    // last row reached through any other way. The nearest row a row competes
    // with is then the last of its own scope's subtree, or, for each page
    // control above it, the last of the control's scope reached other than
    // through the control.
    struct Last
    {
        qint32 row = -1;
        Id through = -2;
        qint32 other = -1;
    };
    const std::vector<Scopes::Node> &nodes = scopes.Nodes();
    std::vector<bool> isSource(n, false);
    // The state of (scope, letter) stands at offset + scope * stride.
    auto visit = [&](std::vector<Last> &last, qint32 p, size_t offset, size_t stride) {
        const Id scope = scopeOf[size_t(p)];
        qint32 nearest = last[offset + size_t(scope) * stride].row;
        for (Id node = scope; nodes[size_t(node)].parent >= 0;) {
            const Id pages = nodes[size_t(node)].parent;
            const Id outer = nodes[size_t(pages)].parent;
            const Last &seen = last[offset + size_t(outer) * stride];
            nearest = qMax(nearest, seen.through != pages ? seen.row : seen.other);
            node = outer;
        }
        isSource[size_t(p)] = !WantsNone(noShortcut, size_t(p));
        if (nearest >= 0 && isSource[size_t(nearest)]) {
            marks[size_t(p)] = {Mark::Kind::Repeat, nearest + 1};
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
    };

    const size_t letterCount = size_t(ids.Count());
    if (nodes.size() * letterCount <= (size_t(1) << 22)) {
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

std::vector<Assignment> AutoAssign(const std::vector<QString> &captions,
                                   const std::vector<bool> &noShortcut, const Scopes &scopes)
{
    return AutoAssign(
        Letters(captions), [&](size_t row) { return captions[row]; }, noShortcut, scopes);
}

std::vector<Assignment> AutoAssign(const std::u32string &letters,
                                   const std::function<QString(size_t)> &captionOf,
                                   const std::vector<bool> &noShortcut, const Scopes &scopes)
{
    HeldLetters held(scopes);
    for (size_t p = 0; p < letters.size(); ++p) {
        const Scopes::Row row = scopes.RowAt(p);
        if (letters[p] != 0 && TakesKeys(row.part))
            held.Add(row.scope, letters[p]);
    }
    std::vector<Assignment> changed;
    // What is known of the digits and A to Z held around the scope of the last
    // row served, one bit each: rows of one scope mostly come together, and
    // only their own assignments change what that scope sees until a row of
    // another scope is served, so each letter is looked up once per run of rows.
    Id knownScope = -1;
    quint64 known = 0, heldThere = 0;
    auto heldDense = [&](Id scope, qint32 index) {
        if (scope != knownScope) {
            knownScope = scope;
            known = heldThere = 0;
        }
        const quint64 bit = quint64(1) << index;
        if (!(known & bit)) {
            known |= bit;
            if (held.HeldDense(scope, index))
                heldThere |= bit;
        }
        return (heldThere & bit) != 0;
    };
    for (size_t p = 0; p < letters.size(); ++p) {
        const Scopes::Row row = scopes.RowAt(p);
        if (WantsNone(noShortcut, p) || letters[p] != 0 || row.part != Part::Competes)
            continue;
        const QString caption = captionOf(p);
        // A caption with no room for the "&" gets no letter rather than losing one.
        if (caption.size() >= CaptionCapacity)
            continue;
        // The first single "&" decides the letter, so a new "&" counts only
        // before it: one after it (as in "&" NUL "x") would never become the
        // letter, and every run would add another. Before it stand only "&&"
        // pairs, and an "&" is never put before an "&".
        const qsizetype marking = MarkingAmpersand(caption);
        const qsizetype end = marking < 0 ? caption.size() : marking;
        auto assign = [&](qsizetype q, char32_t folded) {
            held.Add(row.scope, folded);
            if (const qint32 index = HeldLetters::DenseIndex(folded);
                index >= 0 && row.scope == knownScope) {
                known |= quint64(1) << index;
                heldThere |= quint64(1) << index;
            }
            QString assigned = caption;
            assigned.insert(q, u'&');
            changed.push_back({qint32(p + 1), assigned});
        };
        // Digits and A to Z first, each one UTF-16 unit.
        bool otherScripts = false;
        bool done = false;
        for (qsizetype q = 0; q < end && !done; ++q) {
            const char16_t unit = caption[q].unicode();
            if (unit >= 128) {
                otherScripts = true;
                continue;
            }
            const char32_t folded = unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit;
            const qint32 index = HeldLetters::DenseIndex(folded);
            if (index >= 0 && !heldDense(row.scope, index)) {
                assign(q, folded);
                done = true;
            }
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
    return changed;
}

std::vector<Finding> Findings(const std::vector<QString> &captions, const Scopes &scopes,
                              const std::vector<bool> &noShortcut)
{
    return Findings(Letters(captions), scopes, noShortcut);
}

std::vector<Finding> Findings(const std::u32string &letters, const Scopes &scopes,
                              const std::vector<bool> &noShortcut)
{
    const std::vector<Mark> marks = Marks(letters, noShortcut, scopes);
    std::vector<Finding> findings;
    for (size_t p = 0; p < letters.size(); ++p) {
        const Part part = scopes.RowAt(p).part;
        const qint32 row = qint32(p + 1);
        const char32_t letter = part == Part::Literal ? 0 : letters[p];
        if (part == Part::Inert && letter != 0)
            findings.push_back({Finding::Kind::LabelWithoutTarget, row, 0, letter});
        if (part == Part::Hidden && letter != 0)
            findings.push_back({Finding::Kind::HiddenLetter, row, 0, letter});
        if (marks[p].kind == Mark::Kind::Repeat)
            findings.push_back({Finding::Kind::RepeatedLetter, row, marks[p].source, letter});
        else if (marks[p].kind == Mark::Kind::Missing)
            findings.push_back({Finding::Kind::MissingLetter, row, 0, 0});
    }
    return findings;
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
