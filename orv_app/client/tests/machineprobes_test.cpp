// The out-of-date graphics warning list of the start-up check and the CPU
// sampler.
#include "machineprobes/cpuusage.h"
#include "machineprobes/startupenvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(GraphicCardWarning, RenderList)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exceptionList.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<List>
  <Decode><Graphic gpu_name="old gpu"/></Decode>
  <Render>
    <IntegratedGraphic gpu_name="intel hd graphics"><p name="core.*i3-2"/></IntegratedGraphic>
    <Graphic gpu_name="GeForce 8400"><p name="geforce 8\d00"/></Graphic>
    <Graphic><p name="skipped without gpu_name"/></Graphic>
  </Render>
</List>)");
    f.close();

    const struct {
        const char* list;
        const char* renderer;
        const char* cpu;
        bool warn;
    } cases[] = {
        {"exceptionList.xml", "GeForce 8400", "", true},                        // name matched lower-cased
        {"exceptionList.xml", "geforce 8400 gs", "", false},                    // entry names match exactly
        {"exceptionList.xml", "Intel HD Graphics", "Intel Core i3-2100", true}, // processor pattern
        {"exceptionList.xml", "Intel HD Graphics", "Intel Core i7-8700", false},
        {"exceptionList.xml", "old gpu", "", false}, // decode list only
        {"missing.xml", "GeForce 8400", "", false},
    };
    for (const auto& c : cases) {
        const QString w = graphicCardWarning(dir.filePath(QString::fromLatin1(c.list)), QString::fromLatin1(c.renderer),
                                             QString::fromLatin1(c.cpu));
        EXPECT_EQ(!w.isEmpty(), c.warn) << c.renderer << " / " << c.cpu;
        if (c.warn) {
            EXPECT_TRUE(w.contains(QStringLiteral("ORV Client")));
        }
    }
}

TEST(CpuUsage, FirstSampleOnlyRecords)
{
    EXPECT_EQ(CCpuUsage::sample(), 0);
    volatile unsigned long spin = 0;
    for (unsigned long i = 0; i < 50'000'000ul; ++i)
        spin = spin + i;
    const int busy = CCpuUsage::sample();
    EXPECT_GE(busy, 0);
    EXPECT_LE(busy, 100);
}
