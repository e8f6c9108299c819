// CCompositeStreamProcessorImpl<T>: an ordered list of child stream
// processors, each holding one reference, that every notification and sample
// is passed to in list order. T supplies the object root and the shell.
#pragma once

#include <zplayer/streamprocessor.h>

#include <algorithm>
#include <vector>

namespace zplayer {

template <class T> class CCompositeStreamProcessorImpl : public IQCompositeStreamProcessor {
public:
    CCompositeStreamProcessorImpl() = default;
    CCompositeStreamProcessorImpl(const CCompositeStreamProcessorImpl&) = delete;
    CCompositeStreamProcessorImpl& operator=(const CCompositeStreamProcessorImpl&) = delete;
    ~CCompositeStreamProcessorImpl() { ReleaseAll(); }

    // Children are initialised by whoever adds them.
    ZRESULT Initialize(void*) override { return ZCOM_S_OK; }
    ZRESULT Uninitialize() override { return RemoveAllProcessors(); }

    ZRESULT Notify(int64_t value) override
    {
        ForEachChild([value](IQStreamProcessor* c) { c->Notify(value); });
        return ZCOM_S_OK;
    }

    // A child's failure is neither reported nor stops the others.
    ZRESULT ProcessSample(IQMediaSample* sample) override
    {
        ForEachChild([sample](IQStreamProcessor* c) { c->ProcessSample(sample); });
        return ZCOM_S_OK;
    }

    ZRESULT AddProcessor(IQStreamProcessor* child) override
    {
        if (!child)
            return ZCOM_S_OK;
        try {
            m_children.push_back(child);
        } catch (...) {
            return ZCOM_E_OUTOFMEMORY;
        }
        child->AddRef();
        return ZCOM_S_OK;
    }

    ZRESULT AddProcessors(IQStreamProcessor* const* children, uint32_t count) override
    {
        if (!children)
            return count ? ZCOM_E_POINTER : ZCOM_S_OK;
        for (uint32_t i = 0; i < count; ++i) {
            const ZRESULT r = AddProcessor(children[i]);
            if (ZFAILED(r))
                return r;
        }
        return ZCOM_S_OK;
    }

    ZRESULT RemoveProcessor(IQStreamProcessor* child) override
    {
        if (!child)
            return ZCOM_S_OK;
        auto it = std::find(m_children.begin(), m_children.end(), child);
        if (it == m_children.end())
            return ZCOM_S_OK;
        m_children.erase(it);
        child->Release();
        return ZCOM_S_OK;
    }

    ZRESULT RemoveProcessors(IQStreamProcessor* const* children, uint32_t count) override
    {
        if (!children)
            return count ? ZCOM_E_POINTER : ZCOM_S_OK;
        for (uint32_t i = 0; i < count; ++i)
            RemoveProcessor(children[i]);
        return ZCOM_S_OK;
    }

    ZRESULT RemoveAllProcessors() override
    {
        ReleaseAll();
        return ZCOM_S_OK;
    }

    uint32_t GetProcessorCount() override { return static_cast<uint32_t>(m_children.size()); }

private:
    // Walks a snapshot with a reference on each child for its call, so a child
    // that removes itself (or others) from the list while being called stays
    // alive and the walk stays valid.
    template <class F> void ForEachChild(F&& f)
    {
        std::vector<IQStreamProcessor*> snapshot;
        try {
            snapshot = m_children;
        } catch (...) {
            return;
        }
        for (IQStreamProcessor* c : snapshot)
            c->AddRef();
        for (IQStreamProcessor* c : snapshot) {
            f(c);
            c->Release();
        }
    }

    void ReleaseAll() noexcept
    {
        std::vector<IQStreamProcessor*> old;
        old.swap(m_children);
        for (IQStreamProcessor* c : old)
            c->Release();
    }

    std::vector<IQStreamProcessor*> m_children;
};

} // namespace zplayer
