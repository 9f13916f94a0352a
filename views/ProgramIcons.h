#pragma once

#include "fit/AnalysisKind.h"

#include <QIcon>
#include <QImage>

// The icon of the program of each analysis, drawn rather than stored so it stays crisp at every
// size.
//   rating:     two overlapping bell curves, black (noise) and blue (signal), crossed by four
//               red vertical criterion lines, on green;
//   conditions: a black rising curve with red data points near it, in a frame, on cyan;
//   any other:  the rising curve alone, in a frame, on grey, until it is given a drawing here.
QImage RenderProgramIcon(const AnalysisKind& kind, int size);
QIcon ProgramIcon(const AnalysisKind& kind);
