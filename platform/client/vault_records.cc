/*
 * Keeps a selection list ordered as items are added, and makes a backup request own its whitelist
 * and attached record, deleting each when it is replaced or when the request is destroyed.
 */
#include "platform/client/vault_records.h"

#include <algorithm>

void VSelectionList::Add(const VSelectionItem& item, int sortOrder) {
  // upper_bound puts the item after all items of equal order, so adding orders 2, 0, 2 gives 0, 2,
  // 2 with the later 2 last.
  auto at = std::upper_bound(items_.begin(), items_.end(), sortOrder,
                             [](int order, const std::pair<int, VSelectionItem>& e) { return order < e.first; });
  items_.insert(at, {sortOrder, item});
}

bckreq::~bckreq() {
  delete accessControl;
  delete attachment;
}

void bckreq::SetAccessControl(csl::AccessControl* control) {
  // Setting the pointer already held must not delete it, since the field would then dangle.
  if (control == accessControl) return;
  delete accessControl;
  accessControl = control;
}

void bckreq::SetAttachment(bckattach* record) {
  if (record == attachment) return;
  delete attachment;
  attachment = record;
}
