// A host as the host part of a URL, for every place that writes
// "scheme://host:port" by hand: an IPv6 address in brackets, its zone's "%"
// written "%25"; a name or an IPv4 address (at most one ':') as it is; a host
// already in brackets keeps them.
#pragma once

#include <QString>

QString hostForUrl(const QString& host);
