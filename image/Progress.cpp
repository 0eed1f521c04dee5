/*
 * Defines the base destructor and an update that ignores reports.
 */
#include "image/Progress.h"

namespace OV::Image {

Progress::~Progress() = default;

void Progress::update(std::int64_t, std::int64_t) {}

}  // namespace OV::Image
