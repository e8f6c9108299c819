// Throughput of the log redaction on typical lines: prints MB/s for lines with
// nothing to mask (the common case, no allocation) and lines with secrets.

#include "LogRedaction.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double megabytesPerSecond(const std::vector<std::string>& lines, int rounds, int& masked)
{
    std::size_t bytes = 0;
    masked = 0;
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (const std::string& line : lines) {
            masked += redactSensitiveText(line.data(), line.size(), out) ? 1 : 0;
            bytes += line.size();
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(bytes) / 1e6 / secs;
}

} // namespace

int main()
{
    const std::vector<std::string> plain = {
        "[Player] channel 3 stream opened, 1920x1080 @ 25 fps, decoder h264 (software)",
        "GET https://192.168.1.20:443/cgi-bin/camera.cgi?func=list&ch_sid=12&offset=0 200 OK 1532 bytes",
        R"({"data":{"channels":[{"id":1,"name":"Gate","status":"online"},{"id":2,"name":"Yard"}]}})",
    };
    const std::vector<std::string> secret = {
        "GET https://admin:Secr3t@192.168.1.20/cgi-bin/auth.cgi?sid=AbCdEf0123456789&token=xyz",
        R"({"username":"admin","password":"p@ss\"word","otp_code":123456,"remember":true})",
        "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig\r\nCookie: NAS_SID=abc",
    };
    int masked = 0;
    const double a = megabytesPerSecond(plain, 200000, masked);
    std::printf("nothing to mask: %.1f MB/s (%d lines changed)\n", a, masked);
    const double b = megabytesPerSecond(secret, 200000, masked);
    std::printf("with secrets:    %.1f MB/s (%d lines changed)\n", b, masked);
    return 0;
}
