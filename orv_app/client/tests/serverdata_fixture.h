// Loading of the JSON fixtures of the server data model tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline std::string LoadServerDataFixture(const std::string& name)
{
    const char* root = std::getenv("ORV_SOURCE_DIR");
    const std::string path = std::string(root ? root : ".") + "/orv_app/client/tests/fixtures/serverdata/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << path;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
