// SPDX-License-Identifier: MIT
// Draws the About window's donation picture, images/donate.png (147 x 47).
// Build the target glossmith-draw-donate and run it with the output path to
// draw the picture again:
//   QT_QPA_PLATFORM=offscreen ./glossmith-draw-donate ui/images/donate.png
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: glossmith-draw-donate OUTPUT.png\n");
        return 2;
    }
    QImage image(147, 47, QImage::Format_ARGB32);
    // Transparent around the button, so that it sits on any palette.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // A rounded golden button with a darker rim.
    const QRectF button(2.5, 4.5, 142, 38);
    QLinearGradient fill(button.topLeft(), button.bottomLeft());
    fill.setColorAt(0.0, QColor(0xFF, 0xE9, 0xA6));
    fill.setColorAt(0.5, QColor(0xFF, 0xC9, 0x39));
    fill.setColorAt(1.0, QColor(0xF2, 0xA9, 0x00));
    p.setPen(QPen(QColor(0xB8, 0x7C, 0x00), 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(button, 18, 18);

    // A heart on the left.
    QPainterPath heart;
    const QPointF c(27, 24);
    heart.moveTo(c.x(), c.y() + 9);
    heart.cubicTo(c.x() - 13, c.y() + 1, c.x() - 8, c.y() - 10, c.x(), c.y() - 4);
    heart.cubicTo(c.x() + 8, c.y() - 10, c.x() + 13, c.y() + 1, c.x(), c.y() + 9);
    p.setPen(QPen(QColor(0x8E, 0x10, 0x1C), 1.0));
    p.setBrush(QColor(0xD7, 0x26, 0x38));
    p.drawPath(heart);

    // The word, in a dark blue bold sans-serif.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(19);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x1B, 0x2F, 0x5E));
    p.drawText(QRectF(44, 4.5, 96, 38), Qt::AlignCenter, QStringLiteral("Donate"));
    p.end();

    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
