/*
 * Supplies an axis control layer with no devices behind it: create() reports failure,
 * connectDevices() returns one fixed code without calling the callback, and release() does
 * nothing.
 */
#include "input/axiscontrols.h"

namespace orv::platform {
namespace {

constexpr long kUnexpected = static_cast<long>(0x8000FFFFL);

class NotInstalledAxisControls final : public AxisControlLayer {
public:
    bool create() override { return false; }
    long connectDevices(const AxisDeviceCallback&) override { return kUnexpected; }
    void release() override {}
};

} // namespace

std::unique_ptr<AxisControlLayer> createAxisControlLayer() { return std::make_unique<NotInstalledAxisControls>(); }

} // namespace orv::platform
