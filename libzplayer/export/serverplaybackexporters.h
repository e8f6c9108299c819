// The three server playback exporters: a time range of one camera's
// recording from a recording server into files.
//
//   CORVPlaybackExporter            first-generation servers (type 105)
//   CORVProPlaybackExporter         later generations (205, 305, 405)
//   CCenterAutonomyPlaybackExporter recordings reached through a Center (232, 332)
//
// Each keeps its own source record, checks it, and runs the export loop: one
// playback control-session thread downloads the range in groups of pictures
// into the base's GOP buffer, the loop reads the frames in time order, asks
// for more when the buffer runs low, writes or drops every frame, opens and
// splits files, reports progress, watches the free disk space and ends with
// a completion, a no-data error or another error (events of the base).
//
// What differs between the three is in ServerExportTraits; the loop itself is
// CServerPlaybackExporter's, shared by all of them.
#pragma once

#include "export/playbackexporterbase.h"

#include <zplayer/mediasourceinfo.h>

#include <cstdint>
#include <memory>

namespace zplay {
class CORVProControlPlaybackStreamThread;
}

namespace zplayer {

// The per-class choices of the export loop.
struct ServerExportTraits {
    // Frames before the range start are skipped (else written like the others).
    bool skipBeforeRangeStart;
    // A video format change keeps the open file when forced transcoding with
    // a forced width and height is set (the writer is told the new size).
    bool keepFileOnFormatChangeWhenForcedSize;
    // A key frame this long after the last written frame (or longer) has the
    // difference taken out of its and the following frames' times.
    int64_t gapThresholdMs;
    // The progress step runs only with an event sink.
    bool progressNeedsSink;
};

// The shared part of the three exporters: the stored record, the source
// checks' common steps and the export loop. Not a class a host sees.
class CServerPlaybackExporter : public CPlaybackExporterBase {
public:
    // IQMediaExporter: the derived classes' source handling.
    ZRESULT SetMediaSource(const void* record, size_t size) override;
    ZRESULT GetMediaSource(void* buffer, size_t* size) override;
    ZRESULT create_export_thread() override;
    void ExportLoop() override;

protected:
    CServerPlaybackExporter(const char* loggerName, const ServerExportTraits& traits, uint32_t recordSize);
    ~CServerPlaybackExporter() override;

    // Stored record (2408 or 2736 bytes), guarded by the object lock.
    uint8_t* StoredRecord() noexcept { return record_; }
    uint32_t RecordSize() const noexcept { return record_size_; }

    // The class's static check of a record.
    virtual ZRESULT Validate(const void* record) const = 0;
    // SetMediaSource step 3 (the pro and Center exporters test the type first).
    virtual bool TestsTypeFirst() const noexcept { return true; }
    // Host fields normalised in a copy of the record.
    virtual void NormaliseHosts(uint8_t* record) const;
    // The log text of the stored record.
    virtual std::string RecordText(const uint8_t* record) const;

    // The control-session thread of the class, made for a run, and handing
    // it the playback record built from `record` (a copy of the stored one).
    virtual std::shared_ptr<zplay::CORVProControlPlaybackStreamThread> CreateControlThread(uint32_t instance) = 0;
    virtual void GiveControlThreadSource(zplay::CORVProControlPlaybackStreamThread& thread,
                                         const uint8_t* record) = 0;

private:
    ServerExportTraits traits_;
    uint32_t record_size_;
    alignas(8) uint8_t record_[sizeof(CenterPlaybackMediaSourceInfo)] = {};
};

// The playback record a first-generation or pro control thread is given:
// the first 2392 bytes of the export record, the type replaced by its
// playback type, the start kept and an open end.
PlaybackMediaSourceInfo MakeServerPlaybackRecord(const PlaybackMediaSourceInfo& exportRecord, int32_t playbackType);
// Likewise for the Center thread (2736 bytes), with the Center fields copied
// (both strings cut to their fields and terminated).
CenterPlaybackMediaSourceInfo MakeCenterPlaybackRecord(const CenterPlaybackMediaSourceInfo& exportRecord);

class CORVPlaybackExporter : public CServerPlaybackExporter {
public:
    CORVPlaybackExporter();
    ~CORVPlaybackExporter() override;

    static ZRESULT ValidateMediaSource(const void* record);
    bool IsMediaSourceTypeSupported(int32_t type) override;

    // The first generation's GOP connection opens its sessions 10 s before
    // the position and hands on each group that lies wholly before it as a
    // header of zeros without data: accepted and not buffered (refusing it
    // would end the connection, and the next session would send it again).
    int32_t OnGOPFrame(const wendix::GOPHeaderInfo& header, const uint8_t* payload) override;

protected:
    ZRESULT Validate(const void* record) const override { return ValidateMediaSource(record); }
    bool TestsTypeFirst() const noexcept override { return false; }
    std::shared_ptr<zplay::CORVProControlPlaybackStreamThread> CreateControlThread(uint32_t instance) override;
    void GiveControlThreadSource(zplay::CORVProControlPlaybackStreamThread& thread, const uint8_t* record) override;
};

class CORVProPlaybackExporter : public CServerPlaybackExporter {
public:
    CORVProPlaybackExporter();
    ~CORVProPlaybackExporter() override;

    static ZRESULT ValidateMediaSource(const void* record);
    bool IsMediaSourceTypeSupported(int32_t type) override;

protected:
    ZRESULT Validate(const void* record) const override { return ValidateMediaSource(record); }
    std::shared_ptr<zplay::CORVProControlPlaybackStreamThread> CreateControlThread(uint32_t instance) override;
    void GiveControlThreadSource(zplay::CORVProControlPlaybackStreamThread& thread, const uint8_t* record) override;
};

class CCenterAutonomyPlaybackExporter : public CServerPlaybackExporter {
public:
    CCenterAutonomyPlaybackExporter();
    ~CCenterAutonomyPlaybackExporter() override;

    static ZRESULT ValidateMediaSource(const void* record);
    bool IsMediaSourceTypeSupported(int32_t type) override;

    // Property 5, the authentication token, is kept in the stored record;
    // every other id is the base's.
    ZRESULT SetValue(int32_t id, const void* data, uint32_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override;

protected:
    ZRESULT Validate(const void* record) const override { return ValidateMediaSource(record); }
    void NormaliseHosts(uint8_t* record) const override;
    std::string RecordText(const uint8_t* record) const override;
    std::shared_ptr<zplay::CORVProControlPlaybackStreamThread> CreateControlThread(uint32_t instance) override;
    void GiveControlThreadSource(zplay::CORVProControlPlaybackStreamThread& thread, const uint8_t* record) override;
};

} // namespace zplayer
