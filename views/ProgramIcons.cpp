/*
 * Paints program icons as vector drawings in a fixed square of 32 units, which the painter scales
 * to the pixel size asked for. A table pairs an analysis name with a drawing function, and a name
 * without an entry gets the plain framed curve. One icon gathers the same drawing rendered at
 * several sizes.
 */
#include "views/ProgramIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {

// Drawing units: a 32 x 32 square.
constexpr double Units = 32;

// Samples the curve at 65 points, half a unit apart. y grows downwards, so the height is
// subtracted: centre 11, height 20 and baseline 28 put the peak at y = 8.
QPainterPath BellCurve(double centre, double spread, double height, double baseline)
{
    QPainterPath path;
    for (int i = 0; i <= 64; ++i) {
        const double x = i * Units / 64;
        const double z = (x - centre) / spread;
        const double y = baseline - height * std::exp(-z * z / 2);
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    return path;
}

void DrawRating(QPainter& p)
{
    // Painting order is stacking order: background, vertical lines, curves, then the baseline over
    // their feet.
    p.fillRect(QRectF(0, 0, Units, Units), QColor(0, 160, 0));
    const double baseline = 28;
    p.setPen(QPen(Qt::red, 1.4));
    for (double x : { 8.5, 13.0, 17.5, 22.0 })
        p.drawLine(QPointF(x, 5), QPointF(x, baseline + 1));
    p.setPen(QPen(Qt::black, 1.8));
    p.drawPath(BellCurve(11, 4.2, 20, baseline));
    p.setPen(QPen(QColor(0, 0, 230), 1.8));
    p.drawPath(BellCurve(19.5, 5.0, 17, baseline));
    p.setPen(QPen(Qt::black, 1.0));
    p.drawLine(QPointF(1, baseline), QPointF(31, baseline));
}

// A concave operating characteristic from the lower left to the upper right of a frame.
QRectF DrawFramedCurve(QPainter& p, const QColor& background)
{
    p.fillRect(QRectF(0, 0, Units, Units), background);
    const QRectF frame(4, 4, 24, 24);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(QColor(230, 255, 255));
    p.drawRect(frame);
    QPainterPath curve;
    for (int i = 0; i <= 40; ++i) {
        const double f = i / 40.0;
        // Steep at first, then flat: f = 0.5 gives h of about 0.835, which is the point (16, 7.96)
        // in the frame.
        const double h = 1 - std::pow(1 - f, 2.6);
        const QPointF point(frame.left() + f * frame.width(), frame.bottom() - h * frame.height());
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    // drawPath fills with the current brush, so the frame's fill must be off before the open curve
    // is drawn.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1.6));
    p.drawPath(curve);
    return frame;
}

void DrawConditions(QPainter& p)
{
    DrawFramedCurve(p, QColor(0, 220, 230));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    for (const QPointF& point :
         { QPointF(7.5, 17.0), QPointF(11.0, 11.5), QPointF(16.5, 9.0), QPointF(22.0, 6.8) })
        p.drawEllipse(point, 1.7, 1.7);
}

void DrawOther(QPainter& p)
{
    DrawFramedCurve(p, QColor(190, 190, 190));
}

// The drawing of each analysis's program, by the analysis's name.
struct Drawing {
    std::string_view analysis;
    void (*draw)(QPainter&);
};
constexpr Drawing Drawings[] = {
    { "rating", DrawRating },
    { "conditions", DrawConditions },
};

} // namespace

QImage RenderProgramIcon(const AnalysisKind& kind, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Units is a double, so small sizes do not truncate: 16 pixels give a scale of 0.5.
    painter.scale(size / Units, size / Units);
    void (*draw)(QPainter&) = DrawOther;
    for (const Drawing& drawing : Drawings)
        if (drawing.analysis == kind.name)
            draw = drawing.draw;
    draw(painter);
    return image;
}

QIcon ProgramIcon(const AnalysisKind& kind)
{
    QIcon icon;
    // QPixmap needs the application object, so call this only after it is made; RenderProgramIcon
    // works on a QImage alone.
    for (int size : { 16, 24, 32, 48, 64, 128, 256 })
        icon.addPixmap(QPixmap::fromImage(RenderProgramIcon(kind, size)));
    return icon;
}
