#pragma once
// Masking of secrets (credentials, tokens, session ids ...) in log lines.
//
// The scan works on UTF-8 bytes in one pass and understands no format as such;
// it recognises the key/value shapes of URLs, query strings, form bodies, JSON
// (also JSON inside JSON strings and URL-encoded JSON), XML elements and HTTP
// header lines. Every value judged secret becomes "***"; all other bytes pass
// unchanged. Redacting already redacted text changes nothing.
//
// Both functions are stateless and may be called from any thread.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>

// Returns true and stores the redacted text in `out` when at least one value was
// masked. Returns false and leaves `out` untouched otherwise, also for a null
// `text` or a `length` of 0. `out` must not alias `text`.
bool redactSensitiveText(const char* text, std::size_t length, std::string& out);

// UTF-8 form of `message`, redacted when anything had to be masked.
QByteArray redactForLog(const QString& message);
