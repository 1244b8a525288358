// The modal input box.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace vcl {

// Shows a small modal box asking for one line of text. Returns the edited text on
// OK, the default text on Cancel, Escape or closing the box.
QString InputBox(const QString &caption, const QString &prompt, const QString &defaultText);

// Tests answer the box in advance: while an answerer is set, InputBox shows
// nothing and returns the answer, or the default text for std::nullopt (a cancel).
using InputBoxAnswerer = std::function<std::optional<QString>(
    const QString &caption, const QString &prompt, const QString &defaultText)>;
void SetInputBoxAnswerer(InputBoxAnswerer answerer);

// The longest text the box's field takes.
constexpr int InputBoxMaxLength = 255;

} // namespace vcl
