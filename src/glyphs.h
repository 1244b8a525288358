#pragma once

#include <QIcon>
#include <QPixmap>

// Artwork drawn in code so the program ships without image files.
//
// The bit-button glyphs are two-image strips: the normal image on the left
// half, the greyed image for the disabled state on the right half.
namespace glyphs {

QPixmap okGlyph(); // 36 x 18
QPixmap cancelGlyph(); // 36 x 18
QPixmap checkMarkGlyph(); // 36 x 19
QPixmap prohibitionGlyph(); // 36 x 18
QPixmap circlingArrowsGlyph(); // 36 x 18
QPixmap openDoorGlyph(); // 36 x 18
QPixmap runningFigureGlyph(); // 36 x 18

QPixmap ampersandGlyph(); // 24 x 24, single image

QIcon appIcon(); // same motif as data/quellmar.svg

} // namespace glyphs
