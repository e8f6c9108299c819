// The start-up OpenGL checks on Mesa under Xvfb: the version rule (run once
// as it is and once with MESA_GL_VERSION_OVERRIDE=2.0, which must be refused
// with the version named) and the renderer the decode lists are matched
// against.
#include "machineprobes/startupenvironment.h"

#include <QFile>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(StartupOpenGL, VersionRule)
{
    const QString reason = checkOpenGLVersion();
    if (qgetenv("MESA_GL_VERSION_OVERRIDE") == "2.0")
        EXPECT_EQ(reason, QStringLiteral("OpenGL version 2.1 or higher is required. (2.0)"));
    else
        EXPECT_EQ(reason, QString());
}

TEST(StartupOpenGL, RendererMeetsTheDecodeList)
{
    QString vendor, renderer;
    openGLStrings(vendor, renderer);
    ASSERT_FALSE(renderer.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exceptionList.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<List><Decode><Graphic gpu_name=\"%1\"/></Decode></List>")
                .arg(QRegularExpression::escape(renderer.toLower()))
                .toUtf8());
    f.close();
    setExceptionListPath(path);
    EXPECT_TRUE(isGpuDecodeBlackListed()) << renderer.toStdString();
    EXPECT_FALSE(isGpuHevcDecodeBlackListed());
    setExceptionListPath({});
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
