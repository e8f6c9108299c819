#include "LogRedaction.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kMask = "***";

constexpr std::array<std::string_view, 44> kSensitiveKeys = {
    "sid",         "zsid",         "nassid",      "authsid",     "token",         "ztoken",
    "accesstoken", "refreshtoken", "idtoken",     "pwd",         "pass",          "passwd",
    "password",    "passcode",     "passphrase",  "pincode",     "pin_code",
    "passowrd", // a misspelling some servers really send
    "newpwd",      "oldpwd",       "newpassword", "oldpassword", "adminpassword", "jwt",
    "credential",  "credentials",  "otp",         "otp_code",    "security_code", "two_step_code",
    "auth_code",   "secret",       "apikey",      "private_key", "privatekey",    "cryptdata",
    "crypt_data",  "authdata",     "auth_data",   "basic_auth",  "authorization", "proxy-authorization",
    "cookie",      "set-cookie"};

// Order matters only for speed; any matching ending decides.
constexpr std::array<std::string_view, 10> kSensitiveEndings = {"token", "sid",    "password", "passwd", "passowrd",
                                                                "pwd",   "secret", "verifier", "apikey", "api_key"};

// Channel stream ids end in "sid" but identify a stream, not a session.
constexpr std::array<std::string_view, 2> kExemptKeys = {"ch_sid", "channel_sid"};

constexpr std::array<std::string_view, 5> kPlaceholders = {"true", "false", "null", "***", "xxx"};

constexpr std::array<std::string_view, 4> kHeaderKeys = {"authorization", "proxy-authorization", "cookie",
                                                         "set-cookie"};

constexpr std::array<std::string_view, 3> kSchemeWords = {"bearer", "basic", "zolt_jws"};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

inline bool isKeyByte(unsigned char b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_';
}
inline bool isSeparator(unsigned char b)
{
    return b == '=' || b == ':' || b == '"' || b == '%' || b == '/' || b == '>' || b == '\\';
}
inline bool isBlank(unsigned char b)
{
    return b == ' ' || b == '\t';
}
inline bool isWhite(unsigned char b)
{
    return b == ' ' || b == '\t' || b == '\n' || b == '\r';
}
inline bool isQuote(unsigned char b)
{
    return b == '"' || b == '\'';
}
inline bool isHardStop(unsigned char b)
{
    return isWhite(b) || isQuote(b);
}
inline bool isSoftStop(unsigned char b)
{
    return b == '&' || b == ')' || b == ',' || b == ';' || b == '<' || b == '>' || b == ']' || b == '}';
}
inline bool isAuthorityStop(unsigned char b)
{
    return b == '/' || b == '?' || b == '#' || isWhite(b) || isQuote(b) || b == '<' || b == '>';
}
inline bool isHex(unsigned char b)
{
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
}
inline bool isUpper(unsigned char b)
{
    return b >= 'A' && b <= 'Z';
}
inline bool isLower(unsigned char b)
{
    return b >= 'a' && b <= 'z';
}
inline bool isDigit(unsigned char b)
{
    return b >= '0' && b <= '9';
}
inline unsigned char fold(unsigned char b)
{
    return isUpper(b) ? static_cast<unsigned char>(b + 32) : b;
}

template <std::size_t N> bool contains(const std::array<std::string_view, N>& table, std::string_view k)
{
    for (auto w : table) {
        if (w == k)
            return true;
    }
    return false;
}

class Scanner {
public:
    Scanner(const unsigned char* t, std::size_t n) : t(t), n(n) {}

    bool run(std::string& out)
    {
        while (i < n) {
            if (at(i, "://"))
                userinfo();
            else if (isKeyByte(t[i])) {
                if (!readKey())
                    break;
            } else
                ++i;
        }
        if (!masked)
            return false;
        result.append(reinterpret_cast<const char*>(t) + c, n - c);
        out.swap(result);
        return true;
    }

private:
    const unsigned char* t;
    std::size_t n;
    std::size_t i = 0;
    std::size_t c = 0;
    bool masked = false;
    std::string result;

    // Case-folded comparison of the bytes at p with a lower-case word.
    bool at(std::size_t p, std::string_view w) const
    {
        if (p > n || n - p < w.size())
            return false;
        for (std::size_t k = 0; k < w.size(); ++k) {
            if (fold(t[p + k]) != static_cast<unsigned char>(w[k]))
                return false;
        }
        return true;
    }
    bool rangeIs(std::size_t b, std::size_t e, std::string_view w) const { return e - b == w.size() && at(b, w); }

    void mask(std::size_t vs, std::size_t ve)
    {
        if (!masked) {
            result.reserve(n);
            masked = true;
        }
        result.append(reinterpret_cast<const char*>(t) + c, vs - c);
        result.append(kMask);
        c = i = ve;
    }

    // A mask in the text stands for what it replaced, which may have held an
    // authority stop: it ends the authority, unless it is the password this
    // scan itself masks ("user:***@"). Redacting redacted text then finds the
    // same user information as the first pass did, or none.
    void userinfo()
    {
        std::size_t colon = kNone;
        std::size_t atSign = kNone;
        for (std::size_t j = i + 3; j < n && !isAuthorityStop(t[j]); ++j) {
            if (at(j, kMask)) {
                if (colon == kNone || j != colon + 1)
                    break;
                j += kMask.size() - 1;
                continue;
            }
            if (t[j] == ':' && colon == kNone)
                colon = j;
            if (t[j] == '@')
                atSign = j;
        }
        if (colon != kNone && atSign != kNone && colon < atSign && atSign - colon > 1 && colon + 1 >= c)
            mask(colon + 1, atSign);
        else
            i += 3;
    }

    std::size_t skipBlanks(std::size_t p) const
    {
        while (p < n && isBlank(t[p]))
            ++p;
        return p;
    }
    std::size_t skipWhite(std::size_t p) const
    {
        while (p < n && isWhite(t[p]))
            ++p;
        return p;
    }
    std::size_t find(std::size_t from, std::string_view w) const
    {
        for (std::size_t p = from; p < n; ++p) {
            if (at(p, w))
                return p;
        }
        return kNone;
    }

    std::size_t stopFrom(std::size_t p, bool strict) const
    {
        while (p < n && !isHardStop(t[p]) && !(strict && isSoftStop(t[p])))
            ++p;
        return p;
    }
    std::size_t tokenEnd(std::size_t p, bool strict) const
    {
        std::size_t q = stopFrom(p, strict);
        if (q < n && t[q] == ' ') {
            for (auto w : kSchemeWords) {
                if (rangeIs(p, q, w))
                    return stopFrom(q + 1, strict);
            }
        }
        return q;
    }
    void valueEnd(std::size_t p, bool strict, std::size_t& vs, std::size_t& ve) const
    {
        if (p < n && isQuote(t[p])) {
            vs = p + 1;
            for (std::size_t q = vs; q < n; ++q) {
                if (t[q] == t[p]) {
                    ve = q;
                    return;
                }
            }
            ve = tokenEnd(vs, strict);
            return;
        }
        vs = p;
        ve = tokenEnd(p, strict);
    }

    // A bare JSON number (the member "pin": 1234 is as secret as "pin": "1234").
    bool numberAt(std::size_t p, std::size_t& vs, std::size_t& ve) const
    {
        if (p >= n || !(isDigit(t[p]) || (t[p] == '-' && p + 1 < n && isDigit(t[p + 1]))))
            return false;
        std::size_t q = p;
        while (q < n && (isDigit(t[q]) || t[q] == '-' || t[q] == '+' || t[q] == '.' || t[q] == 'e' || t[q] == 'E'))
            ++q;
        vs = p;
        ve = q;
        return true;
    }

    static bool keyTest(const unsigned char* K, std::size_t L, std::string_view k)
    {
        if (L < 3 || L > 64)
            return false;
        if (contains(kExemptKeys, k))
            return false;
        if (contains(kSensitiveKeys, k))
            return true;
        for (auto x : kSensitiveEndings) {
            if (x.size() >= L || k.substr(L - x.size()) != x)
                continue;
            const std::size_t d = L - x.size();
            const unsigned char b = K[d - 1];
            const unsigned char f = K[d];
            if (b == '_' || b == '-')
                return true;
            if (!isUpper(f))
                continue;
            if (!isUpper(b))
                return true;
            if (d + 1 < L && isLower(K[d + 1]))
                return true;
        }
        return false;
    }

    // True when the bytes right before `end` (not before `from`) are an odd
    // number of backslashes.
    bool oddBackslashesBefore(std::size_t end, std::size_t from) const
    {
        std::size_t count = 0;
        for (std::size_t b = end; b > from && t[b - 1] == '\\'; --b)
            ++count;
        return count % 2 == 1;
    }

    // Returns false when the key runs to the end of the text (scan over).
    bool readKey()
    {
        std::size_t start = i;
        std::size_t e = i;
        while (e < n && isKeyByte(t[e]))
            ++e;
        if (e >= n)
            return false;
        // A run such as "22password" began inside an escape like %22.
        if (start > 0 && t[start - 1] == '%' && e - start > 2 && isHex(t[start]) && isHex(t[start + 1]))
            start += 2;

        std::size_t s = e;
        if (isBlank(t[e])) {
            const std::size_t j = skipBlanks(e);
            if (j < n && t[j] == '=')
                s = j;
            else if (j < n && t[j] == ':' && !at(j, "://"))
                s = j;
        }
        const unsigned char sep = t[s];
        if (!isSeparator(sep)) {
            i = e;
            return true;
        }

        const std::size_t L = e - start;
        const bool hasP = start > 0;
        const unsigned char P = hasP ? t[start - 1] : 0;

        char lower[64];
        std::string_view k;
        bool sensitive = false;
        if (L == 1 && t[start] == 's') {
            k = "s";
            if (sep == '=' && s == e && (P == '?' || P == '&'))
                sensitive = true;
            else if (sep == '%' && at(e, "%3d") && start >= 3 && (at(start - 3, "%3f") || at(start - 3, "%26")))
                sensitive = true;
        } else if (L >= 3 && L <= 64) {
            for (std::size_t q = 0; q < L; ++q)
                lower[q] = static_cast<char>(fold(t[start + q]));
            k = std::string_view(lower, L);
            sensitive = keyTest(t + start, L, k);
        }
        if (!sensitive) {
            i = e;
            return true;
        }

        std::size_t vs = kNone;
        std::size_t ve = kNone;
        findValue(start, e, s, sep, hasP, P, k, vs, ve);
        // A value that ends in an unpaired backslash: that backslash escapes
        // what follows (a quote of JSON text) and stays, or the mask would end
        // the string early and redacting again would read another value.
        if (vs != kNone && ve != kNone && ve > vs && ve <= n && oddBackslashesBefore(ve, vs))
            --ve;
        if (vs == kNone || ve == kNone || ve <= vs || vs < c) {
            i = e;
            return true;
        }
        for (auto w : kPlaceholders) {
            if (rangeIs(vs, ve, w)) {
                i = e;
                return true;
            }
        }
        mask(vs, ve);
        return true;
    }

    void findValue(std::size_t start, std::size_t e, std::size_t s, unsigned char sep, bool hasP, unsigned char P,
                   std::string_view k, std::size_t& vs, std::size_t& ve) const
    {
        if (s == e) {
            // XML element: <password>value</password>, also with a CDATA section.
            if (hasP && P == '<' && sep == '>') {
                const std::size_t q = skipWhite(e + 1);
                if (at(q, "<![cdata[")) {
                    vs = q + 9;
                    const std::size_t end = find(vs, "]]>");
                    ve = end != kNone ? end : tokenEnd(vs, true);
                } else {
                    vs = e + 1;
                    const std::size_t end = find(vs, "<");
                    ve = end != kNone ? end : tokenEnd(vs, true);
                }
                return;
            }
            // URL path segment: /access_token/value/...
            if (hasP && P == '/' && sep == '/') {
                if (k.find('_') == std::string_view::npos && k.find('-') == std::string_view::npos)
                    return;
                vs = e + 1;
                std::size_t q = vs;
                while (q < n && t[q] != '/' && t[q] != '?' && t[q] != '#' && !isHardStop(t[q]) && !isSoftStop(t[q]))
                    ++q;
                ve = q;
                return;
            }
            if (sep == '%') {
                // URL-encoded JSON: %22password%22%3a%22value%22
                if (start >= 3 && at(start - 3, "%22") && at(e, "%22%3a%22")) {
                    vs = e + 9;
                    ve = n;
                    for (std::size_t q = vs; q < n; ++q) {
                        if (!at(q, "%22"))
                            continue;
                        std::size_t escapes = 0;
                        for (std::size_t r = q; r >= vs + 3 && at(r - 3, "%5c"); r -= 3)
                            ++escapes;
                        if (escapes % 2 == 0) {
                            ve = q;
                            break;
                        }
                    }
                    return;
                }
                // URL-encoded assignment: token%3dvalue
                if (at(e, "%3d")) {
                    vs = e + 3;
                    std::size_t q = vs;
                    while (q < n && !isHardStop(t[q]) && !isSoftStop(t[q]) && !at(q, "%26"))
                        ++q;
                    ve = q;
                }
                return;
            }
        }
        if (sep == '=') {
            valueEnd(skipBlanks(s + 1), true, vs, ve);
            return;
        }
        if (s == e && hasP && P == '"') {
            // JSON member: "password": "value"
            if (sep == '"') {
                std::size_t q = skipBlanks(e + 1);
                if (q >= n || t[q] != ':')
                    return;
                q = skipBlanks(q + 1);
                if (numberAt(q, vs, ve))
                    return;
                if (q >= n || t[q] != '"')
                    return;
                vs = q + 1;
                for (std::size_t r = vs; r < n; ++r) {
                    if (t[r] != '"')
                        continue;
                    std::size_t backslashes = 0;
                    for (std::size_t b = r; b > vs && t[b - 1] == '\\'; --b)
                        ++backslashes;
                    if (backslashes % 2 == 0) {
                        ve = r;
                        return;
                    }
                }
                ve = tokenEnd(vs, false);
                return;
            }
            // JSON member inside a JSON string: {\"password\":\"value\"}
            if (sep == '\\' && start >= 2 && t[start - 2] == '\\' && e + 1 < n && t[e + 1] == '"') {
                std::size_t q = skipBlanks(e + 2);
                if (q >= n || t[q] != ':')
                    return;
                q = skipBlanks(q + 1);
                if (numberAt(q, vs, ve))
                    return;
                if (!(q + 1 < n && t[q] == '\\' && t[q + 1] == '"'))
                    return;
                vs = q + 2;
                for (std::size_t r = vs; r < n; ++r) {
                    if (t[r] != '"')
                        continue;
                    std::size_t backslashes = 0;
                    for (std::size_t b = r; b > 0 && t[b - 1] == '\\'; --b)
                        ++backslashes;
                    if (backslashes % 4 == 1) {
                        ve = r - 1;
                        return;
                    }
                    // An unescaped quote ends the string that holds this JSON
                    // text, so the value cannot run past it; searching on
                    // would make the end depend on what later masks change.
                    if (backslashes % 2 == 0)
                        break;
                }
                ve = tokenEnd(vs, false);
                return;
            }
        }
        if (sep == ':' && !at(s, "://")) {
            // Header line: the whole rest of the line is the credential.
            if (contains(kHeaderKeys, k) && (!hasP || P == 0 || P == '\n' || P == '\r' || P == ']')) {
                vs = skipBlanks(s + 1);
                std::size_t q = vs;
                while (q < n && t[q] != '\r' && t[q] != '\n')
                    ++q;
                ve = q;
                return;
            }
            // Colon pair: password: value
            std::size_t p = s + 1;
            if (hasP && P == '"' && p < n && t[p] == '"')
                ++p;
            p = skipBlanks(p);
            if (at(p, "(empty)"))
                return;
            valueEnd(p, false, vs, ve);
        }
    }
};

} // namespace

bool redactSensitiveText(const char* text, std::size_t length, std::string& out)
{
    if (!text || length == 0)
        return false;
    if (!Scanner(reinterpret_cast<const unsigned char*>(text), length).run(out))
        return false;
    // A mask can change how the text around it reads (a quote or a run of
    // backslashes it replaced), so a second pass may find a value the first
    // one ended elsewhere. Passes repeat until nothing more is masked, so a
    // redacted line stays as it is when redacted again; each pass only adds
    // masks, and the bound keeps a pathological line cheap.
    for (int pass = 0; pass < 8; ++pass) {
        std::string next;
        if (!Scanner(reinterpret_cast<const unsigned char*>(out.data()), out.size()).run(next) || next == out)
            break;
        out.swap(next);
    }
    return true;
}

QByteArray redactForLog(const QString& message)
{
    QByteArray utf8 = message.toUtf8();
    std::string redacted;
    if (redactSensitiveText(utf8.constData(), static_cast<std::size_t>(utf8.size()), redacted))
        return QByteArray(redacted.data(), static_cast<qsizetype>(redacted.size()));
    return utf8;
}
