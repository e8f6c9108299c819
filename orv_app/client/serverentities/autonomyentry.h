// One entry of a server list (the Center's autonomy list or the local server
// list) turned into the values an entity connects with, the status an entity
// keeps for a server's health code, and the decoder of the scrambled
// user:password text that entries of legacy servers carry.
#pragma once

#include "autonomylist.h"

#include <cstdint>
#include <string>

struct RuledAutonomyParam {
    std::string authData;
    std::string serial; // autonomy_lid
    std::string id;     // autonomy_id
    std::string name;
    std::string host;
    std::string user;
    std::string password;
    std::string token;
    std::string machineName;
    std::string machineModel;
    std::string machineInternalModel;
    std::string machineVersion;
    std::string firmware;
    std::string firmwareDate;
    int32_t port = 0; // -1 when the address names none
    bool https = false;
    int32_t healthStatus = 0;
    int32_t serverType = 0;
    std::string osType;
    int32_t tokenKind = 0; // 0 session id, 1 server token, 3 network-OS token
    std::string tokenKey;  // "autonomy_sid", "autonomy_token" or "daros_token"
    std::string deviceId;
    std::string cloudDeviceName;
    std::string zidUserId;
    std::string zidAccessToken;
    std::string memberGuid;
    std::string systemHealth;

    // The status an entity keeps for a health code (the AutonomyStatus
    // numbering; 18 Unknown for codes the table does not list).
    static void EntityStatus(int32_t healthStatus, int32_t* status);
};

RuledAutonomyParam ToAutonomyListObj(const ArdunAgentData::AutonomyList::AutonomyListObj& entry);

// Server type code of an autonomy_mode text (exact match; 0 for unknown).
int32_t ServerTypeOfMode(const std::string& mode);

// Hex groups of eight characters: the first holds the key byte, each further
// one a character XOR the key. True when the text decodes to user:password;
// false leaves both outputs alone.
bool DecodeCredentialText(const std::string& text, std::string& user, std::string& password);
// The inverse, for tests and the simulator's fixtures.
std::string EncodeCredentialText(const std::string& user, const std::string& password, uint8_t key);
