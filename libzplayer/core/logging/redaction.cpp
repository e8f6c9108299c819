/*
 * Finds secret values in a log text in one pass from left to right and replaces each with a fixed
 * mask. RedactMessage walks over runs of key characters, asks IsSensitiveKey about each run that a
 * delimiter follows, and lets FindValueSpan work out from the characters around the key where its
 * value starts and ends. User information in URLs is handled on its own, without a key. Two
 * positions drive the pass: i is where scanning goes on, d is the end of the input already copied
 * or masked.
 */
#include "core/logging/redaction.h"

#include <array>
#include <cstring>
#include <string_view>

namespace zolt {
namespace {

constexpr std::string_view kMask = "***";

// These would otherwise count as secret, because both end in the suffix "sid" after an underscore.
constexpr std::array<std::string_view, 2> kNeverSecret = {"ch_sid", "channel_sid"};

constexpr std::array<std::string_view, 44> kSecretKeys = {
    "sid",           "zsid",          "nassid",    "authsid",    "token",       "ztoken",        "accesstoken",
    "refreshtoken",  "idtoken",       "pwd",       "pass",       "passwd",      "password",      "passcode",
    "passphrase",    "pincode",       "pin_code",  "passowrd",   "newpwd",      "oldpwd",        "newpassword",
    "oldpassword",   "adminpassword", "jwt",       "credential", "credentials", "otp",           "otp_code",
    "security_code", "two_step_code", "auth_code", "secret",     "apikey",      "private_key",   "privatekey",
    "cryptdata",     "crypt_data",    "authdata",  "auth_data",  "basic_auth",  "authorization", "proxy-authorization",
    "cookie",        "set-cookie"};

// The array size must match the number of entries: a spare entry would be an empty view, which
// matches the end of every key and puts pos in IsSensitiveKey at the key's length. Entries are
// lower case, as the key is lowered before the comparison.
constexpr std::array<std::string_view, 10> kSecretSuffixes = {"token", "sid",    "password", "passwd", "passowrd",
                                                              "pwd",   "secret", "verifier", "apikey", "api_key"};

constexpr std::array<std::string_view, 4> kHeaderKeys = {"authorization", "proxy-authorization", "cookie",
                                                         "set-cookie"};

// Values that reveal nothing. With "***" among them, a key's value that is already masked is left
// alone when the text passes through here again.
constexpr std::array<std::string_view, 5> kNeverMaskedValues = {"true", "false", "null", "***", "xxx"};

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool IsLowerLetter(char c)
{
    return c >= 'a' && c <= 'z';
}
bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (Lower(c) >= 'a' && Lower(c) <= 'f');
}
bool IsKeyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool EqualsNoCase(const char* s, size_t len, std::string_view w)
{
    // Only s is lowered, so w must be given in lower case or it never matches.
    if (len != w.size())
        return false;
    for (size_t i = 0; i < len; ++i)
        if (Lower(s[i]) != w[i])
            return false;
    return true;
}

// text[pos..] starts with w (w lower case), within end.
bool StartsNoCase(const char* text, size_t end, size_t pos, std::string_view w)
{
    // pos <= end comes first because end - pos is unsigned and would wrap round to a huge length.
    return pos <= end && end - pos >= w.size() && EqualsNoCase(text + pos, w.size(), w);
}

template <size_t N> bool InList(std::string_view key, const std::array<std::string_view, N>& list)
{
    for (std::string_view w : list)
        if (w == key)
            return true;
    return false;
}

size_t SkipBlanks(const char* t, size_t end, size_t pos)
{
    while (pos < end && (t[pos] == ' ' || t[pos] == '\t'))
        ++pos;
    return pos;
}

bool IsStrictOnlyTerminator(char c)
{
    return c == '&' || c == ')' || c == ',' || c == ';' || c == '<' || c == '>' || c == ']' || c == '}';
}

struct Span {
    size_t start = 0;
    size_t end = 0;
};

// Quoted value: to the next same quote, else the end of an unquoted value.
size_t QuotedEnd(const char* t, size_t n, size_t start, char quote, bool lenient)
{
    const void* q = std::memchr(t + start, quote, n - start);
    return q ? size_t(static_cast<const char*>(q) - t) : FindValueEnd(t, n, start, lenient);
}

// The key is t[ks..k) and p is its delimiter, which lies beyond k when blanks stand between them;
// key is the same name in lower case. On true, v holds the value without its quotes and may be
// empty, which the caller checks. False means that the surroundings fit no known form.
bool FindValueSpan(const char* t, size_t n, size_t ks, size_t k, size_t p, const std::string& key, Span& v)
{
    const bool hasC = ks > 0;
    const char c = hasC ? t[ks - 1] : '\0';
    const char delim = t[p];
    const bool direct = (p == k);

    if (direct && hasC && c == '/' && delim == '/') {
        // A plain word such as "token" is common as a path segment, so only keys with '_' or '-'
        // count here: "/access_token/abc/play" gives the span "abc".
        if (key.find('_') == std::string::npos && key.find('-') == std::string::npos)
            return false;
        size_t e = p + 1;
        while (e < n && t[e] != '#' && t[e] != '/' && t[e] != '?' && !IsValueTerminator(t[e], false))
            ++e;
        v = {p + 1, e};
        return true;
    }
    if (direct && hasC && c == '<' && delim == '>') {
        size_t s = p + 1;
        size_t w = s;
        while (w < n && (t[w] == ' ' || t[w] == '\t' || t[w] == '\n' || t[w] == '\r'))
            ++w;
        constexpr std::string_view kCdata = "<![cdata[";
        if (StartsNoCase(t, n, w, kCdata)) {
            size_t vs = w + kCdata.size();
            std::string_view rest(t + vs, n - vs);
            size_t close = rest.find("]]>");
            v = {vs, close == std::string_view::npos ? FindValueEnd(t, n, vs, false) : vs + close};
            return true;
        }
        // Text inside an element runs to the next '<', so a value with blanks in it is covered
        // whole.
        const void* lt = std::memchr(t + s, '<', n - s);
        v = {s, lt ? size_t(static_cast<const char*>(lt) - t) : FindValueEnd(t, n, s, false)};
        return true;
    }
    if (direct && delim == '%') {
        // URL-encoded JSON, %22key%22%3a%22value%22. The part between key and value is nine
        // characters long, hence k + 9. Without a closing %22 the value reaches to the end of the
        // text.
        if (ks >= 3 && StartsNoCase(t, n, ks - 3, "%22") && StartsNoCase(t, n, k, "%22%3a%22")) {
            size_t vs = k + 9;
            size_t e = vs;
            for (; e < n; ++e) {
                if (StartsNoCase(t, n, e, "%22")) {
                    size_t runs = 0;
                    size_t b = e;
                    while (b >= vs + 3 && StartsNoCase(t, n, b - 3, "%5c")) {
                        ++runs;
                        b -= 3;
                    }
                    // An even number of encoded backslashes (%5c) in front escape each other, so
                    // this quote closes the value; after an odd number the quote belongs to the
                    // value.
                    if (runs % 2 == 0)
                        break;
                }
            }
            v = {vs, e};
            return true;
        }
        // An encoded '=', as in a URL carried inside another URL's parameter; the value then also
        // ends at an encoded '&' (%26).
        if (StartsNoCase(t, n, k, "%3d")) {
            size_t vs = k + 3;
            size_t e = vs;
            while (e < n && !IsValueTerminator(t[e], false) && !StartsNoCase(t, n, e, "%26"))
                ++e;
            v = {vs, e};
            return true;
        }
        return false;
    }
    if (delim == '=') {
        size_t s = SkipBlanks(t, n, p + 1);
        if (s < n && (t[s] == '"' || t[s] == '\'')) {
            v = {s + 1, QuotedEnd(t, n, s + 1, t[s], false)};
            return true;
        }
        v = {s, FindValueEnd(t, n, s, false)};
        return true;
    }
    if (direct && hasC && c == '"' && delim == '"') {
        size_t s = SkipBlanks(t, n, p + 1);
        if (s >= n || t[s] != ':')
            return false;
        s = SkipBlanks(t, n, s + 1);
        if (s >= n || t[s] != '"')
            return false;
        size_t vs = s + 1;
        for (size_t e = vs; e < n; ++e) {
            if (t[e] != '"')
                continue;
            size_t bs = 0;
            while (e - bs > vs && t[e - bs - 1] == '\\')
                ++bs;
            // A quote closes the string only after an even number of backslashes: in a\"b" the
            // first quote has one in front and is part of the value, the second has none and ends
            // it.
            if (bs % 2 == 0) {
                v = {vs, e};
                return true;
            }
        }
        v = {vs, FindValueEnd(t, n, vs, true)};
        return true;
    }
    if (direct && delim == '\\') {
        // Escaped JSON inside a string: \"key\": \"value\"
        if (!(ks >= 2 && t[ks - 2] == '\\' && c == '"' && k + 1 < n && t[k + 1] == '"'))
            return false;
        size_t s = SkipBlanks(t, n, k + 2);
        if (s >= n || t[s] != ':')
            return false;
        s = SkipBlanks(t, n, s + 1);
        if (!(s + 1 < n && t[s] == '\\' && t[s + 1] == '"'))
            return false;
        size_t vs = s + 2;
        for (size_t e = vs; e < n; ++e) {
            if (t[e] != '"')
                continue;
            size_t bs = 0;
            while (e - bs > vs && t[e - bs - 1] == '\\')
                ++bs;
            // At this level the closing quote is written \" and a quote inside the value \\\", so
            // one backslash closes and three do not. A value that ends in a backslash gives five,
            // and 5 % 4 is 1 again. The span stops at e - 1 to keep the closing backslash in the
            // output.
            if (bs % 4 == 1) {
                v = {vs, e - 1};
                return true;
            }
        }
        v = {vs, FindValueEnd(t, n, vs, true)};
        return true;
    }
    if (delim == ':') {
        // "pass: value" is masked like every other secret key.
        if (p + 2 < n && t[p + 1] == '/' && t[p + 2] == '/')
            return false;
        const bool lineStart = !hasC || c == '\n' || c == '\r' || c == ']';
        // A header at the start of a line, or right after a ']' as log prefixes end, is masked to
        // the end of the line, because a cookie line holds several pairs separated by "; ".
        if (lineStart && InList(key, kHeaderKeys)) {
            size_t s = SkipBlanks(t, n, p + 1);
            size_t e = s;
            while (e < n && t[e] != '\r' && t[e] != '\n')
                ++e;
            v = {s, e};
            return true;
        }
        size_t s = p + 1;
        // Steps over the closing quote of a label that has its colon inside the quotes, as in
        // "pass:" value.
        if (hasC && c == '"' && s < n && t[s] == '"')
            ++s;
        s = SkipBlanks(t, n, s);
        if (StartsNoCase(t, n, s, "(empty)"))
            return false;
        if (s < n && (t[s] == '"' || t[s] == '\'')) {
            v = {s + 1, QuotedEnd(t, n, s + 1, t[s], true)};
            return true;
        }
        // Lenient, because free text after a colon is not a query string: in "password: a,b;c" the
        // whole of a,b;c is the value, where the strict rule would stop at the comma.
        v = {s, FindValueEnd(t, n, s, true)};
        return true;
    }
    return false;
}

bool IsDelimiter(char c)
{
    return c == '=' || c == '"' || c == '%' || c == '/' || c == ':' || c == '>' || c == '\\';
}

} // namespace

bool IsValueTerminator(char ch, bool lenient)
{
    if (ch == '\t' || ch == '\n' || ch == '\r' || ch == ' ' || ch == '"' || ch == '\'')
        return true;
    return !lenient && IsStrictOnlyTerminator(ch);
}

size_t FindValueEnd(const char* text, size_t end, size_t start, bool lenient)
{
    size_t pos = start;
    while (pos < end && !IsValueTerminator(text[pos], lenient))
        ++pos;
    // An authentication scheme is followed by the real secret after one blank, so the value takes
    // in the next word too: for "Bearer abc x" the end lies after abc. Without this only the
    // scheme name would be masked.
    if (pos < end && text[pos] == ' ') {
        const size_t len = pos - start;
        if (EqualsNoCase(text + start, len, "bearer") || EqualsNoCase(text + start, len, "zolt_jws") ||
            EqualsNoCase(text + start, len, "basic")) {
            ++pos;
            while (pos < end && !IsValueTerminator(text[pos], lenient))
                ++pos;
        }
    }
    return pos;
}

bool IsSensitiveKey(const char* key, size_t length)
{
    if (!key || length < 3 || length > 64)
        return false;
    std::string lower(key, length);
    for (char& ch : lower)
        ch = Lower(ch);
    if (InList(std::string_view(lower), kNeverSecret))
        return false;
    if (InList(std::string_view(lower), kSecretKeys))
        return true;
    for (std::string_view s : kSecretSuffixes) {
        // The suffix must be shorter than the key, so that key[pos - 1] below exists.
        if (s.size() >= length || std::string_view(lower).substr(length - s.size()) != s)
            continue;
        const size_t pos = length - s.size();
        const char before = key[pos - 1];
        if (before == '_' || before == '-')
            return true;
        // The word boundary is read from the original key, as the lowered copy has lost the case.
        // In URLToken the 'T' follows a capital but a small letter comes after it, so it starts a
        // word; in MYTOKEN neither condition holds.
        if (IsUpper(key[pos]) && (!IsUpper(before) || IsLowerLetter(key[pos + 1])))
            return true;
    }
    return false;
}

bool RedactMessage(const char* text, size_t length, std::string& out)
{
    if (!text || length == 0)
        return false;
    const char* t = text;
    const size_t n = length;
    std::string result;
    bool masked = false;
    size_t d = 0;
    // Copies the untouched input from d up to upTo and adds the mask. The caller must then move d
    // behind the masked value, or the secret would be copied by the next call or by the final
    // append.
    auto emit = [&](size_t upTo) {
        if (!masked) {
            result.reserve(n);
            masked = true;
        }
        result.append(t + d, upTo - d);
        result.append(kMask);
    };

    size_t i = 0;
    while (i < n) {
        if (i + 3 <= n && t[i] == ':' && t[i + 1] == '/' && t[i + 2] == '/') {
            size_t colon = std::string::npos, at = std::string::npos;
            size_t j = i + 3;
            for (; j < n; ++j) {
                const char ch = t[j];
                if (ch == '/' || ch == '\t' || ch == '\n' || ch == '\r' || ch == ' ' || ch == '"' || ch == '#' ||
                    ch == '\'' || ch == '<' || ch == '>' || ch == '?')
                    break;
                if (ch == ':' && colon == std::string::npos)
                    colon = j;
                if (ch == '@')
                    at = j;
            }
            // The first colon and the last '@' enclose the password, which may itself contain
            // either character: "://admin:12@4@cam" becomes "://admin:***@cam". An empty password
            // is not masked.
            if (colon != std::string::npos && at != std::string::npos && colon < at && at - colon > 1) {
                emit(colon + 1);
                d = i = at;
            } else {
                i += 3;
            }
            continue;
        }
        if (!IsKeyChar(t[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && IsKeyChar(t[j]))
            ++j;
        // A key that ends the text has no delimiter and so no value.
        if (j >= n)
            break;
        size_t ks = i;
        // The two hex digits of a percent escape are key characters too: in "%22token" the run is
        // "22token", and the key proper starts two characters later.
        if (i > 0 && t[i - 1] == '%' && j - i > 2 && IsHex(t[i]) && IsHex(t[i + 1]))
            ks = i + 2;
        const size_t k = j;
        size_t p = k;
        // Blanks are allowed between key and delimiter only before '=' or ':', and not before
        // "://", which starts a URL.
        if (t[k] == ' ' || t[k] == '\t') {
            size_t q = SkipBlanks(t, n, k);
            if (q < n && (t[q] == '=' || (t[q] == ':' && !(q + 2 < n && t[q + 1] == '/' && t[q + 2] == '/'))))
                p = q;
        }
        if (!IsDelimiter(t[p])) {
            i = k;
            continue;
        }
        const size_t klen = k - ks;
        bool secret;
        // A key of one letter is too common in plain text, so "s" counts only as a query
        // parameter, after '?' or '&' or their encoded forms %3f and %26.
        if (klen == 1 && t[ks] == 's') {
            secret = (t[p] == '=' && p == k && ks > 0 && (t[ks - 1] == '?' || t[ks - 1] == '&')) ||
                     (StartsNoCase(t, n, k, "%3d") && ks >= 3 &&
                      (StartsNoCase(t, n, ks - 3, "%3f") || StartsNoCase(t, n, ks - 3, "%26")));
        } else {
            secret = IsSensitiveKey(t + ks, klen);
        }
        if (!secret) {
            i = k;
            continue;
        }
        std::string key(t + ks, klen);
        for (char& ch : key)
            ch = Lower(ch);
        Span v;
        if (FindValueSpan(t, n, ks, k, p, key, v) && v.start < v.end && v.start >= d) {
            bool keep = false;
            for (std::string_view w : kNeverMaskedValues)
                keep = keep || EqualsNoCase(t + v.start, v.end - v.start, w);
            if (!keep) {
                emit(v.start);
                d = i = v.end;
                continue;
            }
        }
        // With nothing masked, scanning resumes right behind the key rather than behind the value,
        // so that keys inside the value are still found.
        i = k;
    }
    if (!masked)
        return false;
    result.append(t + d, n - d);
    out.swap(result);
    return true;
}

} // namespace zolt
