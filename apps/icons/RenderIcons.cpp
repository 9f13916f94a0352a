// Renders the program icons as PNG files in the freedesktop icon-theme layout:
//   render_icons DIR  ->  DIR/hicolor/NxN/apps/{ordavin,borvane}.png
#include "conditions/ConditionsAnalysis.h"
#include "rating/RatingAnalysis.h"
#include "views/ProgramIcons.h"

#include <QDir>
#include <QImage>

#include <cstdio>

namespace {

// The installed programs: each the window of one analysis.
struct InstalledProgram {
    const char* file;
    const AnalysisKind& (*analysis)();
};
constexpr InstalledProgram Programs[] = {
    { "ordavin.png", RatingAnalysis },
    { "borvane.png", ConditionsAnalysis },
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_icons DIR\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (int size : { 16, 24, 32, 48, 64, 128, 256 }) {
        const QString folder = QString("hicolor/%1x%1/apps").arg(size);
        if (!root.mkpath(folder))
            return 1;
        const QDir apps(root.filePath(folder));
        for (const InstalledProgram& program : Programs)
            if (!RenderProgramIcon(program.analysis(), size).save(apps.filePath(program.file)))
                return 1;
    }
    return 0;
}
