#include "analysis.h"

#include <array>
#include <unordered_map>

namespace shortcuts {

namespace {
constexpr size_t CandidateCount = 36;
// '0' to '9', then 'A' to 'Z'.
constexpr size_t CandidateIndex(char32_t c)
{
    return c <= U'9' ? c - U'0' : 10 + (c - U'A');
}
} // namespace

char32_t LetterOf(const QString &caption)
{
    const qsizetype amp = caption.indexOf(u'&');
    if (amp < 0 || amp + 1 >= caption.size())
        return 0;
    const QChar first = caption[amp + 1];
    if (first.isHighSurrogate() && amp + 2 < caption.size() && caption[amp + 2].isLowSurrogate())
        return QChar::surrogateToUcs4(first, caption[amp + 2]);
    return first.unicode();
}

std::u32string Letters(const std::vector<QString> &captions)
{
    std::u32string letters;
    letters.reserve(captions.size());
    for (const QString &caption : captions)
        letters.push_back(UpperCase(LetterOf(caption)));
    return letters;
}

std::vector<Mark> Marks(const std::u32string &letters, const std::vector<bool> &noShortcut)
{
    const size_t n = letters.size();
    std::vector<Mark> marks(n);
    // A row is marked by the nearest earlier row with its letter, if that row
    // was a source when its turn came; only earlier rows decide that, so one
    // pass in row order settles every mark.
    // The last row of each letter: ASCII letters in a table, any other in a map.
    constexpr size_t None = size_t(-1);
    std::array<size_t, 128> lastAscii;
    lastAscii.fill(None);
    std::unordered_map<char32_t, size_t> lastOther;
    auto lastRowOf = [&](char32_t letter) -> size_t & {
        return letter < 128 ? lastAscii[letter] : lastOther.try_emplace(letter, None).first->second;
    };
    std::vector<bool> isSource(n, false);
    for (size_t p = 0; p < n; ++p) {
        const bool wantsNone = p < noShortcut.size() && noShortcut[p];
        const char32_t letter = letters[p];
        if (letter == 0) {
            marks[p].kind = wantsNone ? Mark::Kind::NoShortcut : Mark::Kind::Missing;
            continue;
        }
        marks[p].kind = wantsNone ? Mark::Kind::NoShortcut : Mark::Kind::None;
        isSource[p] = !wantsNone;
        size_t &last = lastRowOf(letter);
        if (last != None && isSource[last]) {
            marks[p] = {Mark::Kind::Repeat, qint32(last + 1)};
            isSource[p] = true;
        }
        last = p;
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
                                   const std::vector<bool> &noShortcut)
{
    const std::u32string letters = Letters(captions);
    // Only candidates are ever handed out, so the letters held are kept as a set
    // of candidates: one look per character instead of a search of every row.
    std::array<bool, CandidateCount> held {};
    for (const char32_t letter : letters) {
        if (IsCandidate(letter))
            held[CandidateIndex(letter)] = true;
    }
    std::vector<Assignment> changed;
    for (size_t p = 0; p < captions.size(); ++p) {
        if ((p < noShortcut.size() && noShortcut[p]) || letters[p] != 0)
            continue;
        const QString &caption = captions[p];
        // A caption with no room for the "&" gets no letter rather than losing one.
        if (caption.size() >= CaptionCapacity)
            continue;
        // The first "&" decides the letter, so a new "&" counts only before it:
        // one after it (as in "&" NUL "x") would never become the letter, and
        // every run would add another.
        const qsizetype firstAmp = caption.indexOf(u'&');
        const qsizetype end = firstAmp < 0 ? caption.size() : firstAmp;
        for (qsizetype q = 0; q < end; ++q) {
            const char32_t c = UpperCase(caption[q].unicode());
            if (!IsCandidate(c) || held[CandidateIndex(c)])
                continue;
            held[CandidateIndex(c)] = true;
            QString assigned = caption;
            assigned.insert(q, u'&');
            changed.push_back({qint32(p + 1), assigned});
            break;
        }
    }
    return changed;
}

} // namespace shortcuts
