// Tests on eight bytes of text at once, for the scans of captions and names,
// which mostly find plain ASCII: each is nonzero when some byte of the word
// qualifies (no more is told: which byte it is, these do not say).
#pragma once

#include <QtGlobal>
#include <cstring>

namespace formfile::words {

constexpr quint64 Ones = 0x0101010101010101, Highs = 0x8080808080808080;

// The eight bytes from `at`.
inline quint64 At(const void *at)
{
    quint64 word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// A byte below `limit`, which is at most 0x80.
constexpr quint64 Below(quint64 word, unsigned char limit)
{
    return (word - Ones * limit) & ~word & Highs;
}

// A byte from 0x7F on.
constexpr quint64 FromDelete(quint64 word)
{
    return ((word + Ones) | word) & Highs;
}

// A byte from 0x80 on.
constexpr quint64 High(quint64 word)
{
    return word & Highs;
}

// A byte of that value.
constexpr quint64 Equal(quint64 word, unsigned char byte)
{
    const quint64 other = word ^ (Ones * byte);
    return (other - Ones) & ~other & Highs;
}

// A byte that is not printable ASCII, or is a quote: what a caption of one
// quoted piece cannot hold as it is.
constexpr quint64 NotPlain(quint64 word)
{
    return Below(word, 0x20) | FromDelete(word) | Equal(word, '\'');
}

// The same of one byte.
constexpr bool NotPlainByte(uchar byte)
{
    return byte < 0x20 || byte >= 0x7F || byte == '\'';
}

// Whether a byte of [data, data + size) qualifies: eight at a time by
// `inWord`, the last few one at a time by `isByte`.
template<class InWord, class IsByte>
bool Any(const char *data, size_t size, InWord inWord, IsByte isByte)
{
    size_t i = 0;
    for (; i + sizeof(quint64) <= size; i += sizeof(quint64)) {
        if (inWord(At(data + i)))
            return true;
    }
    for (; i < size; ++i) {
        if (isByte(uchar(data[i])))
            return true;
    }
    return false;
}

} // namespace formfile::words
