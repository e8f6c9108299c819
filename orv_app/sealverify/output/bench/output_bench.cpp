// Figures of the video output on OpenGL: 1080p YUV 4:2:0 pictures (and BGRX
// ones) handed to a WMVideoOutput in a window as fast as the window takes
// them. Prints, per picture kind: pictures presented per second, the render
// thread's time per upload (the copy through the unpack buffers and the YUV
// conversion into the framebuffer object, as submitted to the driver), and
// process CPU time per presented frame (with Mesa's software GL the driver's
// drawing threads count there). Times nothing against a limit. Run under Xvfb:
//   QSG_RHI_BACKEND=opengl LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24" sealverify_output_bench [frames]
#include "processfigures.h"
#include "wmtexture.h"
#include "wmvideooutput.h"

#include "wmtestsample.h"
#include "wmtestwait.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/resource.h>

using namespace wmtest;

namespace {

void run(const char* name, WMVideoOutput& item, PictureSample* a, PictureSample* b,
         int frames)
{
    int uploaded = 0;
    auto c3 = QObject::connect(&item, &WMVideoOutput::textureUploaded, [&] { ++uploaded; });
    QElapsedTimer wall;
    const WMTexture::UploadFigures figures0 = WMTexture::uploadFigures();
    const double cpu0 = orvtest::processCpuSeconds();
    wall.start();
    for (int i = 0; i < frames; ++i) {
        const int before = uploaded;
        item.uploadSample(i % 2 ? b : a);
        if (!waitFor([&] { return uploaded > before; }, 10000)) {
            std::printf("%s: no upload after picture %d\n", name, i);
            break;
        }
    }
    const double seconds = wall.elapsed() / 1000.0;
    const double cpu = orvtest::processCpuSeconds() - cpu0;
    const WMTexture::UploadFigures figures = WMTexture::uploadFigures();
    QObject::disconnect(c3);
    item.releaseMediaSample();
    waitFor([&] { return a->refs.load() == 1u && b->refs.load() == 1u; }, 5000);
    const qint64 uploads = figures.uploads - figures0.uploads;
    const double uploadMs = double(figures.nanoseconds - figures0.nanoseconds) / 1e6;
    const double convertMs = double(figures.convertNanoseconds - figures0.convertNanoseconds) / 1e6;
    std::printf("%-14s %5d pictures  %6.1f presented/s  render thread per picture: upload+convert %.2f ms"
                " (convert %.2f ms)  CPU per frame %.2f ms\n",
                name, uploaded, uploaded / seconds, uploads ? uploadMs / double(uploads) : 0.0,
                uploads ? convertMs / double(uploads) : 0.0, uploaded ? cpu * 1000.0 / uploaded : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("needs an X server with OpenGL (run under xvfb-run)\n");
        return 1;
    }
    QQuickWindow window;
    window.resize(1280, 720);
    auto* item = new WMVideoOutput(window.contentItem());
    item->setSize(QSizeF(1280, 720));
    window.show();
    if (!waitFor([&] { return window.isExposed(); }) ||
        window.rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL) {
        std::printf("no OpenGL window\n");
        return 1;
    }
    const int w = 1920, h = 1080;
    PictureSample y1(3, w, h, 1, 1), y2(3, w, h, 1, 1);
    fillYuvBars(y1, w, h, 1, 1);
    fillYuvBars(y2, w, h, 1, 1, w + 64); // padded rows: copied row by row
    run("yuv420 1080p", *item, &y1, &y2, frames);
    PictureSample p1(2, w, h), p2(2, w, h);
    for (PictureSample* p : {&p1, &p2}) {
        p->strides[0] = w * 4;
        p->planes[0].assign(size_t(w) * h * 4, 0x80);
        p->attach();
    }
    run("bgrx 1080p", *item, &p1, &p2, frames);
    return 0;
}
