#include "logisticsmetadata.h"

#include "jsonaccess.h"
#include "serverdataresult.h"

using namespace ServerDataResult;

namespace ArdunAgentData {

namespace {

void ReadBox(const JsonValue* e, AiVendraDataObj& box)
{
    JsonReadInt(e, "goods_num", box.goods_num);
    // Times after 2038 do not fit 32 bits: read the whole 64.
    if (const JsonValue* t = JsonObjGetNoCase(e, "picking_time_utc"); t && t->IsNumber())
        box.picking_time_utc = JsonGetInt64(t);
    JsonReadString(e, "picking_time", box.picking_time);
    JsonReadString(e, "branch_id", box.branch_id);
    JsonReadString(e, "branch_name", box.branch_name);
    JsonReadString(e, "ean_no", box.ean_no);
    JsonReadString(e, "goods_id", box.goods_id);
    JsonReadString(e, "goods_name", box.goods_name);
    JsonReadString(e, "itf_no", box.itf_no);
    JsonReadString(e, "logisbox_no", box.logisbox_no);
    JsonReadString(e, "pack_barcode", box.pack_barcode);
    JsonReadString(e, "staff_id", box.staff_id);
    JsonReadString(e, "staff_name", box.staff_name);
    JsonReadString(e, "zudav_name", box.zudav_name);
    JsonReadString(e, "warehouse_id", box.warehouse_id);
    const JsonValue* channels = JsonObjGetNoCase(e, "channel_guid_list");
    if (!channels || !channels->IsArray())
        return;
    for (const auto& c : channels->GetArray()) {
        std::pair<std::string, std::string> pair;
        JsonReadString(&c, "guid", pair.first);
        JsonReadString(&c, "name", pair.second);
        box.channel_guid_list.push_back(std::move(pair));
    }
}

} // namespace

void BeginLogisticsMerge(AiVendraResponseData& into)
{
    into.ret_code = 0;
    into.mesg.clear();
    into.total_count = 0;
    into.query_count = 0;
    into.data.clear();
}

void AddLogisticsAnswer(AiVendraResponseData& into, const AiVendraResponseData& one, const std::string& server,
                        uint32_t code)
{
    // A server without an answer keeps its counts at -1: it adds nothing.
    if (one.total_count > 0)
        into.total_count += one.total_count;
    if (one.query_count > 0)
        into.query_count += one.query_count;
    into.data.insert(into.data.end(), one.data.begin(), one.data.end());
    into.mesg += "lid:" + server + " ret: " + std::to_string(code) + " " + one.mesg + ";";
}

uint32_t ParseLogisticsMetadataReply(const char* text, std::shared_ptr<AiVendraResponseData> reply)
{
    if (!text || !reply)
        return kFeatureReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFeatureReplyBad;
    JsonReadInt(&doc, "ret_code", reply->ret_code);
    JsonReadString(&doc, "mesg", reply->mesg);
    JsonReadInt(&doc, "total_count", reply->total_count);
    JsonReadInt(&doc, "query_count", reply->query_count);
    const JsonValue* data = JsonObjGetNoCase(&doc, "data");
    if (!data)
        return kRecordShapeBad;
    reply->data.clear();
    if (data->IsArray()) {
        for (const auto& e : data->GetArray()) {
            AiVendraDataObj box;
            ReadBox(&e, box);
            reply->data.push_back(std::move(box));
        }
    }
    return 0;
}

uint32_t ParseMetadataColumnsReply(const char* text, std::shared_ptr<AiVendraColumnResponseData> reply)
{
    if (!text || !reply)
        return kFeatureReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFeatureReplyBad;
    if (!doc.IsObject())
        return kRecordShapeBad;
    JsonReadInt(&doc, "ret_code", reply->ret_code);
    JsonReadString(&doc, "mesg", reply->mesg);
    const JsonValue* columns = JsonObjGetNoCase(&doc, "columns");
    if (!columns)
        return kRecordShapeBad;
    reply->columns.clear();
    if (columns->IsArray()) {
        for (const auto& e : columns->GetArray()) {
            std::string key, name;
            JsonReadString(&e, "key", key);
            JsonReadString(&e, "display_name", name);
            reply->columns[key] = std::move(name); // a later key replaces the earlier name
        }
    }
    return 0;
}

} // namespace ArdunAgentData
