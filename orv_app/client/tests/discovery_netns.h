// Runs a test program inside a network namespace of its own, so that the
// finder port and broadcasts stay there: loopback up and a veth pair
// v0 10.77.0.1/24, v1 10.77.0.2/24 with the default route on v0 (so that
// 255.255.255.255 has a route and nothing leaves the machine). As root the
// namespace is made directly, elsewhere inside a user namespace. Where the
// kernel refuses, the program runs outside and its tests skip with the
// reason.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace findertest {

inline const char* kNetnsSetup =
    "ip link set lo up && ip link add v0 type veth peer name v1 && ip addr add 10.77.0.1/24 dev v0 && "
    "ip addr add 10.77.0.2/24 dev v1 && ip link set v0 up && ip link set v1 up && ip route add default dev v0";

inline std::vector<std::string> unshareArgs()
{
    std::vector<std::string> args{"unshare", "--net"};
    if (geteuid() != 0) {
        args.emplace_back("--user");
        args.emplace_back("--map-root-user");
    }
    return args;
}

inline bool insideNetns()
{
    return std::getenv("ORV_FINDER_NETNS") != nullptr;
}

// Why the program runs outside a namespace (set from enterNetns's answer).
inline std::string& skipReason()
{
    static std::string reason;
    return reason;
}

// In a GoogleTest case: skip, with the reason, outside a namespace.
#define FINDER_REQUIRE_NETNS()                                                                                         \
    do {                                                                                                               \
        if (!findertest::insideNetns())                                                                                \
            GTEST_SKIP() << findertest::skipReason();                                                                  \
    } while (0)

// Outside: tries the set-up once; on success replaces this process by
// itself inside a new namespace (never returns), else returns why not.
inline std::string enterNetns(int argc, char** argv)
{
    if (insideNetns())
        return {};
    std::vector<std::string> args = unshareArgs();
    QProcess probe;
    QStringList probeArgs;
    for (size_t i = 1; i < args.size(); ++i)
        probeArgs << QString::fromStdString(args[i]);
    probeArgs << "sh" << "-c" << kNetnsSetup;
    probe.start(QString::fromStdString(args[0]), probeArgs);
    if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        const QString why = QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
        return "no network namespace with a veth pair here: " + (why.isEmpty() ? probe.errorString() : why).toStdString();
    }
    setenv("ORV_FINDER_NETNS", "1", 1);
    args.emplace_back("sh");
    args.emplace_back("-c");
    args.emplace_back(std::string(kNetnsSetup) + " && exec \"$0\" \"$@\"");
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    args.emplace_back(n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]));
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    std::vector<char*> cargs;
    for (std::string& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execvp(cargs[0], cargs.data());
    return "cannot start unshare";
}

} // namespace findertest
