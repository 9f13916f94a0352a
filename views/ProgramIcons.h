#pragma once

#include <QIcon>
#include <QImage>

// The program icons, drawn rather than stored so they stay crisp at every size.
//   rating:     two overlapping bell curves, black (noise) and blue (signal), crossed by four
//               red vertical criterion lines, on green;
//   conditions: a black rising curve with red data points near it, in a frame, on cyan.
enum class ProgramKind { Rating, Conditions };

QImage RenderProgramIcon(ProgramKind kind, int size);
QIcon ProgramIcon(ProgramKind kind);
