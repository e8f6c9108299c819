/*
 * Reads adapter memory sizes, load and memory use from the device folders of the DRM cards.
 * queryAdapter() has to succeed first: it assigns the adapter indices and ties each to a card
 * number, from which devicePath() builds the paths for the other queries. Both usage queries share
 * one failure counter and stop reading once it passes 5.
 */
#include "machineprobes/gpuusage.h"

#include "gpu/graphicsadapters.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace {
bool readNumber(const QString& path, quint64& value)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    value = f.read(64).trimmed().toULongLong(&ok);
    return ok;
}
// The card numbers in the order the adapter list reports them: primary nodes
// "cardN" only, by N. The numbers need not start at 0 nor follow each other.
QList<int> cardNumbers(const QString& drmRoot)
{
    static const QRegularExpression cardName(QStringLiteral("^card(\\d+)$"));
    QList<int> numbers;
    for (const QString& name : QDir(drmRoot).entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = cardName.match(name);
        if (m.hasMatch())
            numbers << m.captured(1).toInt();
    }
    // Sorted as numbers, so card2 comes before card10, unlike the order by name.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}
} // namespace

CGpuUsage::CGpuUsage(const QString& drmRoot) : m_drmRoot(drmRoot) {}

QString CGpuUsage::devicePath(int index) const
{
    // value() gives 0 for an unknown index, which would point at card0; the usage queries
    // therefore check m_adapters first.
    return QStringLiteral("%1/card%2/device/").arg(m_drmRoot).arg(m_cardOfIndex.value(index));
}

bool CGpuUsage::failed()
{
    ++m_failures;
    return false;
}

bool CGpuUsage::queryAdapter(quint64 installedMemoryBytes)
{
    if (m_initialised)
        return true;
    m_adapters.clear();
    m_cardOfIndex.clear();
    m_totalDedicated = m_totalShared = 0;
    const auto list = orv::platform::enumerateGraphicsAdapters(m_drmRoot);
    const QList<int> cards = cardNumbers(m_drmRoot);
    // Position i means the same card in both lists. A software adapter uses up a position but gets
    // no index: if card0 is software and card1 hardware, index 0 leads to card1.
    for (size_t i = 0; i < list.size() && i < size_t(cards.size()); ++i) {
        const auto& a = list[i];
        if (a.software)
            continue;
        const int index = m_adapters.size();
        // Must precede the reads below, since devicePath() looks the card up here.
        m_cardOfIndex.insert(index, cards.at(int(i)));
        Adapter rec;
        rec.description = a.description;
        quint64 v = 0;
        if (readNumber(devicePath(index) + QStringLiteral("mem_info_vram_total"), v))
            rec.dedicatedBytes = v;
        if (readNumber(devicePath(index) + QStringLiteral("mem_info_gtt_total"), v))
            rec.sharedBytes = std::min(v, installedMemoryBytes / 2);
        m_totalDedicated += rec.dedicatedBytes;
        m_totalShared += rec.sharedBytes;
        m_adapters.insert(index, rec);
    }
    // An empty result is not remembered, so the next call scans again.
    m_initialised = !m_adapters.isEmpty();
    return m_initialised;
}

int CGpuUsage::queryNodeUsage(int adapterIndex)
{
    // An index nobody has is no failure of the driver's.
    if (m_failures > 5 || !m_adapters.contains(adapterIndex))
        return 0;
    quint64 busy = 0;
    if (!readNumber(devicePath(adapterIndex) + QStringLiteral("gpu_busy_percent"), busy))
        return failed();
    m_failures = 0;
    return int(std::min<quint64>(busy, 100));
}

bool CGpuUsage::querySegmentUsage(int adapterIndex, quint64& dedicatedInUse, quint64& sharedInUse)
{
    dedicatedInUse = sharedInUse = 0;
    if (m_failures > 5 || !m_adapters.contains(adapterIndex))
        return false;
    // Each reading that fails counts; what was read is answered.
    quint64 vram = 0, gtt = 0;
    if (readNumber(devicePath(adapterIndex) + QStringLiteral("mem_info_vram_used"), vram))
        dedicatedInUse = vram;
    else
        failed();
    // Counted apart from the reading above: three calls in which both fail bring the counter from
    // 0 to 6, past the limit.
    if (readNumber(devicePath(adapterIndex) + QStringLiteral("mem_info_gtt_used"), gtt))
        sharedInUse = gtt;
    else
        failed();
    return true;
}
