// Origins under which the web request interceptor keeps its headers.
#include "webengine/webheaderinterceptor.h"

#include <QUrl>
#include <gtest/gtest.h>

TEST(WebHeaderInterceptor, OriginOf)
{
    const struct {
        const char* url;
        const char* origin;
    } cases[] = {
        {"https://NAS.local/page", "https://nas.local:443"},
        {"http://10.0.0.2/x?y=1", "http://10.0.0.2:80"},
        {"https://h:8443/a", "https://h:8443"},
        {"HTTP://h:80/", "http://h:80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebHeaderInterceptor::originOf(QUrl(QString::fromLatin1(c.url))), QString::fromLatin1(c.origin));
}
