// Text widths from a table of character advances, for the texts whose width is
// the sum of their characters' own.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <array>
#include <memory>

namespace vcl {

// The advances of one font, learnt a character at a time. A character is taken
// only when the table can vouch for it: a letter, digit, symbol, punctuation or
// space of Latin, Greek or Cyrillic, or a punctuation or currency sign, that the
// font itself holds, no mark, no control, no format character, and shaped next
// to itself and to every character taken before it without any change of glyphs
// or advances. With kerning on, the letters of kerned pairs fail that test and
// are measured by Qt.
class TAdvances
{
public:
    explicit TAdvances(const QFont &font);

    // The table shared by every canvas measuring in this font.
    static std::shared_ptr<TAdvances> Of(const QFont &font);

    const QFont &Font() const { return font; }
    // The width QFontMetrics::horizontalAdvance gives, or -1 when the table
    // cannot vouch for some character of the text.
    int Width(QStringView text)
    {
        // Nearly every text holds only characters learnt before: one pass adds
        // the advances and notes whether any was not, which the careful pass
        // then learns or refuses.
        qint64 sum = 0;
        qint32 unlearnt = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= Covered)
                return -1;
            const qint32 advance = advances[u];
            sum += advance;
            unlearnt |= advance;
        }
        return unlearnt >= 0 ? Rounded(sum) : LearningWidth(text);
    }

private:
    // Latin, Greek, Cyrillic, general punctuation and currency signs; the
    // scripts between them and beyond shape in context and are never taken.
    static constexpr char16_t Covered = 0x2100;
    static constexpr qint32 Unknown = -1;
    static constexpr qint32 Refused = -2;

    qint32 Learn(char16_t u);
    int LearningWidth(QStringView text);
    // Qt's layout adds advances in 1/64 pixel and rounds the sum half up.
    static int Rounded(qint64 sum) { return int((sum + 32) >> 6); }

    QFont font;
    QFontMetricsF metrics;
    std::array<qint32, Covered> advances;
    QString taken; // every character vouched for, in the order learnt
};

} // namespace vcl
