// Build-time program: draws the client's own pictures into the images tree.
//
//   orv_drawpictures <app_icon.svg> <output folder>
//
// ico_ORV.ico      the window icon: the application mark on the splash
//                  colour, at 16 to 256 pixels, each size a PNG entry
// qt_img1.png ...  the quick-start tour's pictures: sketches of the screens
//                  each page talks about, drawn from plain shapes (the page
//                  titles are the dialog's own texts; the few labels drawn
//                  here stay English)
//
// Runs on the offscreen platform so that text can be drawn without a display.

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

namespace {

const QColor kBack("#33393f");
const QColor kPanel("#262b30");
const QColor kTile("#454b52");
const QColor kAccent("#749bca");
const QSize kTourSize(852, 450);

// Corner radius and margin scale with the size: at 256 pixels the radius is 46.08 and the inset
// 30.72, leaving 194.56 for the mark. The transparent fill keeps the area outside the rounded
// corners see-through.
QImage iconAt(QSvgRenderer& mark, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    const qreal r = size * 0.18;
    p.drawRoundedRect(QRectF(0, 0, size, size), r, r);
    const qreal inset = size * 0.12;
    mark.render(&p, QRectF(inset, inset, size - 2 * inset, size - 2 * inset));
    return image;
}

// An icon file whose entries are PNG images (read by Qt and every current
// desktop).
QByteArray iconFile(const QList<QImage>& images)
{
    // The images are encoded first because the directory, which precedes the data, has to state
    // each PNG's length and position.
    QList<QByteArray> pngs;
    for (const QImage& image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pngs.append(png);
    }
    QByteArray out;
    // The icon format stores its numbers in little-endian order, so they are converted whatever
    // the byte order of the building machine.
    const auto put16 = [&](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&le), 2);
    };
    const auto put32 = [&](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&le), 4);
    };
    put16(0);
    put16(1); // icon
    put16(quint16(images.size()));
    // The data starts after a 6-byte header and 16 bytes per entry. For seven images that is 6 +
    // 112 = 118, and the second PNG follows at 118 plus the length of the first.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const int side = images.at(i).width();
        // One byte cannot hold 256, and the format uses 0 for it. The width is written for the
        // height too, so the images must be square.
        out.append(char(side >= 256 ? 0 : side));
        out.append(char(side >= 256 ? 0 : side));
        out.append(char(0)); // no palette
        out.append(char(0));
        put16(1);  // planes
        put16(32); // bits per pixel
        put32(quint32(pngs.at(i).size()));
        put32(offset);
        offset += quint32(pngs.at(i).size());
    }
    // Must follow the order of the directory entries, or the offsets would point at the wrong
    // picture.
    for (const QByteArray& png : pngs)
        out.append(png);
    return out;
}

// A sketch of the main window: top panel, side panel and a central area the
// caller fills.
struct Sketch {
    // Declared before the painter on purpose of lifetime: members are destroyed in reverse order,
    // so the painter goes before the image it paints on.
    QImage image{kTourSize, QImage::Format_RGB32};
    QPainter p;
    QRectF central;

    Sketch()
    {
        image.fill(kBack);
        p.begin(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // With the 852 by 450 picture the window is 780 by 410 at (36, 20). The side panel takes
        // 150 of its width, which leaves central at (196, 56) with 610 by 364 for the caller.
        const QRectF window(36, 20, kTourSize.width() - 72, kTourSize.height() - 40);
        p.fillRect(window, kPanel);
        p.fillRect(QRectF(window.left(), window.top(), window.width(), 26), QColor("#1f2327"));
        p.setBrush(kAccent);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(window.left() + 8, window.top() + 6, 14, 14));
        const QRectF side(window.left(), window.top() + 26, 150, window.height() - 26);
        p.fillRect(side, QColor("#2b3035"));
        // The bars stand for list rows; their widths repeat as 126, 108 and 90.
        for (int i = 0; i < 7; ++i)
            p.fillRect(QRectF(side.left() + 12, side.top() + 16 + i * 26, side.width() - 24 - (i % 3) * 18, 10),
                       kTile);
        central = QRectF(side.right() + 10, side.top() + 10, window.right() - side.right() - 20,
                         window.bottom() - side.top() - 20);
    }
    // The inset of 2 on each side leaves a gap of 4 between neighbouring tiles. The pen stays
    // changed and the brush off afterwards, so later drawing has to set its own.
    void tile(const QRectF& r, bool active = false)
    {
        p.fillRect(r.adjusted(2, 2, -2, -2), kTile);
        p.setPen(QPen(active ? kAccent : QColor("#5a6168"), active ? 3 : 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(2, 2, -2, -2));
        // A camera's scene: a horizon and a hill.
        QPainterPath hill;
        const QRectF in = r.adjusted(8, 8, -8, -8);
        hill.moveTo(in.left(), in.bottom());
        // A quadratic curve reaches only half way to its control point. With that point at 35
        // percent of the height, the top of the hill lies at 67.5 percent, measured from above.
        hill.quadTo(in.center().x(), in.top() + in.height() * 0.35, in.right(), in.bottom());
        p.fillPath(hill, QColor("#5d6b78"));
    }
    // The point is the label's top left corner. The box is as wide as the text plus 20, so longer
    // texts grow to the right and are not clipped to the sketch.
    void note(const QPointF& at, const QString& text)
    {
        QFont f = p.font();
        f.setPixelSize(15);
        p.setFont(f);
        const QRectF box(at, QSizeF(QFontMetricsF(f).horizontalAdvance(text) + 20, 28));
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(box, 6, 6);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, text);
    }
    QImage done()
    {
        // The painter has to finish before the image is handed out, so this must be the last call
        // on a sketch.
        p.end();
        return image;
    }
};

QImage liveAndPlayback()
{
    Sketch s;
    // The 60 taken off the height hold a gap of 10, the timeline of 44 and 6 left over below it.
    const QRectF grid(s.central.left(), s.central.top(), s.central.width(), s.central.height() - 60);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            s.tile(QRectF(grid.left() + c * grid.width() / 2, grid.top() + r * grid.height() / 2, grid.width() / 2,
                          grid.height() / 2),
                   r == 0 && c == 1);
    const QRectF timeline(s.central.left(), grid.bottom() + 10, s.central.width(), 44);
    s.p.fillRect(timeline, QColor("#2b3035"));
    // The blocks with i of 3, 8, 13, 18 and 23 get the second colour.
    for (int i = 0; i < 24; ++i)
        s.p.fillRect(QRectF(timeline.left() + 10 + i * (timeline.width() - 20) / 24, timeline.top() + 14,
                            (timeline.width() - 20) / 24 - 3, 16),
                     i % 5 == 3 ? QColor("#c46a4a") : QColor("#4f7f5a"));
    s.p.fillRect(QRectF(timeline.left() + timeline.width() * 0.62, timeline.top() + 4, 3, 36), Qt::white);
    // The label is 28 high and starts 34 above the timeline, so it ends 6 short of it. Labels come
    // after the tiles because later drawing covers earlier drawing.
    s.note(QPointF(timeline.left() + timeline.width() * 0.62 - 60, timeline.top() - 34), QStringLiteral("Playback"));
    s.note(QPointF(grid.left() + 12, grid.top() + 12), QStringLiteral("Live"));
    return s.done();
}

QImage dynamicLayout()
{
    Sketch s;
    const QRectF g = s.central;
    // A grid of three by three cells: the large tile covers four, two more sit on its right and
    // three below, which fills all nine.
    const qreal w = g.width() / 3, h = g.height() / 3;
    s.tile(QRectF(g.left(), g.top(), 2 * w, 2 * h), true);
    for (int i = 0; i < 2; ++i)
        s.tile(QRectF(g.left() + 2 * w, g.top() + i * h, w, h));
    for (int i = 0; i < 3; ++i)
        s.tile(QRectF(g.left() + i * w, g.top() + 2 * h, w, h));
    s.p.setPen(QPen(kAccent, 3, Qt::DashLine));
    // Starts 100 left of the central area, which is inside the side panel, and ends in the middle
    // of the large tile, like an item dragged from the list.
    s.p.drawLine(QPointF(g.left() - 100, g.top() + 60), QPointF(g.left() + w, g.top() + h));
    s.note(QPointF(g.left() + 2 * w + 10, g.top() + 2 * h - 34), QStringLiteral("Drop here"));
    return s.done();
}

QImage regionOfInterest()
{
    Sketch s;
    const QRectF g = s.central;
    s.tile(QRectF(g.left(), g.top(), g.width() * 0.6, g.height()), true);
    s.tile(QRectF(g.left() + g.width() * 0.6, g.top(), g.width() * 0.4, g.height() / 2));
    // Lies wholly inside the large tile, from 20 to 40 percent of the width and 30 to 60 percent
    // of the height. The line below links it to the small tile that begins at 60 percent.
    const QRectF region(g.left() + g.width() * 0.2, g.top() + g.height() * 0.3, g.width() * 0.2, g.height() * 0.3);
    s.p.setPen(QPen(QColor("#f0c14b"), 3, Qt::DashLine));
    s.p.setBrush(Qt::NoBrush);
    s.p.drawRect(region);
    s.p.drawLine(region.topRight(), QPointF(g.left() + g.width() * 0.62, g.top() + 10));
    s.note(QPointF(g.left() + g.width() * 0.62, g.top() + g.height() / 2 + 14), QStringLiteral("Region of interest"));
    return s.done();
}

QImage archiveServer()
{
    Sketch s;
    const QRectF g = s.central;
    s.tile(QRectF(g.left() + g.width() * 0.35, g.top(), g.width() * 0.65, g.height()), true);
    const QRectF server(g.left() + 10, g.top() + g.height() * 0.25, g.width() * 0.22, g.height() * 0.5);
    s.p.setPen(QPen(kAccent, 2));
    s.p.setBrush(QColor("#2b3035"));
    s.p.drawRoundedRect(server, 8, 8);
    // The four slots share the height minus 24; each is 8 shorter than its step, which makes the
    // gaps.
    for (int i = 0; i < 4; ++i)
        s.p.fillRect(QRectF(server.left() + 12, server.top() + 16 + i * (server.height() - 24) / 4,
                            server.width() - 24, (server.height() - 24) / 4 - 8),
                     kTile);
    s.p.setPen(QPen(kAccent, 4));
    s.p.drawLine(QPointF(server.right() + 8, server.center().y()),
                 QPointF(g.left() + g.width() * 0.35 - 8, server.center().y()));
    s.note(QPointF(server.left(), server.bottom() + 12), QStringLiteral("Archive"));
    return s.done();
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which chooses its platform plugin when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object exists, because Qt removes the options it knows from
    // argc and argv. The exit code is 2 for wrong usage, 1 for a failed read or write and 0 for
    // success.
    if (argc != 3) {
        std::fprintf(stderr, "usage: orv_drawpictures <app_icon.svg> <output folder>\n");
        return 2;
    }
    QSvgRenderer mark(QString::fromLocal8Bit(argv[1]));
    if (!mark.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // Creates the folder with its parents and also succeeds when it already exists.
    if (!out.mkpath(QStringLiteral(".")))
        return 1;

    QList<QImage> sizes;
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        sizes.append(iconAt(mark, side));
    QFile icon(out.filePath(QStringLiteral("ico_ORV.ico")));
    if (!icon.open(QIODevice::WriteOnly) || icon.write(iconFile(sizes)) < 0)
        return 1;
    icon.close();

    const struct {
        const char* name;
        QImage (*draw)();
    } tour[] = {
        {"qt_img1.png", liveAndPlayback},
        {"qt_img2.png", dynamicLayout},
        {"qt_img3.png", regionOfInterest},
        {"qt_img_archive.png", archiveServer},
    };
    // A sketch is drawn only when its turn comes. The first one that cannot be saved ends the
    // program with 1, and files written before it stay in place.
    for (const auto& t : tour)
        if (!t.draw().save(out.filePath(QString::fromLatin1(t.name)), "PNG"))
            return 1;
    return 0;
}
