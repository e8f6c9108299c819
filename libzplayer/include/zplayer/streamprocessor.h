// Stream processors: the chain a player hands its decoded samples to (sinks,
// dewarping, conversion). A composite processor forwards to its children.
#pragma once

#include <zcom/iqunknown.h>

namespace zplayer {

struct IQMediaSample;

struct IQStreamProcessor : IQUnknown {
    ZCOM_INTERFACE_ID("3CD920B4-CB39-4934-86C9-9E49C1FE6754");

    // context: processor-specific set-up data (the engine's processors take null).
    virtual ZRESULT Initialize(void* context) = 0;
    virtual ZRESULT Uninitialize() = 0;
    // A notification value passed down the chain.
    virtual ZRESULT Notify(int64_t value) = 0;
    // sample is borrowed for the call.
    virtual ZRESULT ProcessSample(IQMediaSample* sample) = 0;

protected:
    ~IQStreamProcessor() = default;
};

struct IQCompositeStreamProcessor : IQStreamProcessor {
    ZCOM_INTERFACE_ID("978DB684-D7F1-4019-8FE3-7BB4D8E47E04");

    // Null is ignored; the child is appended and referenced (a child may be
    // listed more than once).
    virtual ZRESULT AddProcessor(IQStreamProcessor* child) = 0;
    virtual ZRESULT AddProcessors(IQStreamProcessor* const* children, uint32_t count) = 0;
    // Removes (and releases) the first entry equal to child; absent or null: no effect.
    virtual ZRESULT RemoveProcessor(IQStreamProcessor* child) = 0;
    virtual ZRESULT RemoveProcessors(IQStreamProcessor* const* children, uint32_t count) = 0;
    virtual ZRESULT RemoveAllProcessors() = 0;
    virtual uint32_t GetProcessorCount() = 0;

protected:
    ~IQCompositeStreamProcessor() = default;
};

inline constexpr ZIID IID_IQStreamProcessor = IQStreamProcessor::kIid;
inline constexpr ZIID IID_IQCompositeStreamProcessor = IQCompositeStreamProcessor::kIid;

} // namespace zplayer
