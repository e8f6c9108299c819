// The JSON readers of recording-server and Center replies and notices on
// arbitrary text: none may fault, whatever the text holds. A plain input (a
// server answer, as the seeds are) goes to every reader; an input whose first
// byte is 0xC0 or above (never the start of JSON text) goes, without that
// byte, to the one reader its low bits pick, which is much faster.
// Every reader parses with JsonParseText first, so a text that fails it
// goes to one reader only.
#include "ardunagentdata.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace ArdunAgentData;

namespace {

// One call per reader shape: the record by reference, by pointer or shared.
template <class Rec> void Read(uint32_t (*reader)(const char*, Rec&), const char* text)
{
    Rec record{};
    reader(text, record);
}
template <class Rec> void Read(uint32_t (*reader)(const char*, Rec*), const char* text)
{
    Rec record{};
    reader(text, &record);
}
template <class Rec> void Read(uint32_t (*reader)(const char*, std::shared_ptr<Rec>), const char* text)
{
    reader(text, std::make_shared<Rec>());
}

using Reader = void (*)(const char*);

// One entry per reader.
const Reader kReaders[] = {
    [](const char* t) { Read(ParseQuickDataNotice, t); },
    [](const char* t) { Read(ParseAutonomyListNotice, t); },
    [](const char* t) { Read(ParseTokensNotice, t); },
    [](const char* t) { Read(ParseAutonomyChannelList, t); },
    [](const char* t) { Read(ParseChannelInformationNotice, t); },
    [](const char* t) { Read(ParseRemovedChannelListNotice, t); },
    [](const char* t) { Read(ParseFailoverChannelListNotice, t); },
    [](const char* t) { Read(ParseFailoverGroupStatusReply, t); },
    [](const char* t) { Read(ParseFailoverStatusReply, t); },
    [](const char* t) { Read(ParseFailoverHistoryReply, t); },
    [](const char* t) { Read(ParseFailoverInformationNotice, t); },
    [](const char* t) { Read(ParseFailoverTakeoverNotice, t); },
    [](const char* t) { Read(NoticeReason::ParseNoticeReason, t); },
    [](const char* t) { Read(ParseIvaFaceNotice, t); },
    [](const char* t) { Read(ParseFaceProfilePhotoReply, t); },
    [](const char* t) { Read(ParsePhotoReply, t); },
    [](const char* t) { Read(ParseStrangerPhotoReply, t); },
    [](const char* t) { Read(ParseIvaTaskNotice, t); },
    [](const char* t) { Read(ParseIvaTaskResultNotice, t); },
    [](const char* t) { Read(ParseMetadataQueryReply, t); },
    [](const char* t) { Read(ParseFacePersonNameReply, t); },
    [](const char* t) { Read(ParseAiServicesReply, t); },
    [](const char* t) { Read(LongResponseData::ParseCalendarNotice, t); },
    [](const char* t) { Read(LongResponseData::ParsePtzListNotice, t); },
    [](const char* t) { Read(LongResponseData::ParseTimelineNotice, t); },
    [](const char* t) { Read(LongResponseData::ParseTimelineListNotice, t); },
    [](const char* t) { Read(RealtimeEvent::ParseEventLogNotice, t); },
    [](const char* t) { Read(RealtimeEvent::ParseSystemLogNotice, t); },
    [](const char* t) { Read(RealtimeEvent::ParseChannelStatusNotice, t); },
    [](const char* t) { Read(ParseClientOsdNotice, t); },
    [](const char* t) { Read(ParseSipInfoNotice, t); },
    [](const char* t) { Read(ParseDarosTokenReply, t); },
    [](const char* t) { Read(ParseCommandReply, t); },
    [](const char* t) { Read(ParseCommandResultNotice, t); },
    [](const char* t) { Read(ParseErrorsReply, t); },
    [](const char* t) { Read(ParseSuccessReply, t); },
    [](const char* t) { Read(ParseAccessRightNotice, t); },
    [](const char* t) { Read(ParseWatermarkListReply, t); },
    [](const char* t) { Read(ParseWatermarkImageReply, t); },
    [](const char* t) { Read(ParseWatermarkResultReply, t); },
    [](const char* t) { Read(ParseRetCodeReply, t); },
    [](const char* t) { Read(ParseWatermarkNotice, t); },
    [](const char* t) { Read(SystemInformation::ParseSystemInformationNotice, t); },
    [](const char* t) { Read(SystemInformation::ParseNoticeCapabilityNotice, t); },
    [](const char* t) { Read(UserAddedResource::ParseViewListNotice, t); },
    [](const char* t) { Read(UserAddedResource::ParseEmapListNotice, t); },
    [](const char* t) { Read(UserAddedResource::ParseMetadataResourceNotice, t); },
    [](const char* t) { Read(UserAddedResource::ParseMetadataTypesNotice, t); },
    [](const char* t) { Read(UserAddedResource::ParseReturnStatusReply, t); },
    [](const char* t) {
        std::string authorization, refresh;
        int32_t expiresAt = 0;
        ParseOAuthTokenReply(t, authorization, refresh, expiresAt);
    },
    [](const char* t) {
        int32_t code = 0;
        std::string message;
        ParseCodeMesgReply(t, code, message);
    },
};
constexpr size_t kReaderCount = sizeof kReaders / sizeof kReaders[0];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A heap copy of exactly the text and its terminator: a read past the end
    // is caught.
    const bool one = size > 0 && data[0] >= 0xC0;
    std::vector<char> text(data + (one ? 1 : 0), data + size);
    text.push_back('\0');
    if (one) {
        kReaders[data[0] % kReaderCount](text.data());
        return 0;
    }
    // Text that is not JSON ends every reader at its first step: one reader
    // stands for all, so that broken mutations stay cheap.
    JsonDocument doc;
    if (!JsonParseText(text.data(), doc)) {
        kReaders[size % kReaderCount](text.data());
        return 0;
    }
    for (Reader reader : kReaders)
        reader(text.data());
    return 0;
}
