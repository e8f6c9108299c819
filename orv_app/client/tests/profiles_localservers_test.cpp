// LocalServerListStore on a real appData.db: the local multi-server list and
// its rows as server-list records.
#include "profiles_testsupport.h"

#include <gtest/gtest.h>

using namespace profiles_test;

namespace {

// Writes servers into loaclMultiServerTable through the store, adds rows by plain SQL as another
// writer might, then reads them all back as AutonomyList records. The single test builds up one
// table step by step, so each count and lookup depends on the writes before it. The environment
// object is registered while globals are initialised, before any test runs, and GoogleTest owns
// it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);
using LocalServers = StoreTest;

TEST_F(LocalServers, LocalMultiServerList)
{
    EXPECT_EQ(gd().localServers().currentLocalMultiServerCount(), 0);
    ASSERT_TRUE(gd().localServers().writeLocalMultiServer("10.3.0.1", 443, true, "admin", "p:1", "orvcenter", "d1",
                                                          "v1", "m1", "S1"));
    ASSERT_TRUE(
        gd().localServers().writeLocalMultiServer("10.3.0.2", 80, false, "Admin", "", "", "d2", "v2", "m2", "S2"));
    // This server is written twice with the same address but another port, TLS flag, password and
    // version. The second write replaces the first, so four writes leave three rows.
    ASSERT_TRUE(gd().localServers().writeLocalMultiServer("10.3.0.3", 8080, false, "op", "x", "dirododa", "d3", "v3",
                                                          "m3", "S3"));
    ASSERT_TRUE(gd().localServers().writeLocalMultiServer("10.3.0.3", 8443, true, "op", "y", "dirododa", "d3", "v4",
                                                          "m3", "S3"));
    EXPECT_EQ(count("loaclMultiServerTable"), 3);
    // The stored true text has a leading space, and the reader must accept it: this row comes back
    // below with an https address.
    EXPECT_EQ(scalar("SELECT ssl FROM loaclMultiServerTable WHERE ip = '10.3.0.1'").toString(), " TRUE");
    // Rows of other writers with the older false texts.
    exec("INSERT INTO loaclMultiServerTable (ip, port, ssl, user) VALUES ('10.3.0.4', 81, 'false', ''), "
         "('10.3.0.5', 82, '0', ''), ('10.3.0.6', 83, '', ''), (NULL, 1, 'TRUE', '')");
    auto list = std::make_shared<ArdunAgentData::AutonomyList>();
    // Three stored rows plus four inserted ones give six: the row whose ip is NULL is neither
    // listed nor counted.
    ASSERT_TRUE(gd().localServers().loadLocalMultiServerList(list));
    EXPECT_EQ(gd().localServers().currentLocalMultiServerCount(), 6);
    const struct {
        const char *ip, *address, *mode;
        bool admin;
        // Modes follow the prefix: orvcenter gives orv_center, dirododa gives orv_vodiz, an empty
        // one gives orv_pro. Only the exact name "admin" counts as administrator, so "Admin" does
        // not.
        const char* pwd;
    } expected[] = {{"10.3.0.1", "https://10.3.0.1:443", "orv_center", true, "p:1"},
                    {"10.3.0.2", "http://10.3.0.2:80", "orv_pro", false, ""},
                    {"10.3.0.3", "https://10.3.0.3:8443", "orv_vodiz", false, "y"},
                    {"10.3.0.4", "http://10.3.0.4:81", "orv_pro", false, ""},
                    {"10.3.0.5", "http://10.3.0.5:82", "orv_pro", false, ""},
                    {"10.3.0.6", "http://10.3.0.6:83", "orv_pro", false, ""}};
    ASSERT_EQ(list->autonomy_list.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& o = *list->autonomy_list.at(i);
        EXPECT_EQ(o.autonomy_id, expected[i].ip);
        EXPECT_EQ(o.autonomy_address, expected[i].address);
        EXPECT_EQ(o.autonomy_mode, expected[i].mode);
        EXPECT_EQ(o.is_admin, expected[i].admin);
        // The record carries the password as Base64 of its plain text, while
        // getLocalMultiServerPassword returns the plain text.
        EXPECT_EQ(o.autonomy_password, QByteArray(expected[i].pwd).toBase64().toStdString());
        EXPECT_EQ(o.autonomy_health_status, 7);
    }
    auto one = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>();
    ASSERT_TRUE(gd().localServers().loadLocalMultiServerAutonomy("10.3.0.3", one));
    EXPECT_EQ(one->autonomy_firmware, "v4");
    EXPECT_FALSE(gd().localServers().loadLocalMultiServerAutonomy("10.9.9.9", one));
    EXPECT_FALSE(gd().localServers().loadLocalMultiServerList(nullptr));
    EXPECT_EQ(gd().localServers().getLocalMultiServerPassword("10.3.0.1", "orvcenter"), "p:1");
    // The password is looked up by address and prefix together; the right address with another
    // prefix yields an empty string.
    EXPECT_EQ(gd().localServers().getLocalMultiServerPassword("10.3.0.1", "orvpro"), "");
}

} // namespace
