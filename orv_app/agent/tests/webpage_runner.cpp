// Test helper: opens one web page in Qt WebEngine and prints its document
// title once it starts with "done:" or "error:" (exit 0 / 1), or "timeout"
// after 60 s (exit 2). The agent's tests run it under Xvfb as the browser.
#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: webpage_runner URL\n");
        return 3;
    }
    QApplication app(argc, argv);
    QWebEnginePage page;
    int rc = 2;
    auto finish = [&](const QString& title, int code) {
        std::printf("%s\n", title.toUtf8().constData());
        std::fflush(stdout);
        rc = code;
        QCoreApplication::quit();
    };
    QObject::connect(&page, &QWebEnginePage::titleChanged, [&](const QString& t) {
        if (t.startsWith(QLatin1String("done:")))
            finish(t, 0);
        else if (t.startsWith(QLatin1String("error:")))
            finish(t, 1);
    });
    QTimer::singleShot(60000, [&] { finish(QStringLiteral("timeout"), 2); });
    page.load(QUrl(QString::fromLocal8Bit(argv[1])));
    app.exec();
    return rc;
}
