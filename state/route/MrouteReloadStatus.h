#pragma once
// Fanorel::MrouteReloadStatus: how far the route tables are after a start: stage 0 while some table
// has not finished its first review, 1 once all have, and the time that happened.

#include <cstdint>

#include "zel/Attr.h"
#include "zel/Enum.h"
#include "zel/Notifier.h"
#include "zel/System.h"

namespace Fanorel {

enum class MrouteReloadStage : std::uint8_t { tablesNotInitialized = 0, tablesInitialized = 1 };
ZEL_ENUM(MrouteReloadStage, "Fanorel::MrouteReloadStage", tablesNotInitialized, tablesInitialized);

class MrouteReloadStatus : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrStage_, "stage");
  ZEL_ATTR_ID(attrMrouteTableReviewCompleteTS_, "mrouteTableReviewCompleteTS");

  using Stage = MrouteReloadStage;

  Stage stage() const noexcept { return stage_; }
  void stageIs(Stage v) { Zel::assignAttr(*this, stage_, v, attrStage_); }
  Zel::Seconds mrouteTableReviewCompleteTS() const noexcept { return mrouteTableReviewCompleteTS_; }
  void mrouteTableReviewCompleteTSIs(Zel::Seconds t) {
    Zel::assignAttr(*this, mrouteTableReviewCompleteTS_, t, attrMrouteTableReviewCompleteTS_);
  }

 private:
  Stage stage_ = Stage::tablesNotInitialized;
  Zel::Seconds mrouteTableReviewCompleteTS_ = 0;
};

}  // namespace Fanorel
