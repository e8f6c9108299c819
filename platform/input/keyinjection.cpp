/*
 * Supplies an injector that drops every batch: inject() counts zero events whatever it is given,
 * and lastError() answers ENOSYS even before a call.
 */
#include "keyinjection.h"

#include <cerrno>

namespace orv::platform {
namespace {

class NoKeyInjector final : public KeyInjector {
public:
    bool voiceTypingAvailable() const override { return false; }
    int inject(const std::vector<InjectedKey>&) override { return 0; }
    std::uint32_t lastError() const override { return ENOSYS; }
};

} // namespace

std::unique_ptr<KeyInjector> createSystemKeyInjector()
{
    return std::make_unique<NoKeyInjector>();
}

} // namespace orv::platform
