/*
 * Defines the log messages for a VRF reaching its fastdrop limit and dropping below it again, and
 * gives out one shared handle for each.
 */
#include "state/config/FastdropLimit.h"

namespace Fanorel {

namespace {

// The %s takes the VRF, so whoever logs this has to supply that one argument.
constexpr Log::Descriptor MROUTE_FASTDROP_LIMIT_EXCEEDED{
    "MROUTE_FASTDROP_LIMIT_EXCEEDED", "This device has reached the software limit for fastdrop entries in VRF %s",
    "Increase the number of allowed fastdrop entries or some rpf failures will continue coming to cpu.",
    "Increase the fastdrop limit of the VRF.", 4};
constexpr Log::Descriptor MROUTE_FASTDROP_LIMIT_NO_LONGER_EXCEEDED{
    "MROUTE_FASTDROP_LIMIT_NO_LONGER_EXCEEDED",
    "This device is no longer at the software limit for fastdrop entries in VRF %s.",
    "Rpf failures will install fastdrop entries and no longer come to cpu.", "No action is required.", 4};

}  // namespace

Log::Handle &fastdropLimitExceededLog() {
  // Built on the first call; later calls return the same object, so callers share one handle.
  static Log::Handle h(MROUTE_FASTDROP_LIMIT_EXCEEDED);
  return h;
}

Log::Handle &fastdropLimitNoLongerExceededLog() {
  static Log::Handle h(MROUTE_FASTDROP_LIMIT_NO_LONGER_EXCEEDED);
  return h;
}

}  // namespace Fanorel
